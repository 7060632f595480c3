#pragma once
#include "http/Context.h"

namespace controllers {

class Login {
public:
    // POST /api/login/admin: checks the password and sets the cookie
    // "adminToken=<token>; Path=/; HttpOnly". Cross-site requests get the 401 refusal.
    static void Admin(http::Context& c);

private:
    static void setCookie(http::Context& c, const std::string& name, const std::string& value);
};

}  // namespace controllers
