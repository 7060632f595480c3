#pragma once
// Text files of unknown charset (subtitles written on many systems) to UTF-8.
#include <string>
#include <string_view>

namespace utils {

struct DecodedText {
    std::string text;     // UTF-8, without a byte-order mark
    std::string charset;  // what decided: "UTF-8", "UTF-16LE", "GB18030", "WINDOWS-1252", ...
};

// Decides in this order: a byte-order mark (UTF-8, UTF-16 LE/BE); bytes that are valid UTF-8
// (taken unchanged); uchardet's guess converted through iconv (a byte the charset cannot map
// becomes U+FFFD); windows-1252, which maps every byte, as the last resort. Never fails.
DecodedText DecodeToUtf8(std::string_view bytes);

// Windows-1252 to UTF-8; the five bytes the code page leaves undefined map to U+0081 etc.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace utils
