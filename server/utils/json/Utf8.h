#pragma once
// UTF-8 checking shared by the writers that must never pass on broken text.
#include <cstddef>
#include <string_view>

namespace utils::json {

// Length (2 to 4) of the valid UTF-8 sequence that starts at text[i] with a non-ASCII byte, or 0
// when it is not valid (bad lead byte, cut short, overlong, UTF-16 surrogate, above U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

}  // namespace utils::json
