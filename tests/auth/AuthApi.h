#pragma once
// A route table shaped like the server's: administrative and file-manager routes behind the
// admin access middleware, the public login and data routes, the no-route answer. The protected
// handlers answer which way the request was admitted.
#include <map>
#include <string>

#include "http/Router.h"

namespace authtest {

struct Answer {
    int status = 0;
    std::string body;
    std::string setCookie;  // "" when none
};

class AuthApi {
public:
    AuthApi();
    http::Router& router() { return router_; }

    // Dispatches one request; the Host header defaults to "localhost:12345".
    Answer call(const std::string& method, const std::string& path, const std::string& peer,
                std::map<std::string, std::string> headers = {}, const std::string& body = "");

    // A valid admin token from the login route.
    std::string loginToken(const std::string& password);

private:
    http::Router router_;
};

// The 401 refusal's body.
inline constexpr const char* kRefusal =
    R"({"status":false,"statusCode":401,"msg":"Unauthorized","data":false})";

}  // namespace authtest
