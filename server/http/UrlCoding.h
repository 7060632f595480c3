#pragma once
// Percent-decoding of request targets, query strings and cookie values.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// Decodes "%XX" escapes; with `plusAsSpace` (query strings) "+" becomes a blank, otherwise it
// stays "+". Gives nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace);

// Splits a raw query string into decoded key/value pairs, in order. Pairs that hold a ";" or a
// malformed escape are skipped, as are empty pairs.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view rawQuery);

}  // namespace http
