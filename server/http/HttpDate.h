#pragma once
// HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT") for Date, Last-Modified and If-Modified-Since.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace http {

std::string formatHttpDate(std::time_t t);
// Accepts the preferred form and the two obsolete forms HTTP/1.1 still requires readers to know
// (RFC 850 "Sunday, 06-Nov-94 08:49:37 GMT" and asctime "Sun Nov  6 08:49:37 1994").
std::optional<std::time_t> parseHttpDate(std::string_view text);

}  // namespace http
