/*
 * Serves the files-base routes by binding the path or body, calling processors::FilesBases and
 * wrapping the result. Each service call is followed by ResError(), which has already answered
 * when it reports an error, so the handler must return without writing more. The two setters
 * answer a plain true.
 */
#include "controllers/FilesBases.h"

#include <boost/json/string.hpp>

#include "controllers/Common.h"
#include "datatype/ReqParam_FilesBases.h"
#include "processors/FilesBases.h"
#include "response/Response.h"

namespace controllers {

void FilesBases::InfoDetails(http::Context& c) {
    auto details = processors::FilesBases{}.InfoDetailsById(c.req.param("id"));
    if (ResError(c, details.error())) return;
    response::OkWithData(*details, c);
}

void FilesBases::Config(http::Context& c) {
    auto text = processors::FilesBases{}.ConfigById(c.req.param("id"), c.req.param("configType"));
    if (ResError(c, text.error())) return;
    response::OkWithData(boost::json::string(*text), c);
}

void FilesBases::Create(http::Context& c) {
    datatype::ReqParam_CreateFilesBases param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    processors::FilesBases service;
    auto id = service.Create(param.name, param.mainPerformerBasesId, param.relatedPerformerBasesIds);
    if (ResError(c, id.error())) return;
    // Create() yields just the id, so the record is read back for the answer. If this read fails,
    // the client gets an error although Create() has succeeded.
    auto created = service.InfoById(*id);
    if (ResError(c, created.error())) return;
    response::OkWithData(*created, c);
}

void FilesBases::SetFilesBases(http::Context& c) {
    datatype::ReqParam_SetFilesBases param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    if (ResError(c, processors::FilesBases{}.SetFilesBases(param))) return;
    response::OkWithData(true, c);
}

void FilesBases::Sort(http::Context& c) {
    datatype::ReqParam_FilesBasesSort param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    if (ResError(c, processors::FilesBases{}.Sort(param.sortData))) return;
    response::OkWithData(true, c);
}

}  // namespace controllers
