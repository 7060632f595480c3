/*
 * Decodes UTF-8 one code point at a time, and checks a whole text by decoding it until the first
 * failure.
 */
#include "utils/Utf8.h"

namespace utils::utf8 {

char32_t next(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    // `min` is the smallest value that needs this length: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else { ++pos; return kInvalid; }
    if (pos + len > s.size()) { ++pos; return kInvalid; }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) { ++pos; return kInvalid; }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++pos; return kInvalid; }
    pos += len;
    return cp;
}

bool valid(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();)
        if (next(s, pos) == kInvalid) return false;
    return true;
}

}  // namespace utils::utf8
