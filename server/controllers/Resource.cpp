/*
 * Maps the resource routes onto the resources processor, one service call per request. Path ids
 * are passed as text and bodies are bound to request records; a failure at any step ends the
 * handler before the success answer.
 */
#include "controllers/Resource.h"

#include "controllers/Common.h"
#include "datatype/ReqParam_Resource.h"
#include "processors/Resources.h"
#include "response/Response.h"

namespace controllers {

void Resource::Info(http::Context& c) {
    auto r = processors::Resources{}.Info(c.req.param("resourceId"));
    if (ResError(c, r.error())) return;
    response::OkWithData(*r, c);
}

void Resource::DataList(http::Context& c) {
    datatype::ReqParam_ResourcesList param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    // Called only to check the paging values: the offset is thrown away, and one that cannot be
    // formed is answered as a parameter error before any listing starts.
    if (auto offset = param.Offset(); !offset) return answerParameterError(c, offset.error());
    auto r = processors::Resources{}.DataList(param);
    if (ResError(c, r.error())) return;
    response::OkWithData(*r, c);
}

void Resource::CreateResource(http::Context& c) {
    datatype::ReqParam_Resource param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto r = processors::Resources{}.CreateResource(param);
    if (ResError(c, r.error())) return;
    // The answer carries the record the service returned, so a client sees the stored result
    // rather than its own input.
    response::OkWithData(*r, c);
}

void Resource::UpdateResource(http::Context& c) {
    datatype::ReqParam_Resource param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto r = processors::Resources{}.UpdateResource(param);
    if (ResError(c, r.error())) return;
    response::OkWithData(*r, c);
}

void Resource::UpdateResourceTag(http::Context& c) {
    datatype::ReqParam_ResourceTag param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto r = processors::Resources{}.UpdateResourceTag(param.resourceId, param.tags);
    if (ResError(c, r.error())) return;
    response::OkWithData(*r, c);
}

void Resource::DeleteResource(http::Context& c) {
    auto err = processors::Resources{}.DeleteResource(c.req.param("resourceId"));
    // Deletion gives back an error alone, so there is no record to send and true stands for
    // success.
    if (ResError(c, err)) return;
    response::OkWithData(true, c);
}

}  // namespace controllers
