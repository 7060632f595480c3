/*
 * Answers the application routes by passing requests to processors::App and wrapping the results
 * in the common response form. A handler returns as soon as a shared check reports a failure,
 * because that check has already written the answer.
 */
#include "controllers/App.h"

#include <boost/json/string.hpp>

#include "controllers/Common.h"
#include "core/Config.h"
#include "datatype/App.h"
#include "processors/App.h"
#include "response/Response.h"

namespace controllers {

void App::Data(http::Context& c) {
    auto data = processors::App::InitData();
    if (ResError(c, data.error())) return;
    response::OkWithData(*data, c);
}

void App::GetConfig(http::Context& c) { response::OkWithData(processors::App::GetConfig(), c); }

void App::SetConfig(http::Context& c) {
    datatype::App_SystemConfig param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    if (ResError(c, processors::App::SetConfig(param))) return;
    response::OkWithData(true, c);
}

// Failures are answered without a log line: the remote server is not ours to watch.
void App::GetUpdateSoftConfig(http::Context& c) {
    auto body = processors::App::GetUpdateSoftConfig(core::GetConfig()->system.updateSoftConfig);
    if (!body) return response::FailWithMessage(body.error().text(), c);
    // The body goes out as one JSON string, so its content is not parsed here.
    response::OkWithData(boost::json::string(*body), c);
}

}  // namespace controllers
