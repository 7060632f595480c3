#pragma once
// Text files of unknown charset (subtitles written on many systems) to UTF-8.
#include <string>
#include <string_view>

namespace utils {

struct DecodedText {
    std::string text;     // UTF-8, without a byte-order mark
    std::string charset;  // what decided: "UTF-8", "UTF-16LE", "GB18030", "WINDOWS-1252", ...
};

// Which legacy charsets a short text most likely comes in, when the detector cannot tell.
enum class CharsetHint {
    Western,  // windows-1252
    Chinese,  // GB18030, then Big5, then windows-1252
};

// Decides in this order: a byte-order mark (UTF-8, UTF-32 LE/BE, UTF-16 LE/BE: UTF-32LE's mark
// begins with UTF-16LE's, so it is tested first); UTF-16 without a mark (mostly ASCII text whose
// every other byte is NUL); bytes that are valid UTF-8 (taken unchanged); uchardet's guess
// converted through iconv (a byte the charset cannot map becomes U+FFFD). When uchardet has no
// guess or only a western single-byte one, which is all it says of a few bytes, the Chinese hint
// first tries GB18030 and Big5, each taken only when every byte decodes and the text reads as
// Chinese. windows-1252, which maps every byte, is the last resort. Never fails.
DecodedText DecodeToUtf8(std::string_view bytes, CharsetHint hint = CharsetHint::Western);

// Windows-1252 to UTF-8; the five bytes the code page leaves undefined map to U+0081 etc.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace utils
