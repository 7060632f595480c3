#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <regex>

#include "auth/AuthTestEnv.h"
#include "utils/Base64.h"
#include "utils/Jwt.h"

namespace {

using authtest::claimsJson;
using authtest::nowSeconds;
using authtest::otherKeys;
using authtest::serverKeys;
using authtest::tokenSegment;

utils::JwtUserToken settings(const authtest::KeyPair& keys = serverKeys()) {
    utils::JwtUserToken t;
    t.PrivateKey = keys.privatePem;
    t.PublicKey = keys.publicPem;
    t.ExpiresAt = 3600;
    t.Issuer = "trovix";
    t.Audience = "trovix";
    t.Subject = "trovix";
    return t;
}

std::string signed_(std::string_view alg, const std::string& claims,
                    const authtest::KeyPair& keys = serverKeys()) {
    std::string header = R"({"alg":")" + std::string(alg) + R"(","typ":"JWT"})";
    auto token = utils::SignJwt(alg, header, claims, keys.privatePem);
    EXPECT_TRUE(token) << token.error().text();
    return token ? *token : "";
}

TEST(Jwt, IssuedTokenHasTheHeaderAndClaimsInOrder) {
    std::int64_t before = nowSeconds();
    auto token = settings().CreateToken("admin", "admin");
    ASSERT_TRUE(token) << token.error().text();
    EXPECT_EQ(tokenSegment(*token, 0), R"({"alg":"RS256","typ":"JWT"})");
    std::smatch m;
    std::string claims = tokenSegment(*token, 1);
    ASSERT_TRUE(std::regex_match(
        claims, m,
        std::regex(R"(\{"userId":"admin","userType":"admin","iss":"trovix","sub":"trovix",)"
                   R"("aud":\["trovix"\],"exp":(\d+),"nbf":(\d+),"iat":(\d+),"jti":"1"\})")))
        << claims;
    std::int64_t exp = std::stoll(m[1]), nbf = std::stoll(m[2]), iat = std::stoll(m[3]);
    EXPECT_EQ(nbf, iat);
    EXPECT_GE(iat, before);
    EXPECT_LE(iat, nowSeconds());
    EXPECT_EQ(exp, iat + 3600);
}

TEST(Jwt, EmptySettingsTakeTheirDefaults) {
    utils::JwtUserToken t;
    t.PrivateKey = serverKeys().privatePem;
    t.PublicKey = serverKeys().publicPem;
    auto token = t.CreateToken("u1", "");
    ASSERT_TRUE(token);
    auto claims = t.ParseToken(*token);
    ASSERT_TRUE(claims) << claims.error().text();
    EXPECT_EQ(claims->userId, "u1");
    EXPECT_EQ(claims->userType, "normal");
    EXPECT_EQ(claims->iss, "demo");
    EXPECT_EQ(claims->aud, std::vector<std::string>{"demo"});
    EXPECT_EQ(claims->sub, "somebody");
    EXPECT_EQ(*claims->exp - *claims->iat, 86400);
    EXPECT_EQ(claims->jti, "1");
}

// The signature is plain RS256: the openssl tool verifies it with the public key file.
TEST(Jwt, SignatureVerifiesWithTheOpensslTool) {
    authtest::TempDir dir;
    auto token = settings().CreateToken("admin", "admin");
    ASSERT_TRUE(token);
    auto lastDot = token->rfind('.');
    std::FILE* f = std::fopen(dir.file("input").c_str(), "wb");
    std::fwrite(token->data(), 1, lastDot, f);
    std::fclose(f);
    std::string sig = *utils::Base64UrlDecode(std::string_view(*token).substr(lastDot + 1));
    f = std::fopen(dir.file("sig").c_str(), "wb");
    std::fwrite(sig.data(), 1, sig.size(), f);
    std::fclose(f);
    std::string cmd = "openssl dgst -sha256 -verify '" + serverKeys().publicPath + "' -signature '" +
                      dir.file("sig") + "' '" + dir.file("input") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Jwt, VerificationTable) {
    std::int64_t now = nowSeconds();
    std::string valid = claimsJson(now + 60, now - 5);
    std::string token = signed_("RS256", valid);
    std::string tampered = token;
    tampered.replace(token.find('.') + 1, token.rfind('.') - token.find('.') - 1,
                     utils::Base64UrlEncode(claimsJson(now + 60, now - 5, "root")));
    struct Case {
        const char* name;
        std::string token;
        bool accepted;
    } cases[] = {
        {"RS256", token, true},
        {"RS384", signed_("RS384", valid), true},
        {"RS512", signed_("RS512", valid), true},
        {"PS256", signed_("PS256", valid), true},
        {"PS384", signed_("PS384", valid), true},
        {"PS512", signed_("PS512", valid), true},
        {"no time claims", signed_("RS256", R"({"userId":"a","userType":"admin"})"), true},
        {"audience as one text", signed_("RS256", R"({"userType":"admin","aud":"x"})"), true},
        {"expired", signed_("RS256", claimsJson(now - 1, now - 100)), false},
        {"expires now", signed_("RS256", claimsJson(now, now - 100)), false},
        {"not valid yet", signed_("RS256", claimsJson(now + 600, now + 300)), false},
        {"other key pair", signed_("RS256", valid, otherKeys()), false},
        {"HS256 with the public key text", authtest::hs256Token(valid, serverKeys().publicPem), false},
        {"alg none", authtest::unsignedToken("none", valid), false},
        {"alg None", authtest::unsignedToken("None", valid), false},
        {"claims changed after signing", tampered, false},
        {"signature cut", token.substr(0, token.size() - 4), false},
        {"two segments", token.substr(0, token.rfind('.')), false},
        {"four segments", token + ".x", false},
        {"padding in signature", token + "=", false},
        {"exp as text", signed_("RS256", R"({"userType":"admin","exp":"99999999999"})"), false},
        {"claims not an object", signed_("RS256", "[1,2]"), false},
        {"garbage", "garbage", false},
    };
    auto verifier = settings();
    for (const auto& c : cases) {
        auto claims = verifier.ParseToken(c.token);
        EXPECT_EQ(static_cast<bool>(claims), c.accepted)
            << c.name << (claims ? "" : ": " + claims.error().text());
    }
}

TEST(Jwt, ParsedClaimsCarryEveryMember) {
    std::int64_t now = nowSeconds();
    auto claims = settings().ParseToken(signed_("RS256", claimsJson(now + 60, now - 5)));
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->userId, "admin");
    EXPECT_EQ(claims->userType, "admin");
    EXPECT_EQ(claims->iss, "trovix");
    EXPECT_EQ(claims->sub, "trovix");
    EXPECT_EQ(claims->aud, std::vector<std::string>{"trovix"});
    EXPECT_EQ(claims->exp, now + 60);
    EXPECT_EQ(claims->nbf, now - 5);
    EXPECT_EQ(claims->iat, now - 5);
    EXPECT_EQ(claims->jti, "1");
}

