#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the episode path tools (admin).
class ResourceDramaSeries {
public:
    static void SearchPath(http::Context& c);   // POST /api/resourceDramaSeries/searchPath
    static void ReplacePath(http::Context& c);  // POST /api/resourceDramaSeries/replacePath
};

}  // namespace controllers
