/*
 * Builds the JSON answers and hands them to the context's response. The Ok and Fail functions fill
 * in status and code, with an empty object where the caller gives no data, and go through Result,
 * which fixes HTTP 200: a client has to read failure from the body. FailPermissions calls the
 * envelope writer directly for its 401, and JSON sends its body without an envelope. Texts looked
 * up by code follow the language configured at the time of the call.
 */
#include "response/Response.h"

#include "core/Config.h"
#include "utils/json/Serialize.h"

namespace response {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

void writeEnvelope(int httpStatus, bool status, std::int64_t statusCode, std::string_view msg,
                   const boost::json::value& data, http::Context& c) {
    // Keys are appended by hand in a fixed order, while msg goes through the serializer so that
    // quotes and control characters are escaped. Success with an empty object gives
    // {"status":true,"statusCode":0,"msg":"OK","data":{}}.
    std::string body = status ? "{\"status\":true,\"statusCode\":" : "{\"status\":false,\"statusCode\":";
    body.append(std::to_string(statusCode)).append(",\"msg\":");
    utils::json::serializeTo(body, boost::json::string_view(msg.data(), msg.size()));
    body.append(",\"data\":");
    utils::json::serializeTo(body, data);
    body.push_back('}');
    c.res.text(httpStatus, kJsonType, std::move(body));
}

boost::json::value emptyObject() { return boost::json::object(); }

}  // namespace

const std::map<std::int64_t, std::map<std::string, std::string, std::less<>>> ErrorMap = {
    {1, {{"ZH", "未知错误"}, {"EN", "Unknown error"}}},
    {2, {{"ZH", "系统错误"}, {"EN", "System error"}}},
    {3, {{"ZH", "用户未登录"}, {"EN", "User not logged in"}}},
    {4, {{"ZH", "模型数据错误"}, {"EN", "Models data error"}}},
    {5, {{"ZH", "参数错误"}, {"EN", "Parameter error"}}},
    {6, {{"ZH", "事务错误"}, {"EN", "Transaction error"}}},
};

std::string getLanguage() {
    return core::GetConfig()->system.responseMsgLanguage == "en" ? "EN" : "ZH";
}

std::string GetErrorMsg(std::int64_t code) {
    const std::string lang = getLanguage();
    auto row = ErrorMap.find(code);
    // The row for Error must stay in the map, and each row needs both a ZH and an EN text, because
    // neither this fallback nor the language lookup below tests for end().
    if (row == ErrorMap.end()) row = ErrorMap.find(Error);
    return row->second.find(lang)->second;
}

void Result(bool status, std::int64_t statusCode, std::string_view msg, boost::json::value data, http::Context& c) {
    writeEnvelope(200, status, statusCode, msg, data, c);
}

void Ok(boost::json::value data, std::string_view msg, http::Context& c) {
    Result(true, Success, msg, std::move(data), c);
}

void OkWithData(boost::json::value data, http::Context& c) { Ok(std::move(data), "OK", c); }

void Fail(boost::json::value data, std::string_view msg, http::Context& c) {
    Result(false, Error, msg, std::move(data), c);
}

void FailWithMessage(std::string_view msg, http::Context& c) { Fail(emptyObject(), msg, c); }

// Sends the caller's text as it is; the code is not looked up, so it may be one without a row in
// ErrorMap.
void FailWithCodeMsg(std::int64_t code, std::string_view message, http::Context& c) {
    Result(false, code, message, emptyObject(), c);
}

void FailWithCode(std::int64_t code, http::Context& c) { Result(false, code, GetErrorMsg(code), emptyObject(), c); }

void FailWithError(std::int64_t code, const utils::Error& err, http::Context& c) {
    Result(false, code, GetErrorMsg(code) + " " + err.text(), emptyObject(), c);
}

void FailPermissions(http::Context& c) { writeEnvelope(401, false, 401, "Unauthorized", false, c); }

void JSON(int httpStatus, const boost::json::value& body, http::Context& c) {
    c.res.text(httpStatus, kJsonType, utils::json::serialize(body));
}

}  // namespace response
