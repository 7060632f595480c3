#pragma once
// Administrator login and token checks. Holds no state; keys and settings come from the live
// configuration on every call.
#include <string>

#include "utils/Error.h"
#include "utils/Jwt.h"

namespace processors {

class Login {
public:
    // A token for the administrator when `pwd` matches the stored password (hashed or hand-typed,
    // compared in constant time). An empty stored password matches nothing. Otherwise the error
    // "管理员密码错误".
    utils::Result<std::string> AdminLogin(const std::string& pwd) const;

    // The claims of a valid token; "tokenString is empty" for an empty text. Throws when a key
    // file cannot be read.
    utils::Result<utils::UserTokenCustomClaims> JWTParseToken(const std::string& tokenString) const;

private:
    utils::Result<std::string> generateLoginJWT(const std::string& userId,
                                                const std::string& userType) const;
};

}  // namespace processors
