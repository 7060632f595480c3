/*
 * Builds a quoted, one-line form of a text by walking it one code point at a time and copying
 * whatever needs no escape unchanged.
 */
#include "support/CaseName.h"

#include <cstdio>

#include "utils/Utf8.h"

namespace testsupport {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    char escape[12];
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = utils::utf8::next(text, pos);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == utils::utf8::kInvalid || c < 0x20 || c == 0x7F) {
            // Writes the raw byte, not the code point, since an invalid sequence has none: a stray
            // FF becomes \xFF.
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[start]));
            out += escape;
        } else if ((c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out + "\"";
}

}  // namespace testsupport
