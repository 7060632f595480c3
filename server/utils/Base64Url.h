#pragma once
// Base64url without padding (RFC 4648 section 5, as tokens use it).
#include <optional>
#include <string>
#include <string_view>

namespace utils {

std::string Base64UrlEncode(std::string_view bytes);
// Refuses padding, characters outside the alphabet and non-zero leftover bits, so every text
// has at most one decoding.
std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace utils
