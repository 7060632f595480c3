/*
 * Takes header values apart into a main value and its parameters, and offers the trimming,
 * splitting and comparing that other header code builds on. parseHeaderValue makes one pass over
 * the text, with plain and extended parameters gathered in separate maps and merged at the end.
 * Malformed input raises no error: what was read up to that point is returned. trimBlanks and
 * splitList return views into their argument, which must outlive them.
 */
#include "http/HeaderParams.h"

#include <algorithm>
#include <optional>

#include "http/UrlCoding.h"

namespace http {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isSpecial(char c) { return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos; }

std::string toLower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

// charset'language'percent-encoded-text; only UTF-8 and ASCII texts are taken.
std::optional<std::string> decodeExtendedValue(std::string_view v) {
    // In `UTF-8''na%C3%AFve.txt` the quotes are at 5 and 6: the charset is the text before the
    // first, the language between them is ignored, and the rest is decoded.
    std::size_t q1 = v.find('\'');
    if (q1 == std::string_view::npos) return std::nullopt;
    std::size_t q2 = v.find('\'', q1 + 1);
    if (q2 == std::string_view::npos) return std::nullopt;
    std::string charset = toLower(v.substr(0, q1));
    if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
    return percentDecode(v.substr(q2 + 1), false);
}

}  // namespace

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// "a,,b" gives "a", "" and "b"; an empty list gives one empty item, so the result is never empty.
std::vector<std::string_view> splitList(std::string_view list, char separator) {
    std::vector<std::string_view> items;
    for (;;) {
        std::size_t at = list.find(separator);
        items.push_back(trimBlanks(list.substr(0, at)));
        if (at == std::string_view::npos) return items;
        list.remove_prefix(at + 1);
    }
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, as std::equal reads as many bytes of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

HeaderValue parseHeaderValue(std::string_view text) {
    HeaderValue out;
    std::size_t semi = text.find(';');
    out.value = toLower(trimBlanks(text.substr(0, semi)));
    if (semi == std::string_view::npos) return out;

    std::map<std::string, std::string> extended;
    std::size_t i = semi + 1;
    while (i < text.size()) {
        while (i < text.size() && (isBlank(text[i]) || text[i] == ';')) ++i;
        std::size_t eq = text.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string key = toLower(trimBlanks(text.substr(i, eq - i)));
        i = eq + 1;
        while (i < text.size() && isBlank(text[i])) ++i;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            bool closed = false;
            // Inside quotes ";" and "=" are ordinary text, so `"a;b.txt"` stays one value.
            while (i < text.size()) {
                char c = text[i++];
                if (c == '"') { closed = true; break; }
                // A backslash escapes only a special character; before anything else it is
                // literal, as in the unescaped Windows paths some clients send.
                if (c == '\\' && i < text.size() && isSpecial(text[i])) c = text[i++];
                value.push_back(c);
            }
            // An unterminated quote drops this parameter and ends the parsing; earlier ones are
            // kept.
            if (!closed) break;
        } else {
            std::size_t end = text.find(';', i);
            value = std::string(trimBlanks(text.substr(i, end == std::string_view::npos ? end : end - i)));
            i = end == std::string_view::npos ? text.size() : end;
        }
        if (key.empty()) continue;
        if (key.back() == '*') {
            // Stored without the "*". A value that cannot be decoded is dropped, which leaves the
            // plain form in force.
            if (auto decoded = decodeExtendedValue(value))
                extended[key.substr(0, key.size() - 1)] = std::move(*decoded);
        } else {
            // emplace keeps the first of repeated plain parameters.
            out.params.emplace(std::move(key), std::move(value));
        }
    }
    // Merged last, so the extended form wins whichever came first in the header.
    for (auto& [k, v] : extended) out.params[k] = std::move(v);
    return out;
}

}  // namespace http
