// TTML (Timed Text Markup Language): every <p> with a begin and an end (or a duration) is a
// cue; <br/> breaks the line, spans styled italic, bold or underlined become WebVTT tags, and
// white space is collapsed as XML's default xml:space has it.
// Times are clock times (hh:mm:ss.fff, hh:mm:ss:ff in frames) or offsets (1.5s, 500ms, 2m,
// 1h, 25f, 100t in ticks, and a bare number as seconds).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <pugixml.hpp>

#include "processors/subtitles/SubtitleReaders.h"

namespace processors::subtitle {

namespace {

struct Rates {
    double frameRate = 30;
    double tickRate = 1;
};

// The element's attribute by local name, whatever its namespace prefix.
const char* attr(const pugi::xml_node& n, const char* local) {
    for (auto a : n.attributes()) {
        const char* name = a.name();
        const char* colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0) return a.value();
    }
    return nullptr;
}

std::string_view localName(const pugi::xml_node& n) {
    std::string_view name = n.name();
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::int64_t> parseTime(std::string_view t, const Rates& r) {
    t = Trim(t);
    if (t.empty()) return std::nullopt;
    if (std::count(t.begin(), t.end(), ':') == 3) {  // hh:mm:ss:ff
        auto last = t.rfind(':');
        auto clock = ParseClock(t.substr(0, last));
        char* end = nullptr;
        std::string frames(t.substr(last + 1));
        double f = std::strtod(frames.c_str(), &end);
        if (!clock || *end != '\0' || r.frameRate <= 0) return std::nullopt;
        return *clock + static_cast<std::int64_t>(f * 1000 / r.frameRate + 0.5);
    }
    if (t.find(':') != std::string_view::npos) return ParseClock(t);
    std::string text(t);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "nan", "inf" and hexadecimal: only plain decimals are times
    const auto numberLength = static_cast<std::size_t>(end - text.c_str());
    if (numberLength == 0 || text.find_first_not_of("0123456789.") < numberLength || !std::isfinite(v))
        return std::nullopt;
    const std::string unit(end);
    double ms;
    if (unit.empty() || unit == "s") ms = v * 1000;  // a bare number is seconds, as streaming vendors write it
    else if (unit == "h") ms = v * 3600000;
    else if (unit == "m") ms = v * 60000;
    else if (unit == "ms") ms = v;
    else if (unit == "f" && r.frameRate > 0) ms = v * 1000 / r.frameRate;
    else if (unit == "t" && r.tickRate > 0) ms = v * 1000 / r.tickRate;
    else return std::nullopt;
    return static_cast<std::int64_t>(ms + 0.5);
}

// Style ids whose fontStyle/fontWeight/textDecoration ask for italic, bold or underline.
using StyleTags = std::vector<std::pair<std::string, std::string>>;

std::string tagsOf(const pugi::xml_node& n, const StyleTags& styles) {
    std::string tags;
    if (const char* s = attr(n, "style")) {
        for (const auto& [id, t] : styles)
            if (id == s) tags += t;
    }
    if (const char* v = attr(n, "fontStyle"); v && std::strcmp(v, "italic") == 0) tags += "i";
    if (const char* v = attr(n, "fontWeight"); v && std::strcmp(v, "bold") == 0) tags += "b";
    if (const char* v = attr(n, "textDecoration"); v && std::strstr(v, "underline")) tags += "u";
    return tags;
}

// Whether `n`'s text keeps its white space: its xml:space, else what it inherits.
bool keepsSpace(const pugi::xml_node& n, bool inherited) {
    const pugi::xml_attribute space = n.attribute("xml:space");
    return space ? std::strcmp(space.value(), "preserve") == 0 : inherited;
}

bool keepsSpace(const pugi::xml_node& n) { return n && keepsSpace(n, keepsSpace(n.parent())); }

// The text of a paragraph as WebVTT cue text. With the default xml:space, a run of white space
// (line breaks included) is one space, also where it spans element boundaries, and none follows
// a line break; xml:space="preserve" keeps the white space as it is.
class CueText {
public:
    explicit CueText(const StyleTags& styles) : styles_(styles) {}

    void element(const pugi::xml_node& n, bool inherited) {
        std::string tags = tagsOf(n, styles_);
        for (char t : tags) out_ += std::string("<") + t + ">";
        children(n, keepsSpace(n, inherited));
        for (auto it = tags.rbegin(); it != tags.rend(); ++it) out_ += std::string("</") + *it + ">";
    }
    std::string take() { return std::move(out_); }

private:
    void children(const pugi::xml_node& n, bool preserve) {
        for (auto child : n.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                text(child.value(), preserve);
            } else if (child.type() == pugi::node_element) {
                if (localName(child) == "br") {
                    out_ += "\n";
                    afterSpace_ = true;
                    continue;
                }
                element(child, preserve);
            }
        }
    }
    void text(std::string_view v, bool preserve) {
        if (preserve) {
            out_ += EscapeCueText(v);
            if (!v.empty()) afterSpace_ = std::strchr(" \t\r\n", v.back()) != nullptr;
            return;
        }
        std::string collapsed;
        for (char ch : v) {
            const bool space = ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
            if (space && afterSpace_) continue;
            collapsed.push_back(space ? ' ' : ch);
            afterSpace_ = space;
        }
        out_ += EscapeCueText(collapsed);
    }

    const StyleTags& styles_;
    std::string out_;
    bool afterSpace_ = true;  // at the start, after a space or after a line break
};

}  // namespace

utils::Result<Document> ReadTtml(std::string_view text) {
    pugi::xml_document xml;
    // White space between elements is text too: a word per <span> on lines of their own reads
    // as words apart.
    auto parsed = xml.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) return utils::Error::plain(std::string("ttml: ") + parsed.description());
    pugi::xml_node tt = xml.document_element();
    if (localName(tt) != "tt") return utils::Error::plain("ttml: root element is not tt");
    Rates rates;
    if (const char* fr = attr(tt, "frameRate")) rates.frameRate = std::atof(fr);
    if (const char* tr = attr(tt, "tickRate")) rates.tickRate = std::atof(tr);

    StyleTags styles;
    for (auto n : tt.select_nodes(".//*[local-name()='style']")) {
        if (const char* id = attr(n.node(), "id")) styles.emplace_back(id, tagsOf(n.node(), {}));
    }

    Document doc;
    for (auto hit : tt.select_nodes(".//*[local-name()='p']")) {
        pugi::xml_node p = hit.node();
        const char* b = attr(p, "begin");
        const char* e = attr(p, "end");
        const char* d = attr(p, "dur");
        std::optional<std::int64_t> begin, end;
        if (b) begin = parseTime(b, rates);
        if (e) end = parseTime(e, rates);
        if (!end && begin && d) {
            if (auto dur = parseTime(d, rates)) end = *begin + *dur;
        }
        if (!begin || !end) return utils::Error::plain("ttml: paragraph without readable timing");
        Cue cue;
        cue.startMs = *begin;
        cue.endMs = *end;
        const bool preserve = keepsSpace(p);
        CueText body(styles);
        body.element(p, preserve);
        const std::string cueText = body.take();
        for (auto l : SplitLines(cueText)) cue.lines.emplace_back(preserve ? l : Trim(l));
        doc.cues.push_back(std::move(cue));
    }
    return doc;
}

}  // namespace processors::subtitle
