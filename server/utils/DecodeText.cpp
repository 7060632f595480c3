#include "utils/DecodeText.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "utils/Utf8.h"

namespace utils {

namespace {

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Converts through iconv; bytes the charset cannot decode become U+FFFD, one per byte.
// Nothing when iconv does not know the charset.
std::optional<std::string> convert(std::string_view bytes, const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char buffer[16384];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, dst);
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end: replace one byte, go on.
        out.append(kReplacement);
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string guessCharset(std::string_view bytes) {
    uchardet_t ud = uchardet_new();
    std::string name;
    if (uchardet_handle_data(ud, bytes.data(), bytes.size()) == 0) {
        uchardet_data_end(ud);
        if (const char* n = uchardet_get_charset(ud)) name = n;
    }
    uchardet_delete(ud);
    return name;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// iconv's decoding of the whole input, or nothing when any byte does not decode.
std::optional<std::string> convertStrict(std::string_view bytes, const std::string& charset) {
    auto text = convert(bytes, charset);
    if (!text || text->find(kReplacement) != std::string::npos) return std::nullopt;
    return text;
}

// UTF-16 without a byte-order mark: text that is mostly ASCII (as every subtitle's numbers and
// times are) has a NUL in one half of its byte pairs and almost none in the other.
std::optional<DecodedText> utf16WithoutMark(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.size() % 2 != 0) return std::nullopt;
    std::size_t evenNul = 0, oddNul = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        evenNul += bytes[i] == '\0';
        oddNul += bytes[i + 1] == '\0';
    }
    const std::size_t pairs = bytes.size() / 2;
    const char* charset = nullptr;
    if (oddNul * 2 >= pairs && evenNul * 20 < pairs) charset = "UTF-16LE";
    else if (evenNul * 2 >= pairs && oddNul * 20 < pairs) charset = "UTF-16BE";
    if (!charset) return std::nullopt;
    auto text = convertStrict(bytes, charset);
    if (!text) return std::nullopt;
    return DecodedText{std::move(*text), charset};
}

bool isChineseCodePoint(char32_t cp) {
    return (cp >= 0x4E00 && cp <= 0x9FFF) ||  // unified ideographs
           (cp >= 0x3400 && cp <= 0x4DBF) ||  // extension A
           (cp >= 0x3000 && cp <= 0x303F) ||  // CJK punctuation
           (cp >= 0xFF00 && cp <= 0xFFEF) ||  // full-width forms
           cp == 0x2026 || cp == 0x2014 || (cp >= 0x2018 && cp <= 0x201D) || cp == 0x00B7;
}

bool isAsciiLetter(char32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'); }

// Text that reads as Chinese: at least one ideograph, every non-ASCII character Chinese, and
// none of them inside a Latin word (accented western letters decoded as a double-byte charset
// give single ideographs between ASCII letters, as "cr\xE9meux" does).
bool readsAsChinese(std::string_view text) {
    std::vector<char32_t> cps;
    for (std::size_t pos = 0; pos < text.size();) cps.push_back(utf8::next(text, pos));
    bool ideograph = false;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] < 0x80) continue;
        if (!isChineseCodePoint(cps[i])) return false;
        if (i > 0 && i + 1 < cps.size() && isAsciiLetter(cps[i - 1]) && isAsciiLetter(cps[i + 1])) return false;
        ideograph = ideograph || (cps[i] >= 0x3400 && cps[i] <= 0x9FFF);
    }
    return ideograph;
}

// uchardet says nothing, or only a western single-byte charset, of a few bytes of Chinese.
bool unsureGuess(const std::string& guess) {
    return guess.empty() || guess == "ASCII" || guess == "WINDOWS-1252" || startsWith(guess, "ISO-8859-");
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
    // 0x80..0x9F; undefined positions keep their C1 code point.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char b : bytes) appendUtf8(out, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
    return out;
}

DecodedText DecodeToUtf8(std::string_view bytes, CharsetHint hint) {
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        if (utf8::valid(bytes)) return {std::string(bytes), "UTF-8"};
        return {*convert(bytes, "UTF-8"), "UTF-8"};
    }
    using namespace std::string_view_literals;
    for (auto [mark, charset] : {std::pair{"\xFF\xFE\0\0"sv, "UTF-32LE"}, std::pair{"\0\0\xFE\xFF"sv, "UTF-32BE"},
                                 std::pair{"\xFF\xFE"sv, "UTF-16LE"}, std::pair{"\xFE\xFF"sv, "UTF-16BE"}}) {
        if (startsWith(bytes, mark)) return {convert(bytes.substr(mark.size()), charset).value_or(""), charset};
    }
    if (auto text = utf16WithoutMark(bytes)) return std::move(*text);
    if (utf8::valid(bytes)) return {std::string(bytes), "UTF-8"};
    std::string guess = guessCharset(bytes);
    if (hint == CharsetHint::Chinese && unsureGuess(guess)) {
        for (const char* charset : {"GB18030", "BIG5"}) {
            auto text = convertStrict(bytes, charset);
            if (text && readsAsChinese(*text)) return {std::move(*text), charset};
        }
    }
    // uchardet reports pure windows-1252/ASCII text as such; both end in the fallback below.
    if (!guess.empty() && guess != "ASCII" && guess != "UTF-8") {
        if (auto text = convert(bytes, guess)) return {std::move(*text), guess};
    }
    return {Windows1252ToUtf8(bytes), "WINDOWS-1252"};
}

}  // namespace utils
