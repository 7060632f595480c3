/*
 * Creates and checks the stored administrator password. HashAdminPassword derives a hash from a
 * random salt and writes prefix, count, salt and hash into one text. VerifyAdminPassword has parse
 * split that text, repeats the derivation with the stored salt and count, and compares the
 * results. Whatever parse turns down is compared as a plain password instead.
 */
#include "utils/Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "utils/Base64.h"
#include "utils/Number.h"

namespace utils {

namespace {

constexpr std::string_view kPrefix = "pbkdf2-sha256$";
// Used for new hashes only. A stored hash carries its own count, so changing this number leaves
// existing passwords valid.
constexpr int kIterations = 600000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Bounds for a stored count, so a hand-edited value cannot stall every login.
constexpr long kMaxIterations = 10000000;

struct ParsedHash {
    int iterations = 0;
    std::string salt;
    std::string hash;
};

std::optional<ParsedHash> parse(std::string_view stored) {
    if (stored.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::string_view rest = stored.substr(kPrefix.size());
    auto d1 = rest.find('$');
    // A missing first "$" carries npos on to d2, so one test below catches either missing
    // separator.
    auto d2 = d1 == std::string_view::npos ? d1 : rest.find('$', d1 + 1);
    if (d2 == std::string_view::npos) return std::nullopt;
    const auto iterations = ParseInt<long>(rest.substr(0, d1));
    if (!iterations || *iterations < 1 || *iterations > kMaxIterations) return std::nullopt;
    auto salt = Base64UrlDecode(rest.substr(d1 + 1, d2 - d1 - 1));
    auto hash = Base64UrlDecode(rest.substr(d2 + 1));
    // derive gives exactly kHashBytes bytes, so a stored hash of another length could never match.
    if (!salt || !hash || salt->empty() || hash->size() != kHashBytes) return std::nullopt;
    return ParsedHash{static_cast<int>(*iterations), std::move(*salt), std::move(*hash)};
}

std::string derive(std::string_view plain, const std::string& salt, int iterations) {
    // A failed derivation throws, so this zero-filled buffer is never returned as if it were a
    // hash.
    std::string out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(plain.data(), static_cast<int>(plain.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("password hashing failed");
    return out;
}

std::string sha256(std::string_view text) {
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

bool equalConstantTime(const std::string& a, const std::string& b) {
    // Sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both texts.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string HashAdminPassword(std::string_view plain) {
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random salt available");
    return std::string(kPrefix) + std::to_string(kIterations) + "$" + Base64UrlEncode(salt) + "$" +
           Base64UrlEncode(derive(plain, salt, kIterations));
}

bool VerifyAdminPassword(std::string_view plain, std::string_view stored) {
    // Without this test an empty password would match an empty stored value, since their digests
    // are equal.
    if (stored.empty()) return false;
    if (auto parsed = parse(stored))
        return equalConstantTime(derive(plain, parsed->salt, parsed->iterations), parsed->hash);
    // A hand-typed value: compare digests, so neither the length nor the first differing byte
    // shows in the time taken.
    return equalConstantTime(sha256(plain), sha256(stored));
}

}  // namespace utils
