/*
 * Makes and checks RSA-signed compact tokens. CreateToken fills the claims from its settings and
 * the clock, and SignJwt encodes and signs them with the private key. ParseToken goes the other
 * way: public key, segments, header algorithm, signature, and only then the claims and their
 * times. Failures travel back as Error values, and the OpenSSL helpers empty the thread's error
 * queue so that an old error is not reported for a later call. The last parsed public key is
 * shared by all calls under a mutex.
 */
#include "utils/Jwt.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include <boost/json.hpp>

#include "utils/Base64.h"
#include "utils/OpenSsl.h"

namespace utils {

namespace {

namespace json = boost::json;
using utils::openssl::Pkey;

constexpr const char* kMustBePem = "invalid key: Key must be a PEM encoded PKCS1 or PKCS8 key";

struct Algorithm {
    std::string_view name;
    // Holds the getter and not its result, because EVP_sha256() and the like cannot be called in a
    // constant expression.
    const EVP_MD* (*digest)();
    bool pss;
};

// The only algorithms a token may name: each verifies with an RSA public key.
constexpr std::array<Algorithm, 6> kAlgorithms{{
    {"RS256", EVP_sha256, false},
    {"RS384", EVP_sha384, false},
    {"RS512", EVP_sha512, false},
    {"PS256", EVP_sha256, true},
    {"PS384", EVP_sha384, true},
    {"PS512", EVP_sha512, true},
}};

// The match is exact and case-sensitive, so "rs256" finds nothing. The pointer leads into the
// constant table and stays valid for the whole run.
const Algorithm* findAlgorithm(std::string_view name) {
    for (const auto& a : kAlgorithms)
        if (a.name == name) return &a;
    return nullptr;
}

Error fail(std::string text) { return Error::plain(std::move(text)); }

bool isRsa(EVP_PKEY* key) { return EVP_PKEY_is_a(key, "RSA") == 1; }

Result<Pkey> readPrivateKey(const std::string& pem) {
    auto block = utils::openssl::firstPemBlock(pem);
    if (!block) return fail(kMustBePem);
    const std::string& der = *block;
    auto data = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* p = data;
    // PKCS #1 first, then PKCS #8 (which must carry an RSA key).
    if (Pkey key{d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()))}) {
        utils::openssl::takeError("");  // drop what the decoders queued while trying formats
        return key;
    }
    // The d2i functions advance the cursor they are given, so each new attempt must start again
    // from the first byte.
    p = data;
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
    if (!info) return fail(utils::openssl::takeError("invalid private key data"));
    Pkey key{EVP_PKCS82PKEY(info)};
    // The conversion builds a separate key and leaves info with the caller, so it is freed here
    // whether or not a key came out.
    PKCS8_PRIV_KEY_INFO_free(info);
    if (!key) return fail(utils::openssl::takeError("invalid private key data"));
    if (!isRsa(key.get())) return fail("key is not a valid RSA private key");
    utils::openssl::takeError("");
    return key;
}

// Tries three DER layouts in turn and takes the first that decodes; the PEM label plays no part.
// Only the first PEM block of the text is read.
Result<Pkey> readPublicKey(const std::string& pem) {
    auto block = utils::openssl::firstPemBlock(pem);
    if (!block) return fail(kMustBePem);
    const std::string& der = *block;
    auto data = reinterpret_cast<const unsigned char*>(der.data());
    auto len = static_cast<long>(der.size());
    Pkey key;
    const unsigned char* p = data;
    key.reset(d2i_PUBKEY(nullptr, &p, len));  // PKIX
    if (!key) {
        p = data;
        if (X509* cert = d2i_X509(nullptr, &p, len)) {
            // X509_get_pubkey returns a reference of its own, so the certificate can be freed at
            // once. If it gives null, the PKCS #1 attempt below still runs.
            key.reset(X509_get_pubkey(cert));
            X509_free(cert);
        }
    }
    if (!key) {
        p = data;
        key.reset(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, len));  // PKCS #1
    }
    if (!key) return fail(utils::openssl::takeError("invalid public key data"));
    // Even a successful read may have queued errors from the layouts that did not fit, so they are
    // dropped here.
    utils::openssl::takeError("");
    if (!isRsa(key.get())) return fail("key is not a valid RSA public key");
    return key;
}