// The verifier keeps the last parsed public key; a new key text must replace it at once.
TEST(Jwt, AChangedPublicKeyIsUsedForTheNextToken) {
    const std::int64_t now = nowSeconds();
    const std::string byServer = signed_("RS256", claimsJson(now + 60, now - 5));
    const std::string byOther = signed_("RS256", claimsJson(now + 60, now - 5), otherKeys());
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(settings(serverKeys()).ParseToken(byServer));
        EXPECT_FALSE(settings(serverKeys()).ParseToken(byOther));
        EXPECT_TRUE(settings(otherKeys()).ParseToken(byOther));
        EXPECT_FALSE(settings(otherKeys()).ParseToken(byServer));
    }
}

std::string ecPublicKeyPem() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

TEST(Jwt, KeyReadingFailures) {
    std::string ecKey = ecPublicKeyPem();
    struct Case {
        const char* name;
        std::string privateKey, publicKey;
        std::string text;  // expected error text, "" = any
    } cases[] = {
        {"private key not PEM", "no pem here", serverKeys().publicPem,
         "invalid key: Key must be a PEM encoded PKCS1 or PKCS8 key"},
        {"public key not PEM", serverKeys().privatePem, "no pem here",
         "invalid key: Key must be a PEM encoded PKCS1 or PKCS8 key"},
        {"public key not RSA", serverKeys().privatePem, ecKey, "key is not a valid RSA public key"},
        {"private key block holds garbage", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n",
         serverKeys().publicPem, ""},
    };
    for (const auto& c : cases) {
        utils::JwtUserToken t = settings();
        t.PrivateKey = c.privateKey;
        t.PublicKey = c.publicKey;
        auto token = t.CreateToken("admin", "admin");
        auto err = token ? t.ParseToken(*token).error() : token.error();
        ASSERT_TRUE(err) << c.name;
        if (!c.text.empty()) {
            EXPECT_EQ(err.text(), c.text) << c.name;
        }
    }
}

}  // namespace
