#pragma once
// Administrator login and token checks. Holds no state; keys and settings come from the live
// configuration on every call.
#include <string>

#include "utils/Error.h"
#include "utils/Jwt.h"

namespace processors {

class Login {
public:
    static constexpr const char* kWrongPassword = "管理员密码错误";
    static constexpr const char* kChecksBusy = "登录请求过多，请稍后再试";

    // A token for the administrator when `pwd` matches the stored password (hashed or hand-typed,
    // compared in constant time). An empty stored password matches nothing. Otherwise the error
    // kWrongPassword, or kChecksBusy when too many password checks are already under way.
    utils::Result<std::string> AdminLogin(const std::string& pwd) const;

    // The claims of a valid token; "tokenString is empty" for an empty text. Throws when a key
    // file cannot be read.
    utils::Result<utils::UserTokenCustomClaims> JWTParseToken(const std::string& tokenString) const;

private:
    utils::Result<std::string> generateLoginJWT(const std::string& userId,
                                                const std::string& userType) const;
};

}  // namespace processors
