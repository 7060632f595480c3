#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the files-base routes.
class FilesBases {
public:
    static void InfoDetails(http::Context& c);    // GET /api/filesBases/info/:id (public)
    static void Config(http::Context& c);         // GET /api/filesBases/config/:id/:configType (public)
    static void Create(http::Context& c);         // POST /api/filesBases/create (admin)
    static void SetFilesBases(http::Context& c);  // PUT /api/filesBases/setData (admin)
    static void Sort(http::Context& c);           // PUT /api/filesBases/sort (admin)
};

}  // namespace controllers
