#pragma once
// Whole-text integer parsing.
#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace utils {

// The integer the whole of `text` writes in `base` (a leading "-" for signed types only, no "+",
// no blanks); nothing for any other text or a value out of T's range.
template <std::integral T>
std::optional<T> ParseInt(std::string_view text, int base = 10) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace utils
