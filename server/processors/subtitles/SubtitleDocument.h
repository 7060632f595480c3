#pragma once
// A subtitle as the readers give it and the WebVTT writer takes it: timed cues of text lines,
// plus the style sheets and regions of a WebVTT source, which go out again unchanged.
#include <cstdint>
#include <string>
#include <vector>

namespace processors::subtitle {

struct Cue {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    // Lines of WebVTT cue text: plain text already escaped ("&amp;", "&lt;"), and the tags
    // <b>, <i>, <u>, <c.x>, <v x>, <ruby>, <rt>, <lang x> and time stamps where the source had them.
    std::vector<std::string> lines;
    std::string identifier;  // optional cue identifier line
    std::string settings;    // WebVTT cue settings after the end time, e.g. "line:0 align:start"
};

struct Document {
    std::vector<std::string> styles;   // bodies of STYLE blocks
    std::vector<std::string> regions;  // bodies of REGION blocks
    std::vector<Cue> cues;
};

// The WebVTT document: "WEBVTT", the style and region blocks, then one cue per item.
std::string WriteWebVtt(const Document& doc);

// "HH:MM:SS.mmm"
std::string VttTime(std::int64_t ms);

// Escapes "&", "<" and ">" for cue text.
std::string EscapeCueText(std::string_view text);

}  // namespace processors::subtitle
