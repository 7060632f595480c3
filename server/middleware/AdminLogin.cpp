/*
 * Guards routes by returning normally to admit a request, or by writing a permission failure and
 * aborting the context. Origin is checked first, then the local exemption, then the token; the
 * stricter guard adds a fetch-site check and delegates the rest.
 */
#include "middleware/AdminLogin.h"

#include "core/Config.h"
#include "datatype/ReqParam_Login.h"
#include "middleware/RequestOrigin.h"
#include "processors/Login.h"
#include "response/Response.h"

namespace middleware {

namespace {

void refuse(http::Context& c) {
    response::FailPermissions(c);
    c.abort();
}

}  // namespace

http::Handler AdminLoginApiMiddleware() {
    return [](http::Context& c) {
        if (IsCrossSiteRequest(c.req)) return refuse(c);
        // This path stores no claims, so later handlers cannot count on finding them.
        if (!core::GetConfig()->general.isAdminLogin && IsLocalMachineRequest(c.req)) return;
        auto token = c.req.cookie(kAdminTokenKey);
        if (!token || token->empty()) return refuse(c);
        auto claims = processors::Login{}.JWTParseToken(*token);
        if (!claims || claims->userType != datatype::UserTypeAdmin) return refuse(c);
        c.set(kAdminTokenKey, std::move(*claims));
    };
}

http::Handler ServerMachineOpenMiddleware() {
    return [admin = AdminLoginApiMiddleware()](http::Context& c) {
        if (IsCrossSiteFetch(c.req)) return refuse(c);
        admin(c);
    };
}

}  // namespace middleware
