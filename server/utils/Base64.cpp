/*
 * Turns bytes into base64 text and back for both alphabets. Each alphabet becomes a constant table
 * that maps a value to its symbol and a byte to its value, so one encoder serves both. The encoder
 * and the URL-safe decoder stream bits through an accumulator, while the standard decoder works in
 * groups of four symbols, which lets it skip line breaks, check the padding and report an offset.
 */
#include "utils/Base64.h"

#include <array>
#include <cstdint>

namespace utils {

namespace {

// The 64 symbols of an alphabet and the value of every byte under it (-1: not a symbol).
struct Alphabet {
    std::string_view symbols;
    std::array<std::int8_t, 256> values{};
};

constexpr Alphabet makeAlphabet(std::string_view symbols) {
    Alphabet a{symbols};
    a.values.fill(-1);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        // char may be signed; the cast keeps the index within 0 to 255.
        a.values[static_cast<unsigned char>(symbols[i])] = static_cast<std::int8_t>(i);
    }
    return a;
}

constexpr Alphabet kStandard = makeAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr Alphabet kUrlSafe = makeAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

int valueOf(const Alphabet& a, char c) { return a.values[static_cast<unsigned char>(c)]; }

std::string encode(std::string_view bytes, const Alphabet& a, bool padded) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char ch : bytes) {
        // Old bits may fall off the top of acc, since at most the low 12 are still needed.
        acc = (acc << 8) | ch;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(a.symbols[(acc >> bits) & 0x3F]);
        }
    }
    // One leftover byte leaves 2 bits, two leave 4, and zeros fill up the symbol: "M" (0x4D) gives
    // T, then 01 becomes 010000, which is Q, and padding makes it "TQ==".
    if (bits > 0) out.push_back(a.symbols[(acc << (6 - bits)) & 0x3F]);
    if (padded) {
        while (out.size() % 4 != 0) out.push_back('=');
    }
    return out;
}

Error illegalAt(std::size_t offset) {
    return Error::plain("illegal base64 data at input byte " + std::to_string(offset));
}

bool isNewline(char c) { return c == '\n' || c == '\r'; }

}  // namespace

std::string Base64Encode(std::string_view bytes) { return encode(bytes, kStandard, true); }

std::string Base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrlSafe, false); }

// Reads quanta of four symbols; a quantum cut short by "=" must be the last thing in the text.
Result<std::string> Base64Decode(std::string_view src) {
    std::string out;
    out.reserve(src.size() / 4 * 3);
    std::size_t si = 0;
    while (true) {
        int quantum[4] = {};
        std::size_t got = 0;
        bool finished = false;
        for (std::size_t j = 0; j < 4; ++j) {
            if (si == src.size()) {
                if (j == 0) return out;
                // The text ended inside a group: "TWFuTQ" fails at 6 - 2 = 4, where the cut group
                // starts.
                return illegalAt(si - j);
            }
            const char in = src[si++];
            if (const int v = valueOf(kStandard, in); v >= 0) {
                quantum[j] = v;
                got = j + 1;
                continue;
            }
            if (isNewline(in)) {
                // Undoes the loop's step, so a line break takes no place in the group; at j = 0
                // the unsigned wrap is reversed by ++j.
                --j;
                continue;
            }
            if (in != '=' || j < 2) return illegalAt(si - 1);
            if (j == 2) {  // "==" expected; the first "=" is read
                while (si < src.size() && isNewline(src[si])) ++si;
                if (si == src.size()) return illegalAt(src.size());
                if (src[si] != '=') return illegalAt(si - 1);
                ++si;
            }
            while (si < src.size() && isNewline(src[si])) ++si;
            if (si < src.size()) return illegalAt(si);  // text after the padding
            finished = true;
            break;
        }
        // Places not read stay 0. "TWFu" is 19, 22, 5, 46, which joins to 0x4D616E, "Man"; with
        // got at 2 only the first byte is written.
        const std::uint32_t bits = (quantum[0] << 18) | (quantum[1] << 12) | (quantum[2] << 6) | quantum[3];
        out.push_back(static_cast<char>(bits >> 16));
        if (got >= 3) out.push_back(static_cast<char>(bits >> 8));
        if (got == 4) out.push_back(static_cast<char>(bits));
        if (finished) return out;
    }
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    // A lone last symbol carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        const int v = valueOf(kUrlSafe, ch);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;  // leftover bits must be zero
    return out;
}

}  // namespace utils
