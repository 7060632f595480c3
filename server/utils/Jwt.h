#pragma once
// Administrator tokens: JWS compact serialisation signed with RS256. Verification accepts the
// RSA algorithms only (RS256/384/512, PS256/384/512); "none", HMAC and every other algorithm
// are refused, so a public key can never double as an HMAC secret.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/Error.h"

namespace utils {

// The token's claims, written in this member order.
struct UserTokenCustomClaims {
    std::string userId;
    std::string userType;
    std::string iss;
    std::string sub;
    std::vector<std::string> aud;
    std::optional<std::int64_t> exp;  // seconds since the epoch; absent in a token without it
    std::optional<std::int64_t> nbf;
    std::optional<std::int64_t> iat;
    std::string jti;
};

// Signing settings of one operation, filled from the `jwt` section for every call.
struct JwtUserToken {
    std::string PrivateKey;  // PEM: PKCS #1, or PKCS #8 holding an RSA key
    std::string PublicKey;   // PEM: PKIX, an X.509 certificate, or PKCS #1
    std::int64_t ExpiresAt = 0;  // lifetime in seconds; 0 means 86400
    std::string Issuer;
    std::string Audience;
    std::string Subject;

    // A signed token for the user; an empty user type becomes "normal".
    Result<std::string> CreateToken(const std::string& userId, const std::string& userType) const;
    // The claims of a token whose signature and time claims check out (no clock leeway).
    Result<UserTokenCustomClaims> ParseToken(const std::string& token) const;
};

// Signs `header.claims` (both JSON texts) with the RSA algorithm that `alg` names and gives the
// compact token text.
Result<std::string> SignJwt(std::string_view alg, std::string_view headerJson,
                            std::string_view claimsJson, const std::string& privateKeyPem);

}  // namespace utils
