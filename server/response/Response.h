#pragma once
// The answer envelope {status, statusCode, msg, data} and the functions that write it. Every
// function writes exactly one answer on the context; a handler calls one of them once.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/json/value.hpp>

#include "http/Context.h"
#include "utils/Error.h"
#include "utils/json/ToJson.h"

namespace response {

inline constexpr std::int64_t Success = 0;
inline constexpr std::int64_t Error = 1;

// General failure texts: code -> {"ZH": text, "EN": text}. Read-only.
extern const std::map<std::int64_t, std::map<std::string, std::string, std::less<>>> ErrorMap;

// "EN" when system.responseMsgLanguage is exactly "en", otherwise "ZH".
std::string getLanguage();
// The code's text in the current language; a code without an entry gives code 1's text.
std::string GetErrorMsg(std::int64_t code);

// The envelope with HTTP 200, compact JSON, "application/json; charset=utf-8".
void Result(bool status, std::int64_t statusCode, std::string_view msg, boost::json::value data, http::Context& c);
void Ok(boost::json::value data, std::string_view msg, http::Context& c);
void OkWithData(boost::json::value data, http::Context& c);
void Fail(boost::json::value data, std::string_view msg, http::Context& c);
void FailWithMessage(std::string_view msg, http::Context& c);
void FailWithCodeMsg(std::int64_t code, std::string_view message, http::Context& c);
void FailWithCode(std::int64_t code, http::Context& c);
// msg: GetErrorMsg(code), one blank, the error's text.
void FailWithError(std::int64_t code, const utils::Error& err, http::Context& c);
// HTTP 401 {"status":false,"statusCode":401,"msg":"Unauthorized","data":false}; does not abort
// the handler chain (the caller does).
void FailPermissions(http::Context& c);

// Bare JSON with a status, e.g. JSON(404, {{"error", "404 Not Found"}}, c).
void JSON(int httpStatus, const boost::json::value& body, http::Context& c);

// The JSON of a payload. A list that is absent (an empty std::optional<std::vector>) is sent as
// []; an empty list is [] anyway; a list behind a pointer is not examined (a null pointer is null).
template <class T>
boost::json::value dataToJson(const T& data) {
    if constexpr (utils::json::detail::IsOptional<T>::value) {
        if constexpr (utils::json::detail::IsVector<typename T::value_type>::value) {
            if (!data) return boost::json::array();
        }
    }
    return utils::json::toJson(data);
}

template <class T>
concept NotJsonValue = !std::is_convertible_v<const T&, boost::json::value>;

// Overloads for records, lists and other C++ payloads (converted with dataToJson).
template <NotJsonValue T>
void Result(bool status, std::int64_t statusCode, std::string_view msg, const T& data, http::Context& c) {
    Result(status, statusCode, msg, dataToJson(data), c);
}
template <NotJsonValue T>
void Ok(const T& data, std::string_view msg, http::Context& c) {
    Ok(dataToJson(data), msg, c);
}
template <NotJsonValue T>
void OkWithData(const T& data, http::Context& c) {
    OkWithData(dataToJson(data), c);
}
template <NotJsonValue T>
void Fail(const T& data, std::string_view msg, http::Context& c) {
    Fail(dataToJson(data), msg, c);
}

}  // namespace response
