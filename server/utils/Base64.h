#pragma once
// Base64 in its two alphabets: the standard one with padding (data URLs, encoded path segments)
// and the URL-safe one without padding (tokens, password hashes, lock tokens).
#include <optional>
#include <string>
#include <string_view>

#include "utils/Error.h"

namespace utils {

// Standard alphabet, padded with "=".
std::string Base64Encode(std::string_view bytes);
// Standard alphabet with the padding required; line breaks ("\r", "\n") anywhere are skipped and
// unused low bits of the last symbol are ignored. A failure names the offset of the first
// offending input byte: "illegal base64 data at input byte N".
Result<std::string> Base64Decode(std::string_view text);

// URL-safe alphabet ("-" and "_"), no padding (RFC 4648 section 5, as tokens use it).
std::string Base64UrlEncode(std::string_view bytes);
// Refuses padding, characters outside the alphabet and non-zero leftover bits, so every text
// has at most one decoding.
std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace utils
