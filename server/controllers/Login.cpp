#include "controllers/Login.h"

#include "controllers/Common.h"
#include "datatype/ReqParam_Login.h"
#include "middleware/AdminLogin.h"
#include "middleware/RequestOrigin.h"
#include "processors/Login.h"
#include "response/Response.h"

namespace controllers {

void Login::Admin(http::Context& c) {
    // A page of another site must not be able to log the browser in (login CSRF).
    if (middleware::IsCrossSiteRequest(c.req)) return response::FailPermissions(c);
    datatype::ReqParam_AdminLogin param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto token = processors::Login{}.AdminLogin(param.password);
    if (ResError(c, token.error())) return;
    setCookie(c, middleware::kAdminTokenKey, *token);
    response::OkWithData(true, c);
}

// No expiry, domain, Secure or SameSite: the browser keeps the cookie for its session.
void Login::setCookie(http::Context& c, const std::string& name, const std::string& value) {
    c.res.addHeader("Set-Cookie", name + "=" + value + "; Path=/; HttpOnly");
}

}  // namespace controllers
