#include "utils/DecodeText.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <memory>
#include <optional>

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

DecodedText DecodeToUtf8(std::string_view bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        if (utf8::valid(bytes)) return {std::string(bytes), "UTF-8"};
        return {*convert(bytes, "UTF-8"), "UTF-8"};
    }
    if (startsWith(bytes, "\xFF\xFE")) return {convert(bytes.substr(2), "UTF-16LE").value_or(""), "UTF-16LE"};
    if (startsWith(bytes, "\xFE\xFF")) return {convert(bytes.substr(2), "UTF-16BE").value_or(""), "UTF-16BE"};
    if (utf8::valid(bytes)) return {std::string(bytes), "UTF-8"};
    std::string guess = guessCharset(bytes);
    // uchardet reports pure windows-1252/ASCII text as such; both end in the fallback below.
    if (!guess.empty() && guess != "ASCII" && guess != "UTF-8") {
        if (auto text = convert(bytes, guess)) return {std::move(*text), guess};
    }
    return {Windows1252ToUtf8(bytes), "WINDOWS-1252"};
}

}  // namespace utils