// The parsed key of a public key text. The last one parsed is kept: every protected request
// verifies its token with the same key, and parsing it each time cost more than the check.
// A different text (a new key) is parsed and kept in its place.
Result<std::shared_ptr<EVP_PKEY>> publicKeyOf(const std::string& pem) {
    // Guards lastPem and lastKey as a pair: they must change together, or a text would be answered
    // with another text's key.
    static std::mutex mu;
    static std::string lastPem;
    static std::shared_ptr<EVP_PKEY> lastKey;
    {
        std::lock_guard lock(mu);
        // The caller gets its own share of the key, so it stays alive while in use even if another
        // thread replaces the kept one.
        if (lastKey && lastPem == pem) return lastKey;
    }
    // Parsing runs without the lock, so a slow parse does not hold up requests whose key is
    // already kept. Two threads may parse the same text at once; the later one simply overwrites
    // the pair. A text that fails to parse leaves the kept key as it was.
    auto parsed = readPublicKey(pem);
    if (!parsed) return parsed.error();
    std::shared_ptr<EVP_PKEY> key(parsed->release(), EVP_PKEY_free);
    std::lock_guard lock(mu);
    lastPem = pem;
    lastKey = key;
    return key;
}

// Sets the padding of a PS algorithm; the RS algorithms keep the PKCS #1 v1.5 default.
bool setPadding(EVP_PKEY_CTX* pctx, const Algorithm& alg, int saltLength) {
    // An RS algorithm succeeds here without touching the context. For PS the padding mode must
    // come first, since OpenSSL accepts a salt length only in PSS mode.
    return !alg.pss || (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
                        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, saltLength) == 1);
}

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Signs in two calls: the first, without a buffer, asks for the largest signature size, and the
// second writes the signature. pctx belongs to ctx and must not be freed separately. The PSS salt
// is as long as the digest, 32 bytes for PS256.
Result<std::string> sign(const Algorithm& alg, std::string_view input, EVP_PKEY* key) {
    utils::openssl::MdCtx ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    std::size_t size = 0;
    std::string sig;
    bool ok = ctx && EVP_DigestSignInit(ctx.get(), &pctx, alg.digest(), nullptr, key) == 1 &&
              setPadding(pctx, alg, RSA_PSS_SALTLEN_DIGEST) &&
              EVP_DigestSign(ctx.get(), nullptr, &size, bytes(input), input.size()) == 1;
    if (ok) {
        sig.resize(size);
        ok = EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &size,
                            bytes(input), input.size()) == 1;
        // The second call stores the length really written in size, which may be below the first
        // answer, so the text is cut to it.
        sig.resize(size);
    }
    if (!ok) return fail(utils::openssl::takeError("signing failed"));
    return sig;
}

// A wrong signature and a failed setup both give false, so the caller has one outcome to handle.
// The PSS salt length is read from the signature itself, so it need not equal the digest length
// used by sign.
bool verify(const Algorithm& alg, std::string_view input, std::string_view sig, EVP_PKEY* key) {
    utils::openssl::MdCtx ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), &pctx, alg.digest(), nullptr, key) == 1 &&
              setPadding(pctx, alg, RSA_PSS_SALTLEN_AUTO) &&
              EVP_DigestVerify(ctx.get(), bytes(sig), sig.size(), bytes(input), input.size()) == 1;
    utils::openssl::takeError("");
    return ok;
}

Result<json::object> decodeObject(std::string_view segment, const char* what) {
    auto decoded = Base64UrlDecode(segment);
    if (!decoded) return fail(std::string("token is malformed: could not base64 decode ") + what);
    std::error_code ec;
    json::value v = json::parse(*decoded, ec);
    // Valid JSON of another kind, such as a list or a bare number, is refused too, because the
    // callers look members up by name.
    if (ec || !v.is_object())
        return fail(std::string("token is malformed: ") + what + " is not a JSON object");
    return std::move(v.as_object());
}

