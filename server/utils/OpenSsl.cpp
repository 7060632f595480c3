/*
 * Copies what OpenSSL hands out as error codes, BIO memory and allocated PEM parts into C++
 * strings, so callers have no raw buffers to free.
 */
#include "utils/OpenSsl.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace utils::openssl {

std::string takeError(std::string_view fallback) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    // ERR_error_string_n cuts a longer text to fit and ends it with a zero byte.
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

std::string memBioText(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return len > 0 ? std::string(data, static_cast<std::size_t>(len)) : std::string();
}

std::optional<std::string> firstPemBlock(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return std::nullopt;
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    std::optional<std::string> der;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &len) == 1)
        der.emplace(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    // These pointers stay null when no block was read, and OPENSSL_free accepts null, so both
    // outcomes share one cleanup.
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    ERR_clear_error();
    return der;
}

}  // namespace utils::openssl
