#pragma once
// The JSON text of every answer: compact, object members in insertion order. Inside strings
// <, > and & are written as \u003c, \u003e, \u0026, U+2028/U+2029 as \u2028/\u2029, and bytes
// that are not valid UTF-8 as \ufffd, so the output is always valid JSON that is safe to embed
// in HTML.
#include <string>

#include <boost/json/value.hpp>

namespace utils::json {

std::string serialize(const boost::json::value& v);
// Appends the text of `v` to `out`.
void serializeTo(std::string& out, const boost::json::value& v);

}  // namespace utils::json
