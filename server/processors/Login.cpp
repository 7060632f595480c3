/*
 * Checks the administrator password, turns a match into a token, and reads the claims back out of
 * such tokens. Issuing and parsing both build their JwtUserToken with the same helper, so a token
 * made here is parsed with the same keys, issuer, audience and subject as long as the
 * configuration stays the same.
 */
#include "processors/Login.h"

#include "core/Config.h"
#include "core/Keys.h"
#include "datatype/ReqParam_Login.h"
#include "utils/PasswordPool.h"

namespace processors {

namespace {

// Both key texts are read for every operation, so either key file being unreadable fails both.
utils::JwtUserToken tokenSettings() {
    auto cfg = core::GetConfig();
    utils::JwtUserToken t;
    t.PrivateKey = core::GetJwtPrivateKey();
    t.PublicKey = core::GetJwtPublicKey();
    t.ExpiresAt = cfg->jwt.expiresAt;
    t.Issuer = cfg->jwt.issuer;
    t.Audience = cfg->jwt.audience;
    t.Subject = cfg->jwt.subject;
    return t;
}

}  // namespace

utils::Result<std::string> Login::AdminLogin(const std::string& pwd) const {
    const auto matches = utils::VerifyAdminPasswordPooled(pwd, core::GetConfig()->general.adminPassword);
    // No value means the password was not compared at all, so this must be told apart from a
    // mismatch before the value is read.
    if (!matches) return utils::Error::plain(kChecksBusy);
    if (!*matches) return utils::Error::plain(kWrongPassword);
    return generateLoginJWT(datatype::UserTypeAdmin, datatype::UserTypeAdmin);
}

utils::Result<std::string> Login::generateLoginJWT(const std::string& userId,
                                                   const std::string& userType) const {
    return tokenSettings().CreateToken(userId, userType);
}

utils::Result<utils::UserTokenCustomClaims> Login::JWTParseToken(
    const std::string& tokenString) const {
    if (tokenString.empty()) return utils::Error::plain("tokenString is empty");
    return tokenSettings().ParseToken(tokenString);
}

}  // namespace processors
