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

// The check of the routes that make this machine open a file or folder with its default
// application: the admin check above, and a request that a browser marks as sent by another
// site (Sec-Fetch-Site: cross-site, e.g. an <img> of a foreign page, which carries no Origin) is
// refused too.
http::Handler ServerMachineOpenMiddleware();

}  // namespace middleware
