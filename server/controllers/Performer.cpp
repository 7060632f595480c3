/*
 * Translates performer and performer-base requests into calls on two processors and wraps their
 * results in the response envelope. Input comes from a bound JSON body or from path and query
 * values, and a handler leaves at the first helper that returns true, so one request gets one
 * answer. The handlers keep no state: each builds a fresh processor, and results are dereferenced
 * only after their error has been checked.
 */
#include "controllers/Performer.h"

#include "controllers/Common.h"
#include "datatype/ReqParam_Performer.h"
#include "datatype/ReqParam_PerformerBases.h"
#include "processors/Performer.h"
#include "processors/PerformerBases.h"
#include "response/Response.h"

namespace controllers {

void Performer::BasicList(http::Context& c) {
    datatype::ReqParam_PerformersList param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto list = processors::Performer{}.BasicList(param.performerBasesIds, param.careerPerformer, param.careerDirector);
    // error() is asked for on success too; ResError returns false then, and only after that may
    // the list be dereferenced.
    if (ResError(c, list.error())) return;
    response::OkWithData(*list, c);
}

void Performer::DataList(http::Context& c) {
    processors::PerformerPageRequest req;
    req.performerBasesId = c.req.param("performerBasesId");
    // A true return means the path value could not be used, so the handler stops before the
    // service sees a half-filled request.
    if (GetUrlParameter_Param(c, "fetchCount", req.fetchCount)) return;
    if (GetUrlParameter_Param(c, "page", req.page)) return;
    if (GetUrlParameter_Param(c, "limit", req.limit)) return;
    // The computed offset is not used here, only its failure: a page that yields no offset is
    // answered as a parameter error before the service is called. Page and limit must be filled in
    // first.
    if (auto offset = req.Offset(processors::PerformerPageRequest::LowPage::First); !offset) {
        return answerParameterError(c, offset.error());
    }
    // An absent filter and an empty one both become "", so the service cannot tell them apart.
    req.search = c.req.query("search").value_or("");
    req.star = c.req.query("star").value_or("");
    req.cup = c.req.query("cup").value_or("");
    auto page = processors::Performer{}.DataList(req);
    if (ResError(c, page.error())) return;
    response::OkWithData(*page, c);
}

void Performer::ListTopPreferredPerformers(http::Context& c) {
    datatype::ReqParam_TopPreferredPerformers param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto list = processors::Performer{}.ListTopPreferredPerformers(param.preferredIds, param.mainPerformerBasesId,
                                                                    param.shieldNoPerformerPhoto, param.limit);
    if (ResError(c, list.error())) return;
    response::OkWithData(*list, c);
}

void Performer::RecycleBin(http::Context& c) {
    auto list = processors::Performer{}.RecycleBin(c.req.param("performerBasesId"));
    if (ResError(c, list.error())) return;
    response::OkWithData(*list, c);
}

void Performer::CreatePerformer(http::Context& c) {
    datatype::ReqParam_PerformerData param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto created = processors::Performer{}.Create(param);
    if (ResError(c, created.error())) return;
    response::OkWithData(*created, c);
}

void Performer::UpdatePerformer(http::Context& c) {
    datatype::ReqParam_PerformerData param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    auto written = processors::Performer{}.Update(param);
    if (ResError(c, written.error())) return;
    // The client gets the record that Update returned, not an echo of the body it sent.
    response::OkWithData(*written, c);
}

void Performer::UpdatePerformerStatus(http::Context& c) {
    datatype::ReqParam_PerformerStatus param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    // This service call returns a bare error with no data, which is why success is answered with
    // true.
    if (ResError(c, processors::Performer{}.UpdatePerformerStatus(param.id, param.status))) return;
    response::OkWithData(true, c);
}

void Performer::Create(http::Context& c) {
    datatype::ReqParam_CreatePerformerBases param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    processors::PerformerBases service;
    auto id = service.Create(param.name);
    if (ResError(c, id.error())) return;
    // Create yields only the new id, so the same service object reads the full record back for the
    // answer. Create has already succeeded here, so an error from this step does not mean that no
    // base was made.
    auto created = service.InfoById(*id);
    if (ResError(c, created.error())) return;
    response::OkWithData(*created, c);
}

void Performer::PerformerBasesUpdate(http::Context& c) {
    datatype::ReqParam_UpdatePerformerBases param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    if (ResError(c, processors::PerformerBases{}.Update(param))) return;
    response::OkWithData(true, c);
}

}  // namespace controllers
