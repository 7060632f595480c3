#pragma once
// The key=value line format of the levelled logger (internal to core/Log.cpp, exposed for tests).
#include <ctime>
#include <string>
#include <string_view>

namespace core::logline {

// A value as written in a line: plain when it consists only of ASCII letters, digits and
// "+-./@^_" (or is empty), otherwise double-quoted with backslash escapes.
void appendValue(std::string& out, std::string_view value);
// Local time in RFC 3339 with seconds and the UTC offset ("Z" for UTC).
std::string rfc3339(std::time_t t);
// "void core::LogErr(const utils::Error&, std::source_location)" -> "core::LogErr".
std::string_view functionName(std::string_view signature);
// time=... level=... msg=... func=... file=path:line
std::string format(std::time_t t, std::string_view level, std::string_view msg, std::string_view signature,
                   std::string_view file, int line);

}  // namespace core::logline
