/*
 * Converts between bytes and unpadded URL-safe base64 by streaming bits through an accumulator: 8
 * in and 6 out when encoding, the reverse when decoding. The decoder gives nothing at all rather
 * than a partial result when the text is malformed.
 */
#include "utils/Base64Url.h"

#include <cstdint>

namespace utils {

namespace {
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::string Base64UrlEncode(std::string_view bytes) {
    std::string out;
    // The exact length, rounded up: 1 byte gives 2 symbols, 2 give 3, 3 give 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char ch : bytes) {
        acc = (acc << 8) | ch;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 0x3F]);
        }
    }
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 0x3F]);
    return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        auto pos = kAlphabet.find(ch);
        if (pos == std::string_view::npos) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // "TQ" leaves 0000 and passes; "TR" leaves 0001 and is refused, though its first 8 bits are
    // the same.
    if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;  // leftover bits must be zero
    return out;
}

}  // namespace utils
