/*
 * Turns a parsed subtitle into WebVTT text in one pass over its styles, regions and cues. Cue
 * lines are written as markup and not escaped here, so whoever fills them must have run plain text
 * through the escaping function first.
 */
#include "processors/subtitles/SubtitleDocument.h"

#include <cstdio>

namespace processors::subtitle {

std::string VttTime(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char buf[40];
    // Hours are not wrapped and may exceed two digits: 3723004 gives "01:02:03.004", 360000000
    // gives "100:00:00.000".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
}

std::string EscapeCueText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(ch);
        }
    }
    return out;
}

std::string WriteWebVtt(const Document& doc) {
    std::string out = "WEBVTT\n";
    for (const auto& s : doc.styles) out += "\nSTYLE\n" + s + "\n";
    for (const auto& r : doc.regions) out += "\nREGION\n" + r + "\n";
    for (const auto& cue : doc.cues) {
        out += "\n";
        if (!cue.identifier.empty()) out += cue.identifier + "\n";
        out += VttTime(cue.startMs) + " --> " + VttTime(cue.endMs);
        if (!cue.settings.empty()) out += " " + cue.settings;
        out += "\n";
        // A blank line would end the cue early; "-->" inside text would start a new one.
        for (const auto& line : cue.lines) {
            if (line.empty()) continue;
            std::string safe = line;
            // The replacement holds no ">", so each round removes one arrow and the loop ends.
            for (std::size_t p; (p = safe.find("-->")) != std::string::npos;) safe.replace(p, 3, "--&gt;");
            out += safe + "\n";
        }
    }
    return out;
}

}  // namespace processors::subtitle
