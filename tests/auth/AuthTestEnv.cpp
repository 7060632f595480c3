/*
 * Supplies the auth tests with key pairs, a configuration and tokens both good and forged. Each
 * key pair is generated once, on first use, into its own temporary folder and kept in memory as
 * well. useConfig points the live configuration at the first pair, so tokens from issuedToken with
 * serverKeys match it, while those made with otherKeys or built by hand do not.
 */
#include "auth/AuthTestEnv.h"

#include <unistd.h>

#include <openssl/hmac.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/Config.h"
#include "core/Keys.h"
#include "utils/Base64.h"
#include "utils/Jwt.h"

namespace authtest {

TempDir::TempDir() : owner_(getpid()) {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_
    // takes the text only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "trovix-auth-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    if (getpid() != owner_) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

KeyPair makePair(const TempDir& dir) {
    KeyPair k{dir.file("cert/private.key"), dir.file("cert/public.key"), "", ""};
    if (auto err = core::generateJwtRSAKeyPair(k.privatePath, k.publicPath))
        throw std::runtime_error(err.text());
    k.privatePem = readFile(k.privatePath);
    k.publicPem = readFile(k.publicPath);
    return k;
}

}  // namespace

const KeyPair& serverKeys() {
    // Static, so the files stay on disk until the program ends; the configuration refers to them
    // by path.
    static TempDir dir;
    static KeyPair keys = makePair(dir);
    return keys;
}

const KeyPair& otherKeys() {
    static TempDir dir;
    static KeyPair keys = makePair(dir);
    return keys;
}

void useConfig(const std::function<void(config::Config&)>& edit) {
    config::Config cfg = core::getDefaultConfig();
    cfg.jwt.privateKeyPath = serverKeys().privatePath;
    cfg.jwt.publicKeyPath = serverKeys().publicPath;
    // The edit runs after the key paths are set, so it can replace them, and before the single
    // SetConfig call, so no half-edited configuration is published.
    if (edit) edit(cfg);
    core::SetConfig(std::move(cfg));
}

std::string tokenSegment(const std::string& token, int index) {
    std::size_t start = 0;
    // Steps over index dots, which the token must contain: for aa.bb.cc and index 1, start becomes
    // 3 and end 5. In the last segment end is npos, and substr stops at the end of the text.
    for (int i = 0; i < index; ++i) start = token.find('.', start) + 1;
    auto end = token.find('.', start);
    auto decoded = utils::Base64UrlDecode(std::string_view(token).substr(start, end - start));
    return decoded ? *decoded : "<not base64url>";
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string claimsJson(std::int64_t exp, std::int64_t nbf, const std::string& userType) {
    return R"({"userId":"admin","userType":")" + userType +
           R"(","iss":"trovix","sub":"trovix","aud":["trovix"],"exp":)" + std::to_string(exp) +
           R"(,"nbf":)" + std::to_string(nbf) + R"(,"iat":)" + std::to_string(nbf) +
           R"(,"jti":"1"})";
}

std::string hs256Token(const std::string& claims, const std::string& secret) {
    std::string input = utils::Base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." +
                        utils::Base64UrlEncode(claims);
    unsigned char mac[32];
    unsigned int len = 0;
    // The MAC covers the encoded header and claims together with the dot between them, as a
    // compact JWT requires.
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &len);
    return input + "." + utils::Base64UrlEncode(std::string(reinterpret_cast<char*>(mac), len));
}

std::string unsignedToken(const std::string& alg, const std::string& claims) {
    // The final dot leaves the third segment, the signature, present but empty.
    return utils::Base64UrlEncode(R"({"alg":")" + alg + R"(","typ":"JWT"})") + "." +
           utils::Base64UrlEncode(claims) + ".";
}

std::string issuedToken(const KeyPair& keys, const std::string& userType, std::int64_t lifetime) {
    utils::JwtUserToken t;
    t.PrivateKey = keys.privatePem;
    t.PublicKey = keys.publicPem;
    // A negative lifetime gives a correctly signed token that has already expired.
    t.ExpiresAt = lifetime;
    auto token = t.CreateToken("admin", userType);
    if (!token) throw std::runtime_error(token.error().text());
    return *token;
}

}  // namespace authtest
