/*
 * Creates the RSA key pair for tokens and hands out its PEM texts. initJwtCert() calls
 * generateJwtRSAKeyPair() unless both files are present; that makes each folder before its file,
 * private key first, and stops at the first failure. The two getters share cachedKey(), which
 * reads a file once and keeps the text in the live configuration, so later changes to the file are
 * not picked up after that.
 */
#include "core/Keys.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "utils/OpenSsl.h"

namespace core {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kPrivateKeyMode = 0600;
constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPublicKeyMode = 0644;
constexpr mode_t kPublicDirMode = 0755;

bool missing(const std::string& path) {
    std::error_code ec;
    return fs::status(path, ec).type() == fs::file_type::not_found;
}

// mkdir -p; only the folders made here get `mode`, existing ones are left as they are.
utils::Error makeParentDirs(const std::string& filePath, mode_t mode) {
    // Grows the path one part at a time: for "keys/jwt/private.pem" it makes "keys", then
    // "keys/jwt". A bare file name has no parent parts, so nothing is made.
    fs::path current;
    for (const auto& part : fs::path(filePath).parent_path()) {
        current /= part;
        if (::mkdir(current.c_str(), mode) == 0) continue;
        // Saved at once, because is_directory() below may change errno.
        int err = errno;
        // EEXIST is also what mkdir() reports when a plain file has that name; this case is turned
        // into ENOTDIR, which tells the reader what is in the way.
        if (err == EEXIST && fs::is_directory(current)) continue;
        return utils::Error::plain("mkdir " + current.string() + ": " +
                                   errnoText(err == EEXIST ? ENOTDIR : err));
    }
    return {};
}

// Encodes in memory first, so writeFileAtomic() gets the whole text and an encoding failure leaves
// the file untouched. The null cipher means the PEM is not encrypted; the file mode is what
// restricts access to it.
utils::Error savePEMKey(const std::string& path, EVP_PKEY* key) {
    utils::openssl::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0,
                                                     nullptr, nullptr) != 1)
        return utils::Error::plain(utils::openssl::takeError("cannot encode the private key"));
    return writeFileAtomic(path, utils::openssl::memBioText(bio.get()), kPrivateKeyMode);
}

utils::Error savePublicPEMKey(const std::string& path, EVP_PKEY* key) {
    utils::openssl::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        return utils::Error::plain(utils::openssl::takeError("cannot encode the public key"));
    return writeFileAtomic(path, utils::openssl::memBioText(bio.get()), kPublicKeyMode);
}

utils::Error wrap(const char* what, const utils::Error& cause) {
    return utils::Error::plain(std::string(what) + cause.text());
}

// Returns the cached text of one key, reading its file on first use. Concurrent first calls
// may each read the file; they store the same text.
std::string cachedKey(std::string config::Jwt::*pem, std::string config::Jwt::*path) {
    auto cfg = GetConfig();
    if (!(cfg->jwt.*pem).empty()) return cfg->jwt.*pem;
    auto read = readWholeFile(cfg->jwt.*path);
    // Nothing is stored on failure, so the next call tries the file again.
    if (!read) throw std::runtime_error(read.error().text());
    const std::string& text = *read;
    UpdateConfig([&](config::Config& c) {
        // Checked again inside the update, since another thread may have stored the text while
        // this one was reading; the first stored text stays.
        if ((c.jwt.*pem).empty()) c.jwt.*pem = text;
    });
    return text;
}

}  // namespace

bool jwtCertExist(const std::string& privateKeyPath, const std::string& publicKeyPath) {
    return !missing(privateKeyPath) && !missing(publicKeyPath);
}

utils::Error initJwtCert(const std::string& privateKeyPath, const std::string& publicKeyPath) {
    if (jwtCertExist(privateKeyPath, publicKeyPath)) return {};
    // The two files only work as a pair, so one survivor is replaced too. Tokens signed with the
    // old private key then no longer verify.
    return generateJwtRSAKeyPair(privateKeyPath, publicKeyPath);
}

utils::Error generateJwtRSAKeyPair(const std::string& privateKeyPath,
                                   const std::string& publicKeyPath) {
    // EVP_RSA_gen: two primes, public exponent 65537, from the system's random source.
    utils::openssl::Pkey key(EVP_RSA_gen(2048));
    // A null key means generation failed; this is checked before any folder or file is touched.
    if (!key)
        return utils::Error::plain("failed to generate private key: " +
                                   utils::openssl::takeError("RSA key generation failed"));
    if (auto err = makeParentDirs(privateKeyPath, kPrivateDirMode))
        return wrap("failed to create directory for private key: ", err);
    if (auto err = savePEMKey(privateKeyPath, key.get()))
        return wrap("failed to save private key: ", err);
    if (auto err = makeParentDirs(publicKeyPath, kPublicDirMode))
        return wrap("failed to create directory for public key: ", err);
    // Derived from the same `key` object as the private file, which is what makes the two match.
    if (auto err = savePublicPEMKey(publicKeyPath, key.get()))
        return wrap("failed to save public key: ", err);
    return {};
}

std::string GetJwtPrivateKey() {
    return cachedKey(&config::Jwt::privateKeyPem, &config::Jwt::privateKeyPath);
}

std::string GetJwtPublicKey() {
    return cachedKey(&config::Jwt::publicKeyPem, &config::Jwt::publicKeyPath);
}

}  // namespace core
