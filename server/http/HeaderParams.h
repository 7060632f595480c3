#pragma once
// Reading of header values of the form `value; key=token; key="quoted string"`
// (Content-Type, Content-Disposition).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct HeaderValue {
    std::string value;                          // the part before the first ";", lower case
    std::map<std::string, std::string> params;  // keys in lower case; values unquoted
};

// Parameters given in the extended form (`filename*=UTF-8''na%C3%AFve.txt`) are decoded and
// take the place of the plain form of the same name.
HeaderValue parseHeaderValue(std::string_view text);

// A byte in lower case if it is an ASCII capital letter (header names and tokens are ASCII;
// the C library's tolower is a call per byte).
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII comparison without regard to letter case (header names, tokens).
bool equalsIgnoreCase(std::string_view a, std::string_view b);

std::string_view trimBlanks(std::string_view s);  // without leading and trailing blanks and tabs

// The items of a list such as "a, b,c" split at `separator`, each trimmed; empty items are kept.
std::vector<std::string_view> splitList(std::string_view list, char separator);

}  // namespace http