// An absent or null claim is no error and leaves out untouched, so the field keeps its empty
// default. A value of another type, such as the number 5 for userId, makes the token malformed.
Error readText(const json::object& obj, std::string_view key, std::string& out) {
    const json::value* v = obj.if_contains(key);
    if (!v || v->is_null()) return {};
    if (!v->is_string()) return fail("token is malformed: claim " + std::string(key) + " is not a text");
    out = std::string(v->as_string());
    return {};
}

Error readAudience(const json::object& obj, std::vector<std::string>& out) {
    const json::value* v = obj.if_contains("aud");
    if (!v || v->is_null()) return {};
    if (v->is_string()) {
        out = {std::string(v->as_string())};
        return {};
    }
    if (v->is_array()) {
        for (const auto& item : v->as_array()) {
            // Stopping early leaves out shorter than the list, which the size comparison below
            // turns into an error: ["a", 5, "b"] gives 1 text for 3 items. An empty list passes
            // with 0 for 0. The count works only because out is empty on entry.
            if (!item.is_string()) break;
            out.emplace_back(item.as_string());
        }
        if (out.size() == v->as_array().size()) return {};
    }
    return fail("token is malformed: claim aud is not a text or a list of texts");
}

// A NumericDate claim: seconds since the epoch, possibly with a fraction.
Error readTime(const json::object& obj, std::string_view key, std::optional<double>& seconds,
               std::optional<std::int64_t>& whole) {
    const json::value* v = obj.if_contains(key);
    if (!v || v->is_null()) return {};
    if (!v->is_number())
        return fail("token is malformed: claim " + std::string(key) + " is not a number");
    double d = v->to_number<double>();
    if (!std::isfinite(d))
        return fail("token is malformed: claim " + std::string(key) + " is out of range");
    // Keeps the fraction and the full range for the time checks in ParseToken; whole is the
    // rounded form handed to callers.
    seconds = d;
    // Just below 2^63, about 9.22e18. Converting a double outside the integer's range is
    // undefined, so 1e30 is first clamped to 9.2e18, while 1700000000.9 simply becomes 1700000000.
    constexpr double kMax = 9.2e18;
    whole = static_cast<std::int64_t>(std::trunc(std::clamp(d, -kMax, kMax)));
    return {};
}

// exp, nbf and iat are dereferenced unchecked, so the caller must have set all three, as
// CreateToken does. Members are written in the order they are assigned here.
std::string claimsJson(const UserTokenCustomClaims& c) {
    json::object o;
    o["userId"] = c.userId;
    o["userType"] = c.userType;
    o["iss"] = c.iss;
    o["sub"] = c.sub;
    json::array aud;
    for (const auto& a : c.aud) aud.emplace_back(a);
    o["aud"] = std::move(aud);
    o["exp"] = *c.exp;
    o["nbf"] = *c.nbf;
    o["iat"] = *c.iat;
    o["jti"] = c.jti;
    return json::serialize(o);
}

}  // namespace

// Both JSON texts are signed exactly as given. The algorithm named inside headerJson is not
// compared with alg, so the caller must keep the two the same.
Result<std::string> SignJwt(std::string_view alg, std::string_view headerJson,
                            std::string_view claimsJson, const std::string& privateKeyPem) {
    const Algorithm* a = findAlgorithm(alg);
    if (!a) return fail("signing method " + std::string(alg) + " is not supported");
    auto key = readPrivateKey(privateKeyPem);
    if (!key) return key.error();
    // The signature covers this encoded text, not the JSON behind it, so ParseToken can verify the
    // received characters without rebuilding anything.
    std::string input = Base64UrlEncode(headerJson) + "." + Base64UrlEncode(claimsJson);
    auto sig = sign(*a, input, key->get());
    if (!sig) return sig.error();
    return input + "." + Base64UrlEncode(*sig);
}

