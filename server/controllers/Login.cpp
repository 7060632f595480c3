#include "controllers/Login.h"

#include "controllers/Common.h"
#include "core/Log.h"
#include "http/RequestLog.h"
#include "datatype/ReqParam_Login.h"
#include "middleware/AdminLogin.h"
#include "middleware/RequestOrigin.h"
#include "processors/Login.h"
#include "processors/LoginThrottle.h"
#include "response/Response.h"

namespace controllers {

void Login::Admin(http::Context& c) {
    // A page of another site must not be able to log the browser in (login CSRF).
    if (middleware::IsCrossSiteRequest(c.req)) return response::FailPermissions(c);
    datatype::ReqParam_AdminLogin param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto& throttle = processors::LoginThrottle::shared();
    const std::string address = http::clientIp(c.req, true);
    if (auto wait = throttle.waitFor(address)) return refuseForNow(c, 429, *wait, "登录失败次数过多，请稍后再试");
    auto token = processors::Login{}.AdminLogin(param.password);
    if (!token) {
        const std::string why = token.error().text();
        if (why == processors::Login::kChecksBusy) return refuseForNow(c, 503, std::chrono::seconds(1), why);
        if (why == processors::Login::kWrongPassword) {
            // Logged here, rate-limited, rather than once per guess by ResError.
            if (auto line = throttle.failed(address)) core::Log(core::LogLevel::Error, "Error:" + *line + "; Api:" + c.req.target);
            return response::FailWithMessage(why, c);
        }
        (void)ResError(c, token.error());  // answered: nothing follows
        return;
    }
    throttle.succeeded(address);
    setCookie(c, middleware::kAdminTokenKey, *token);
    response::OkWithData(true, c);
}

// The failure envelope with an HTTP status that tells clients to come back after `wait`.
void Login::refuseForNow(http::Context& c, int status, std::chrono::seconds wait, std::string_view message) {
    response::FailWithMessage(message, c);
    c.res.status = status;
    c.res.setHeader("Retry-After", std::to_string(wait.count()));
}

// No expiry, domain, Secure or SameSite: the browser keeps the cookie for its session.
void Login::setCookie(http::Context& c, const std::string& name, const std::string& value) {
    c.res.addHeader("Set-Cookie", name + "=" + value + "; Path=/; HttpOnly");
}

}  // namespace controllers
