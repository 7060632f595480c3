/*
 * Lowers a string one code point at a time. ASCII bytes are handled directly in lowerCase;
 * anything else is decoded, looked up in the sorted mapping table by lowerOf and encoded again by
 * appendUtf8.
 */
#include "api/serverFileManagement/LowerCase.h"

#include <algorithm>

#include "utils/Utf8.h"

namespace serverFileManagement {
namespace {

char32_t lowerOf(char32_t c) {
    using lowercase::kMappingCount;
    using lowercase::kMappings;
    const auto* end = kMappings + kMappingCount;
    // The search relies on the table's ascending order and gives the first entry not below `c`, so
    // equality still has to be checked; a code point without an entry stays as it is.
    const auto* it = std::lower_bound(kMappings, end, c, [](const lowercase::Mapping& m, char32_t v) { return m.from < v; });
    return it != end && it->from == c ? it->to : c;
}

// The range picks the length: U+00E9 takes two bytes, 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string lowerCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const unsigned char byte = static_cast<unsigned char>(s[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
            ++pos;
            continue;
        }
        // Remembers where decoding began, so an invalid sequence can be copied byte for byte.
        const std::size_t start = pos;
        const char32_t c = utils::utf8::next(s, pos);
        if (c == utils::utf8::kInvalid) out.append(s.substr(start, pos - start));
        else appendUtf8(out, lowerOf(c));
    }
    return out;
}

}  // namespace serverFileManagement
