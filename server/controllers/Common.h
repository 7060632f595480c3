#pragma once
// Functions every handler shares: bind the body, turn a service error into the answer, read a
// typed path parameter, decode a Base64 file name from a path segment.
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "http/Context.h"
#include "utils/Error.h"
#include "utils/json/Bind.h"

namespace controllers {

// Answers code 5: with the failure's text after the code text when system.Env is "debug",
// the bare code text otherwise.
void answerParameterError(http::Context& c, const utils::Error& failure);

// Binds the request body into `structHandle` (rules in utils/json/Bind.h). On failure the code 5
// answer is written and the failure returned; the handler must return at once.
template <class T>
utils::Error ParameterHandleShouldBindJSON(http::Context& c, T& structHandle) {
    utils::Error err = utils::json::bind(c.req.body, structHandle);
    if (err) answerParameterError(c, err);
    return err;
}

// Gives back `err`. Absent: writes nothing. Coded: answers its code and text, logs nothing.
// Otherwise logs "Error:%v; Api:%s; at %s:%d" (the caller's file and line) and answers code 1 with
// the error's text. Usage: `if (controllers::ResError(c, err)) return;`
utils::Error ResError(http::Context& c, const utils::Error& err,
                      std::source_location caller = std::source_location::current());

// Reads the path parameter `perName` into `recipient` (getUrlParameter rules). On failure the
// code 5 answer is written (as for a binding failure) and the failure returned; `recipient` keeps
// its value.
utils::Error GetUrlParameter_Param(http::Context& c, std::string_view perName, bool& recipient);
utils::Error GetUrlParameter_Param(http::Context& c, std::string_view perName, std::int64_t& recipient);
utils::Error GetUrlParameter_Param(http::Context& c, std::string_view perName, double& recipient);

// The conversion alone. Empty text fails with "parameter is empty" (recipient unchanged); text
// that does not convert gives false / 0 / 0.0 without failure.
utils::Error getUrlParameter(std::string_view par, bool& recipient);
utils::Error getUrlParameter(std::string_view par, std::int64_t& recipient);
utils::Error getUrlParameter(std::string_view par, std::uint64_t& recipient);
utils::Error getUrlParameter(std::string_view par, double& recipient);
utils::Error getUrlParameter(std::string_view par, std::string& recipient);

// Standard Base64 (with padding), then query unescaping ("%XX" -> byte, "+" -> blank).
// Failures: "illegal base64 data at input byte N", "invalid URL escape \"%X\"".
utils::Result<std::string> UrlDecode(std::string_view base64Str);

}  // namespace controllers
