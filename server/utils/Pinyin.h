#pragma once
// Search keywords for Chinese titles and names: the pinyin initials of their Han characters.
#include <string>
#include <string_view>

namespace utils {

// For each character of the UTF-8 text `s` that the pinyin table knows (Han characters), the
// first letter of its first listed Mandarin reading, lower case; all other characters add
// nothing ("电影2 Movie" → "dy", "重庆" → "zq"). Invalid UTF-8 bytes are skipped.
std::string PinyinInitials(std::string_view s);

// The initial of one code point, or 0 when the table does not know it.
char PinyinInitial(char32_t codePoint);

}  // namespace utils
