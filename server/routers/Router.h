#pragma once
#include "http/Router.h"

namespace routers {

// Installs every route of the server on `router`: the web client's files, the index page, the
// two picture folders, the file-manager, public, server-machine open and administrative API
// groups, and the answer for unmatched requests.
void InitRouter(http::Router& router);

// 404 JSON for unmatched paths under "/api/", a 302 to "/" for everything else.
void handleNoRoute(http::Context& c);

}  // namespace routers
