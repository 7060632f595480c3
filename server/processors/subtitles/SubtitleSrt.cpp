// SubRip: blocks of an optional number, a time line "start --> end" and text lines, separated
// by blank lines.
#include "processors/subtitles/SubtitleReaders.h"

namespace processors::subtitle {

namespace {

bool isTimeLine(std::string_view line) { return line.find("-->") != std::string_view::npos; }

// "00:00:01,000 --> 00:00:02,500 X1:..." (coordinates after the end time are ignored).
bool parseTimes(std::string_view line, Cue& cue) {
    const auto arrow = line.find("-->");
    std::string_view end = Trim(line.substr(arrow + 3));
    end = end.substr(0, end.find_first_of(" \t"));
    auto s = ParseClock(line.substr(0, arrow));
    auto e = ParseClock(end);
    if (!s || !e) return false;
    cue.startMs = *s;
    cue.endMs = *e;
    return true;
}

}  // namespace

utils::Result<Document> ReadSrt(std::string_view text) {
    const auto lines = SplitLines(text);
    Document doc;
    for (std::size_t i = 0; i < lines.size();) {
        if (!isTimeLine(lines[i])) {  // a cue number, or stray text outside any cue
            ++i;
            continue;
        }
        Cue cue;
        if (!parseTimes(lines[i], cue))
            return utils::Error::plain("srt: invalid time line " + std::to_string(i + 1));
        for (++i; i < lines.size() && !Trim(lines[i]).empty(); ++i) cue.lines.push_back(SrtTextToCue(lines[i]));
        doc.cues.push_back(std::move(cue));
    }
    return doc;
}

}  // namespace processors::subtitle
