#pragma once
// The access check of the administrative and file-manager route groups.
#include "http/Context.h"

namespace middleware {

// The request-value key under which the admitted token's claims are stored
// (utils::UserTokenCustomClaims).
inline constexpr const char* kAdminTokenKey = "adminToken";

// Refuses (HTTP 401 envelope, chain stopped) a cross-site request. With administrator login off
// it admits requests from this machine; every other request needs the cookie "adminToken"
// holding a valid token of user type "admin". The setting is read on every request.
http::Handler AdminLoginApiMiddleware();

}  // namespace middleware
