// WebVTT: the "WEBVTT" header, then blocks separated by blank lines: STYLE, REGION, NOTE or cues
// (optional identifier, timing line with settings, cue text kept as it is).
#include "processors/subtitles/SubtitleReaders.h"

namespace processors::subtitle {

namespace {

// Joins the lines of the half-open range [from, to). Testing `out` instead of the index works
// because callers pass lines of one block, none of them blank; from == to gives an empty string.
std::string joinLines(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (!out.empty()) out += "\n";
        out += lines[i];
    }
    return out;
}

// Matches a whole word only: "NOTE" and "NOTE x" match, while "NOTES" does not and is read as a
// cue identifier. A line shorter than the word fails the first comparison, so the index after it
// stays in range.
bool startsWord(std::string_view line, std::string_view word) {
    return line.substr(0, word.size()) == word &&
           (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

}  // namespace

utils::Result<Document> ReadVtt(std::string_view text) {
    const auto lines = SplitLines(text);
    if (lines.empty() || !startsWord(lines[0], "WEBVTT")) return utils::Error::plain("vtt: missing WEBVTT header");
    Document doc;
    std::size_t i = 1;
    while (i < lines.size() && !Trim(lines[i]).empty()) ++i;  // header text
    while (i < lines.size()) {
        if (Trim(lines[i]).empty()) {
            ++i;
            continue;
        }
        // The block is [i, end) and holds at least one line, so setting i to end below always
        // advances, also past a skipped NOTE.
        std::size_t end = i;
        while (end < lines.size() && !Trim(lines[end]).empty()) ++end;
        if (startsWord(lines[i], "STYLE")) {
            doc.styles.push_back(joinLines(lines, i + 1, end));
        } else if (startsWord(lines[i], "REGION")) {
            doc.regions.push_back(joinLines(lines, i + 1, end));
        } else if (!startsWord(lines[i], "NOTE")) {
            Cue cue;
            std::size_t t = i;
            // A first line without an arrow is the identifier, and t moves on to the timing line.
            // If the block had just that line, t now equals end and the check below rejects the
            // whole file.
            if (lines[t].find("-->") == std::string_view::npos) cue.identifier = std::string(lines[t++]);
            if (t == end || lines[t].find("-->") == std::string_view::npos)
                return utils::Error::plain("vtt: cue without timing at line " + std::to_string(t + 1));
            // For "00:00:01.000 --> 00:00:04.000 align:start" the arrow is at 13, rest begins at
            // the end time, blank is 12 and the settings become "align:start". Without settings,
            // blank is npos and the whole of rest is the end time.
            const auto arrow = lines[t].find("-->");
            std::string_view rest = Trim(lines[t].substr(arrow + 3));
            const auto blank = rest.find_first_of(" \t");
            auto s = ParseClock(lines[t].substr(0, arrow));
            auto e = ParseClock(rest.substr(0, blank));
            if (!s || !e) return utils::Error::plain("vtt: invalid timing at line " + std::to_string(t + 1));
            cue.startMs = *s;
            cue.endMs = *e;
            if (blank != std::string_view::npos) cue.settings = std::string(Trim(rest.substr(blank)));
            // Steps over the timing line first; a cue with nothing below it is kept with no lines.
            for (++t; t < end; ++t) cue.lines.emplace_back(lines[t]);
            doc.cues.push_back(std::move(cue));
        }
        i = end;
    }
    return doc;
}

}  // namespace processors::subtitle
