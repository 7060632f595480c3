#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the episode-folder image browser (public).
class FilesCL {
public:
    static void FilesList_Image(http::Context& c);  // GET /api/files/list/image/:dramaSeriesId
    static void Files_Image(http::Context& c);      // GET /api/files/image/:dramaSeriesId/:fileNameBase64
};

}  // namespace controllers
