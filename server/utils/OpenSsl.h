#pragma once
// Small RAII holders and error texts for the OpenSSL objects used by the key files and tokens.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/evp.h>

namespace utils::openssl {

struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(BIO* p) const { BIO_free_all(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Free>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Free>;
using Bio = std::unique_ptr<BIO, Free>;

// The text of the oldest queued OpenSSL error (or `fallback` when none is queued); the queue of
// this thread is emptied so that later calls start clean.
std::string takeError(std::string_view fallback);

// Everything written to a memory BIO, as text.
std::string memBioText(BIO* bio);

// The DER bytes of the first PEM block of `pem`, whatever its label; nothing when there is none.
std::optional<std::string> firstPemBlock(std::string_view pem);

}  // namespace utils::openssl
