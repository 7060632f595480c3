#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the disk-scan import routes.
class ImportData {
public:
    static void ScanDiskImportPaths(http::Context& c);  // POST /api/importData/scanDiskImportPaths (admin)
    static void ScanDiskImportData(http::Context& c);   // POST /api/importData/scanDiskImportData (admin)
};

}  // namespace controllers
