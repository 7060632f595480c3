/*
 * Runs the search and replace of episode paths over a chosen set of file bases. Both handlers bind
 * a body, call the processor and send its result.
 */
#include "controllers/ResourceDramaSeries.h"

#include "controllers/Common.h"
#include "datatype/ReqParam_ResourceDramaSeries.h"
#include "processors/ResourcesDramaSeries.h"
#include "response/Response.h"

namespace controllers {

void ResourceDramaSeries::SearchPath(http::Context& c) {
    datatype::ReqParam_ResourceDramaSeries_SearchPath param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto r = processors::ResourcesDramaSeries{}.SearchPath(param.filesBasesIds, param.searchPath);
    if (ResError(c, r.error())) return;
    response::OkWithData(*r, c);
}

void ResourceDramaSeries::ReplacePath(http::Context& c) {
    datatype::ReqParam_ResourceDramaSeries_ReplacePath param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto r = processors::ResourcesDramaSeries{}.ReplacePath(param.filesBasesIds, param.searchPath, param.replacePath);
    if (ResError(c, r.error())) return;
    // Nothing matched: the answer's data is null, not an empty list.
    if (!*r) return response::OkWithData(boost::json::value(nullptr), c);
    // Two layers are removed here: the first star opens the result, the second the optional inside
    // it. Both checks above must therefore come first.
    response::OkWithData(**r, c);
}

}  // namespace controllers
