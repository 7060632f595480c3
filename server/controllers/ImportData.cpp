/*
 * Connects the two disk-scan import routes to the import processor. Each handler binds the JSON
 * body, runs one scan call with the bound values and answers once, leaving as soon as a step
 * reports failure.
 */
#include "controllers/ImportData.h"

#include "controllers/Common.h"
#include "datatype/Config_ScanDisk.h"
#include "processors/import/ImportData.h"
#include "response/Response.h"
#include "utils/json/ToJson.h"

namespace controllers {

void ImportData::ScanDiskImportPaths(http::Context& c) {
    datatype::ReqParam_ImportData_ScanDisk_ImportPaths param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto paths = processors::ImportData{}.ScanDiskImportPaths(param.filesBases_id, param.config);
    // Keep this check ahead of the dereference below: paths holds a list only when there is no
    // error.
    if (ResError(c, paths.error())) return;
    response::OkWithData(utils::json::toJson(*paths), c);
}

void ImportData::ScanDiskImportData(http::Context& c) {
    datatype::ReqParam_ImportData_ScanDisk_ImportData param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    if (ResError(c, processors::ImportData{}.ScanDiskImportData(param.filesBases_id, param.filePath, param.config))) {
        return;
    }
    response::OkWithData(true, c);
}

}  // namespace controllers
