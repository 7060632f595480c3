// Pieces shared by the subtitle readers: lines, clock times, SubRip-style cue text, and the
// choice of reader by extension.
#include <cctype>
#include <charconv>

#include "processors/subtitles/SubtitleReaders.h"

namespace processors::subtitle {

// The views point into `text`, which must outlive them. Blank lines are kept, but a final
// terminator adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string_view Trim(std::string_view s) {
    const char* ws = " \t\f\v\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

namespace {

std::optional<std::int64_t> number(std::string_view digits) {
    // Refusing signs and more than 12 digits keeps ParseClock within 64 bits: even three parts of
    // 12 digits come to about 3.7e18 milliseconds.
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return v;
}

// `name` must be lower case, as only the tag's letters are folded. The character after it must be
// a blank or the end, so "FONT color=red" matches "font" and "fonts" does not.
bool tagIs(std::string_view tag, std::string_view name) {
    if (tag.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tag[i])) != name[i]) return false;
    return tag.size() == name.size() || tag[name.size()] == ' ' || tag[name.size()] == '\t';
}

}  // namespace

std::optional<std::int64_t> ParseClock(std::string_view text) {
    text = Trim(text);
    std::string_view frac;
    if (auto p = text.find_first_of(".,"); p != std::string_view::npos) {
        frac = text.substr(p + 1);
        text = text.substr(0, p);
    }
    std::int64_t total = 0;
    int parts = 0;
    while (!text.empty()) {
        auto p = text.find(':');
        auto v = number(text.substr(0, p));
        if (!v || ++parts > 3) return std::nullopt;
        // Each further part shifts the earlier ones up by 60: "1:02:03,5" runs 1, 62, 3723 and
        // ends as 3723500 ms.
        total = total * 60 + *v;
        text = p == std::string_view::npos ? std::string_view{} : text.substr(p + 1);
        // A trailing colon, as in "1:02:", would otherwise end the loop and pass as a complete
        // time.
        if (p != std::string_view::npos && text.empty()) return std::nullopt;
    }
    if (parts < 2) return std::nullopt;
    std::int64_t ms = total * 1000;
    if (!frac.empty()) {
        auto f = number(frac.substr(0, 3));
        // Only three fraction digits count, yet the whole tail must be numeric, so "5x" is
        // refused.
        if (!f || !number(frac)) return std::nullopt;
        // Short fractions are scaled to milliseconds: "5" becomes 500, "25" becomes 250 and "1239"
        // is cut to 123.
        for (std::size_t n = std::min<std::size_t>(frac.size(), 3); n < 3; ++n) *f *= 10;
        ms += *f;
    }
    return ms;
}

std::string SrtTextToCue(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Only a brace followed by a backslash opens an override block; other braces, and a block
        // that is never closed, stay as text.
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '\\') {
            auto close = text.find('}', i);
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
        }
        if (text[i] == '<') {
            auto close = text.find('>', i);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                const bool end = !tag.empty() && tag[0] == '/';
                // With the slash removed, the checks below handle opening and closing tags alike,
                // so "</font>" is dropped like "<font ...>".
                if (end) tag.remove_prefix(1);
                for (std::string_view keep : {"b", "i", "u"}) {
                    if (tag.size() == 1 && std::tolower(static_cast<unsigned char>(tag[0])) == keep[0]) {
                        out += end ? "</" : "<";
                        out += keep;
                        out += ">";
                        i = close + 1;
                        break;
                    }
                }
                // The break above leaves only the inner loop; `i` just past the tag shows that a
                // kept tag was written.
                if (i == close + 1) continue;
                if (tagIs(tag, "font")) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Unknown tags and a lone "<" end up here and are shown literally. Going byte by byte
        // leaves UTF-8 sequences intact, since only three ASCII characters are changed.
        out += EscapeCueText(text.substr(i, 1));
        ++i;
    }
    return out;
}

namespace {

utils::Result<Document> readAny(std::string_view extLower, std::string_view bytes, utils::CharsetHint hint) {
    // EBU STL is binary and must reach its reader before any charset decoding touches the bytes.
    if (extLower == ".stl") return ReadStl(bytes);
    using Reader = utils::Result<Document> (*)(std::string_view);
    Reader reader = nullptr;
    if (extLower == ".srt") reader = ReadSrt;
    else if (extLower == ".ass" || extLower == ".ssa") reader = ReadAss;
    else if (extLower == ".vtt") reader = ReadVtt;
    else if (extLower == ".ttml") reader = ReadTtml;
    if (!reader) return utils::Error::plain("no reader for subtitle extension " + std::string(extLower));
    return reader(utils::DecodeToUtf8(bytes, hint).text);
}

}  // namespace

utils::Result<Document> ReadByExtension(std::string_view extLower, std::string_view bytes, utils::CharsetHint hint) {
    auto doc = readAny(extLower, bytes, hint);
    // This runs after every reader, so an ASS event whose two negative times both became 0 is
    // removed here. A failed read is returned unchanged.
    if (doc) std::erase_if(doc->cues, [](const Cue& cue) { return cue.endMs <= cue.startMs; });
    return doc;
}

}  // namespace processors::subtitle
