#pragma once
// Minimal UTF-8 reading shared by the text utilities.
#include <cstddef>
#include <string_view>

namespace utils::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point at s[pos] and advances pos; an invalid or overlong sequence, a
// surrogate or a value above U+10FFFF gives kInvalid and advances by one byte.
char32_t next(std::string_view s, std::size_t& pos);

// True when `s` is well-formed UTF-8.
bool valid(std::string_view s);

}  // namespace utils::utf8
