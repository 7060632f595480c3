/*
 * Serves tags and tag classes from two processors. The read handlers take an id from the path and
 * return the data found, while the writing handlers bind a body and answer true, so a client that
 * needs the new state has to read it again.
 */
#include "controllers/Tag.h"

#include "controllers/Common.h"
#include "datatype/ReqParam_Tag.h"
#include "processors/Tag.h"
#include "processors/TagClass.h"
#include "response/Response.h"

namespace controllers {

void Tag::TagData(http::Context& c) {
    auto data = processors::Tag{}.TagData(c.req.param("filesBasesId"));
    if (ResError(c, data.error())) return;
    response::OkWithData(*data, c);
}

void Tag::TagList_FilesBasesId(http::Context& c) {
    // Loads the same data as the TagData handler, then sends only its tag member, so a change to
    // that service call affects both routes.
    auto data = processors::Tag{}.TagData(c.req.param("filesBasesId"));
    if (ResError(c, data.error())) return;
    response::OkWithData(data->tag, c);
}

void Tag::TagList_TagClassId(http::Context& c) {
    // The service takes a list of class ids; the braces make a list holding the single id from the
    // path.
    auto tags = processors::Tag{}.TagListByTagClassIds({c.req.param("tagClassId")});
    if (ResError(c, tags.error())) return;
    response::OkWithData(*tags, c);
}

void Tag::TagClassList(http::Context& c) {
    auto classes = processors::TagClass{}.DataListByFilesBasesId(c.req.param("filesBasesId"));
    if (ResError(c, classes.error())) return;
    response::OkWithData(*classes, c);
}

void Tag::CreateTag(http::Context& c) {
    datatype::ReqParam_Tag param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    // Create returns a result whose value is dropped here; only its error is looked at, so the
    // client does not learn the new id.
    if (ResError(c, processors::Tag{}.Create(param).error())) return;
    response::OkWithData(true, c);
}

void Tag::UpdateTag(http::Context& c) {
    datatype::ReqParam_Tag param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    // Update returns the error itself rather than a result, hence no error() call.
    if (ResError(c, processors::Tag{}.Update(param))) return;
    response::OkWithData(true, c);
}

void Tag::CreateTagClass(http::Context& c) {
    datatype::ReqParam_TagClass param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    if (ResError(c, processors::TagClass{}.Create(param).error())) return;
    response::OkWithData(true, c);
}

void Tag::UpdateTagClass(http::Context& c) {
    datatype::ReqParam_TagClass param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    if (ResError(c, processors::TagClass{}.Update(param))) return;
    response::OkWithData(true, c);
}

void Tag::UpdateSort(http::Context& c) {
    datatype::ReqParam_UpdateTagDataSort param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    if (ResError(c, processors::Tag{}.TagDataUpdateSort(param))) return;
    response::OkWithData(true, c);
}

}  // namespace controllers
