// EBU STL (EBU Tech 3264): a 1024-byte General Subtitle Information block, then 128-byte Text
// and Timing Information blocks. Times are frames at the rate of the disk format code
// ("STL25.01", "STL30.01"), counted from the programme start time code of the header. Text is
// in the character code table of the header (ISO 6937 Latin by default).
#include <iconv.h>

#include "processors/subtitles/SubtitleReaders.h"
#include "utils/DecodeText.h"

namespace processors::subtitle {

namespace {

constexpr std::size_t kGsiSize = 1024;
constexpr std::size_t kTtiSize = 128;

std::int64_t digits(std::string_view s) {
    std::int64_t v = 0;
    for (char c : s) v = v * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    return v;
}

std::int64_t toMs(unsigned h, unsigned m, unsigned s, unsigned f, int fps) {
    return ((static_cast<std::int64_t>(h) * 60 + m) * 60 + s) * 1000 + f * 1000 / fps;
}

// A run of text bytes in the code table to UTF-8; ISO 6937 through iconv, Windows-1252 when
// the converter is missing or refuses the bytes.
std::string decodeRun(const std::string& run, const char* table) {
    if (run.empty()) return {};
    iconv_t cd = iconv_open("UTF-8", table);
    if (cd == reinterpret_cast<iconv_t>(-1)) return utils::Windows1252ToUtf8(run);
    std::string out(run.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(run.data());
    std::size_t inLeft = run.size(), outLeft = out.size();
    char* dst = out.data();
    const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return utils::Windows1252ToUtf8(run);
    out.resize(out.size() - outLeft);
    return out;
}

const char* tableOf(std::string_view cct) {
    if (cct == "01") return "ISO-8859-5";
    if (cct == "02") return "ISO-8859-6";
    if (cct == "03") return "ISO-8859-7";
    if (cct == "04") return "ISO-8859-8";
    return "ISO_6937";
}

// The text field: 0x8A breaks the line, 0x80/0x81 italics on/off, 0x82/0x83 underline on/off,
// 0x8F pads; other control codes (colours, boxing, double height) are dropped.
std::string textOf(std::string_view field, const char* table, bool& italic, bool& underline) {
    std::string out, run;
    auto flush = [&] {
        out += EscapeCueText(decodeRun(run, table));
        run.clear();
    };
    for (unsigned char b : field) {
        if (b == 0x8F) break;
        if (b >= 0x20 && b != 0x7F && !(b >= 0x80 && b <= 0x9F)) {
            run.push_back(static_cast<char>(b));
            continue;
        }
        flush();
        if (b == 0x8A) {
            if (!out.empty() && out.back() != '\n') out += "\n";
        } else if (b == 0x80 && !italic) { out += "<i>"; italic = true; }
        else if (b == 0x81 && italic) { out += "</i>"; italic = false; }
        else if (b == 0x82 && !underline) { out += "<u>"; underline = true; }
        else if (b == 0x83 && underline) { out += "</u>"; underline = false; }
    }
    flush();
    return out;
}

}  // namespace

utils::Result<Document> ReadStl(std::string_view bytes) {
    if (bytes.size() < kGsiSize) return utils::Error::plain("stl: file shorter than its header");
    const std::string_view dfc = bytes.substr(3, 8);
    int fps = 0;
    if (dfc == "STL25.01") fps = 25;
    else if (dfc == "STL30.01") fps = 30;
    else return utils::Error::plain("stl: unknown disk format code");
    const char* table = tableOf(bytes.substr(12, 2));
    const std::string_view tcp = bytes.substr(256, 8);  // programme start, "HHMMSSFF"
    const std::int64_t origin = toMs(static_cast<unsigned>(digits(tcp.substr(0, 2))),
                                     static_cast<unsigned>(digits(tcp.substr(2, 2))),
                                     static_cast<unsigned>(digits(tcp.substr(4, 2))),
                                     static_cast<unsigned>(digits(tcp.substr(6, 2))), fps);

    Document doc;
    bool continuing = false;  // the previous block had extension blocks to follow
    for (std::size_t off = kGsiSize; off + kTtiSize <= bytes.size(); off += kTtiSize) {
        const auto* tti = reinterpret_cast<const unsigned char*>(bytes.data() + off);
        const unsigned ebn = tti[3];
        const bool comment = tti[15] == 1;
        if (ebn == 0xFE || comment) continue;  // user data, comments
        bool italic = false, underline = false;
        std::string text = textOf(bytes.substr(off + 16, 112), table, italic, underline);
        if (underline) text += "</u>";
        if (italic) text += "</i>";
        if (continuing && !doc.cues.empty()) {
            auto& last = doc.cues.back();
            for (auto l : SplitLines(text)) last.lines.emplace_back(l);
        } else {
            Cue cue;
            cue.startMs = std::max<std::int64_t>(0, toMs(tti[5], tti[6], tti[7], tti[8], fps) - origin);
            cue.endMs = std::max<std::int64_t>(0, toMs(tti[9], tti[10], tti[11], tti[12], fps) - origin);
            for (auto l : SplitLines(text)) cue.lines.emplace_back(l);
            doc.cues.push_back(std::move(cue));
        }
        continuing = ebn != 0xFF;
    }
    return doc;
}

}  // namespace processors::subtitle
