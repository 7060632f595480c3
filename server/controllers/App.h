#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the application routes.
class App {
public:
    static void Data(http::Context& c);                 // GET /api/app/data (public)
    static void GetConfig(http::Context& c);            // GET /api/app/getConfig (admin)
    static void SetConfig(http::Context& c);            // PUT /api/app/setConfig (admin)
    static void GetUpdateSoftConfig(http::Context& c);  // GET /api/updateSoftConfig (public)
};

}  // namespace controllers
