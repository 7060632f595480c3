#pragma once
#include <chrono>
#include <string_view>

#include "http/Context.h"

namespace controllers {

class Login {
public:
    // POST /api/login/admin: checks the password and sets the cookie
    // "adminToken=<token>; Path=/; HttpOnly". Cross-site requests get the 401 refusal. An
    // address held back after repeated wrong passwords gets 429 with Retry-After, unchecked;
    // when too many checks are under way, 503.
    static void Admin(http::Context& c);

private:
    static void refuseForNow(http::Context& c, int status, std::chrono::seconds wait, std::string_view message);
    static void setCookie(http::Context& c, const std::string& name, const std::string& value);
};

}  // namespace controllers
