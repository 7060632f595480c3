#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the TV-box feed (public, bare JSON).
class TVBox {
public:
    static void Home(http::Context& c);    // GET /api/tvbox/home
    static void Videos(http::Context& c);  // GET /api/tvbox/sites/videos?ids|t|type|pg|wd|search
};

}  // namespace controllers
