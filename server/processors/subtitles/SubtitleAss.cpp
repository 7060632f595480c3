// SubStation Alpha (.ssa) and Advanced SubStation Alpha (.ass): the Dialogue lines of the
// [Events] section, read through its Format line; override tags {\i1} {\b1} {\u1} become
// WebVTT tags, \N a line break, \h a no-break space; other override blocks are dropped. A
// negative time is the start of the video.
#include <algorithm>
#include <cctype>

#include "processors/subtitles/SubtitleReaders.h"

namespace processors::subtitle {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> splitFields(std::string_view s, std::size_t count) {
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        auto p = s.find(',');
        if (p == std::string_view::npos) break;
        out.emplace_back(Trim(s.substr(0, p)));
        s.remove_prefix(p + 1);
    }
    out.emplace_back(out.size() + 1 < count ? Trim(s) : s);  // the text keeps its commas and blanks
    return out;
}

// Applies the tags of one override block, e.g. "\i1\b0\pos(10,20)", to the open-tag state.
void applyOverrides(std::string_view block, std::string& out, std::string& open) {
    for (std::size_t p = block.find('\\'); p != std::string_view::npos; p = block.find('\\', p + 1)) {
        std::string_view tag = block.substr(p + 1);
        if (tag.empty()) break;
        const char name = static_cast<char>(std::tolower(static_cast<unsigned char>(tag[0])));
        if (name != 'i' && name != 'b' && name != 'u') continue;
        std::string_view arg = tag.substr(1);
        arg = arg.substr(0, arg.find_first_not_of("0123456789"));
        if (tag.size() > 1 && arg.empty() && tag[1] != '\\') continue;  // another tag: \iclip, \blur, \bord
        const bool on = !arg.empty() && arg != "0";
        const bool isOpen = open.find(name) != std::string::npos;
        if (on && !isOpen) {
            out += std::string("<") + name + ">";
            open.push_back(name);
        } else if (!on && isOpen) {
            // Close the tags opened after it too, then reopen them: tags must nest.
            std::string after = open.substr(open.find(name) + 1);
            for (auto it = open.rbegin(); *it != name; ++it) out += std::string("</") + *it + ">";
            out += std::string("</") + name + ">";
            open.erase(open.find(name));
            for (char t : after) out += std::string("<") + t + ">";
            open += after;
        }
    }
}

// An event time. Tools that shift a file write the times that fall before its start as negative
// clocks ("-1:59:54.93"); such a time is the start of the video. An event wholly before it ends
// where it starts and is dropped with the other cues of no length.
std::optional<std::int64_t> eventTime(std::string_view text) {
    text = Trim(text);
    if (text.empty() || text.front() != '-') return ParseClock(text);
    if (!ParseClock(text.substr(1))) return std::nullopt;
    return 0;
}

std::string assTextToCue(std::string_view text) {
    std::string out, open;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            auto close = text.find('}', i);
            if (close != std::string_view::npos) {
                applyOverrides(text.substr(i + 1, close - i - 1), out, open);
                i = close;
                continue;
            }
        }
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char n = text[i + 1];
            if (n == 'N') { out += "\n"; ++i; continue; }
            if (n == 'n') { out += " "; ++i; continue; }
            if (n == 'h') { out += "\xC2\xA0"; ++i; continue; }
        }
        out += EscapeCueText(text.substr(i, 1));
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) out += std::string("</") + *it + ">";
    return out;
}

}  // namespace

utils::Result<Document> ReadAss(std::string_view text) {
    Document doc;
    std::string section;
    std::vector<std::string> format;
    bool sawSection = false;
    const auto lines = SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = Trim(lines[n]);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lower(line);
            sawSection = true;
            continue;
        }
        if (section != "[events]") continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key = lower(Trim(line.substr(0, colon)));
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
        if (key == "format") {
            format.clear();
            for (auto& f : splitFields(value, 64)) format.push_back(lower(Trim(f)));
            continue;
        }
        if (key != "dialogue") continue;
        if (format.empty()) format = {"layer", "start", "end", "style", "name", "marginl", "marginr", "marginv", "effect", "text"};
        const auto fields = splitFields(value, format.size());
        auto field = [&](std::string_view name) -> std::string_view {
            auto it = std::find(format.begin(), format.end(), name);
            auto idx = static_cast<std::size_t>(it - format.begin());
            return it == format.end() || idx >= fields.size() ? std::string_view{} : fields[idx];
        };
        auto s = eventTime(field("start"));
        auto e = eventTime(field("end"));
        if (!s || !e) return utils::Error::plain("ass: invalid time at line " + std::to_string(n + 1));
        Cue cue;
        cue.startMs = *s;
        cue.endMs = *e;
        const std::string cueText = assTextToCue(field("text"));
        for (auto l : SplitLines(cueText)) cue.lines.emplace_back(l);
        doc.cues.push_back(std::move(cue));
    }
    if (!sawSection) return utils::Error::plain("ass: no section found");
    std::stable_sort(doc.cues.begin(), doc.cues.end(), [](const Cue& a, const Cue& b) { return a.startMs < b.startMs; });
    return doc;
}

}  // namespace processors::subtitle