Result<std::string> JwtUserToken::CreateToken(const std::string& userId,
                                              const std::string& userType) const {
    // With the default lifetime, a token made at 1700000000 expires at 1700086400. A negative
    // value is used as it is and gives an expiry in the past.
    std::int64_t lifetime = ExpiresAt == 0 ? 86400 : ExpiresAt;
    std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::int64_t expiry = 0;
    // The builtin reports overflow instead of wrapping, so a huge lifetime ends at the largest
    // time and not at a negative, long expired one.
    if (__builtin_add_overflow(now, lifetime, &expiry))
        expiry = lifetime > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();

    UserTokenCustomClaims claims;
    claims.userId = userId;
    claims.userType = userType.empty() ? "normal" : userType;
    claims.iss = Issuer.empty() ? "demo" : Issuer;
    claims.sub = Subject.empty() ? "somebody" : Subject;
    claims.aud = {Audience.empty() ? "demo" : Audience};
    claims.exp = expiry;
    claims.nbf = now;
    claims.iat = now;
    claims.jti = "1";
    return SignJwt("RS256", R"({"alg":"RS256","typ":"JWT"})", claimsJson(claims), PrivateKey);
}

Result<UserTokenCustomClaims> JwtUserToken::ParseToken(const std::string& token) const {
    auto key = publicKeyOf(PublicKey);
    if (!key) return key.error();

    auto dot1 = token.find('.');
    // A missing first dot carries npos into dot2, so one test covers every wrong count: "a" and
    // "a.b" have no second dot, and "a.b.c.d" has a third.
    auto dot2 = dot1 == std::string::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string::npos || token.find('.', dot2 + 1) != std::string::npos)
        return fail("token is malformed: token contains an invalid number of segments");
    std::string_view text(token);
    auto header = decodeObject(text.substr(0, dot1), "header");
    if (!header) return header.error();
    const json::value* algValue = header->if_contains("alg");
    if (!algValue || !algValue->is_string())
        return fail("token is unverifiable: the header names no signing method");
    const Algorithm* alg = findAlgorithm(algValue->as_string());
    if (!alg)
        return fail("token is unverifiable: signing method " +
                    std::string(algValue->as_string()) + " is not allowed");
    auto sig = Base64UrlDecode(text.substr(dot2 + 1));
    if (!sig) return fail("token is malformed: could not base64 decode signature");
    // Checked over the first two segments as received, before the claims are decoded, so no claim
    // of a wrongly signed token is ever read.
    if (!verify(*alg, text.substr(0, dot2), *sig, key->get()))
        return fail("token signature is invalid");

    // For "aa.bbb.c" the dots are at 2 and 6, so this takes 3 characters from position 3, "bbb".
    auto body = decodeObject(text.substr(dot1 + 1, dot2 - dot1 - 1), "claims");
    if (!body) return body.error();
    UserTokenCustomClaims claims;
    std::optional<double> exp, nbf, iat;
    // The braced list runs all readers from left to right before the loop starts; the loop then
    // returns the first error in that order. Claims filled by the other readers are dropped with
    // it.
    for (auto err : {readText(*body, "userId", claims.userId),
                     readText(*body, "userType", claims.userType),
                     readText(*body, "iss", claims.iss), readText(*body, "sub", claims.sub),
                     readAudience(*body, claims.aud),
                     readTime(*body, "exp", exp, claims.exp),
                     readTime(*body, "nbf", nbf, claims.nbf),
                     readTime(*body, "iat", iat, claims.iat), readText(*body, "jti", claims.jti)})
        if (err) return err;

    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                     .count();
    // A token is already expired in the very instant of exp, but already valid in the instant of
    // nbf. A claim that is absent sets no limit.
    if (exp && !(*exp > now)) return fail("token has invalid claims: token is expired");
    if (nbf && *nbf > now) return fail("token has invalid claims: token is not valid yet");
    return claims;
}

}  // namespace utils
