// Subtitle readers and the WebVTT writer, format by format, and the charset order.
#include <cstring>

#include <gtest/gtest.h>

#include "MediaFixture.h"
#include "processors/subtitles/SubtitleReaders.h"
#include "utils/DecodeText.h"

namespace sub = processors::subtitle;
using mediatest::encode;

namespace {

// Reads bytes with the reader for ext and writes the result as WebVTT, so one comparison covers
// reader and writer together. A failed read is reported with its error text and gives an empty
// string, which keeps the test from using a document that isn't there.
std::string vttOf(std::string_view ext, const std::string& bytes) {
    auto doc = sub::ReadByExtension(ext, bytes);
    EXPECT_TRUE(doc.ok()) << doc.error().text();
    return doc.ok() ? sub::WriteWebVtt(*doc) : "";
}

// The fraction is read as a decimal fraction, not as a count of milliseconds: .5 and .50 are both
// 500 ms. Hours may be missing or have more than two digits, and blanks around the text are
// ignored. 01:02:03.456 is 3600000 + 120000 + 3456 = 3723456.
TEST(SubtitleClock, Table) {
    struct Case { const char* text; std::int64_t ms; };
    for (auto c : {Case{"00:00:01,000", 1000}, Case{"01:02:03.456", 3723456}, Case{"0:00:01.5", 1500},
                   Case{"0:00:01.50", 1500}, Case{"02:03.004", 123004}, Case{"100:00:00,000", 360000000},
                   Case{" 00:00:02,000 ", 2000}})
        EXPECT_EQ(sub::ParseClock(c.text), c.ms) << c.text;
    // One field alone and four fields are both refused, as are an empty last field and a sign
    // inside the clock.
    for (const char* bad : {"", "1", "aa:bb:cc", "00:00:01,x", "1:2:3:4", "00:01:", "00:-1:00"})
        EXPECT_FALSE(sub::ParseClock(bad).has_value()) << bad;
}

// The input uses CRLF and the output plain line feeds. The i tag survives, the font tag and the
// {\an8} override vanish but the text inside font stays, and the unknown <x> is kept as escaped
// text. The X1 and X2 coordinates after the time are dropped. A line beginning with --> must be
// escaped, because WebVTT would take it for a timing line.
TEST(SubtitleReaders, SrtToVtt) {
    const std::string srt =
        "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Hello</i> & <font color=\"red\">bye</font>\r\nline 2 {\\an8}<x>\r\n\r\n"
        "2\r\n00:00:03,000 --> 00:00:04,000 X1:10 X2:20\r\n-->arrow\r\n";
    EXPECT_EQ(vttOf(".srt", srt),
              "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\n<i>Hello</i> &amp; bye\nline 2 &lt;x&gt;\n\n"
              "00:00:03.000 --> 00:00:04.000\n--&gt;arrow\n");
}

// A malformed time is an error, but text without any timing line is a successful read with no
// cues, so callers must check both.
TEST(SubtitleReaders, SrtWithBadTimeFailsAndCueLessSrtIsEmpty) {
    EXPECT_FALSE(sub::ReadSrt("1\n00:00:xx,000 --> 00:00:02,000\ntext\n").ok());
    auto empty = sub::ReadSrt("just some text\nwithout any cue\n");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->cues.empty());
}

// The event at 5 seconds stands first in the file but comes out last: cues are ordered by start.
// Text is the last of ten fields, so its comma does not split it. The Comment line is not shown,
// \pos leaves no trace, and the bold that the event never turns off is closed at its end.
TEST(SubtitleReaders, AssOverridesAndLineBreaks) {
    const std::string ass =
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:05.00,0:00:06.50,Default,,0,0,0,,Second, with comma\n"
        "Comment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,not shown\n"
        "Dialogue: 0,0:00:01.20,0:00:02.00,Default,,0,0,0,,{\\i1}Italic{\\i0} plain\\Nnext {\\b1}bold{\\pos(1,2)}<3\n";
    EXPECT_EQ(vttOf(".ass", ass),
              "WEBVTT\n\n00:00:01.200 --> 00:00:02.000\n<i>Italic</i> plain\nnext <b>bold&lt;3</b>\n\n"
              "00:00:05.000 --> 00:00:06.500\nSecond, with comma\n");
    EXPECT_FALSE(sub::ReadAss("Dialogue: 0,0:00:01.00,0:00:02.00,,,0,0,0,,x\n").ok());  // no section
}

// The title after WEBVTT and the NOTE block are dropped, while style, region, cue identifier and
// settings are kept. Cue text is already WebVTT, so &amp; stays as it is; escaping it again would
// show the entity to the viewer.
TEST(SubtitleReaders, VttKeepsStylesRegionsSettingsAndText) {
    const std::string vtt =
        "WEBVTT - title\n\nSTYLE\n::cue { color: yellow }\n\nREGION\nid:r1 width:40%\n\nNOTE a comment\n\n"
        "intro\n00:01.000 --> 00:02.000 line:0 region:r1\n<v Bob>Hi &amp; <b>you</b></v>\n";
    EXPECT_EQ(vttOf(".vtt", vtt),
              "WEBVTT\n\nSTYLE\n::cue { color: yellow }\n\nREGION\nid:r1 width:40%\n\n"
              "intro\n00:00:01.000 --> 00:00:02.000 line:0 region:r1\n<v Bob>Hi &amp; <b>you</b></v>\n");
    EXPECT_FALSE(sub::ReadVtt("00:01.000 --> 00:02.000\nno header\n").ok());
}

TEST(SubtitleReaders, Ttml) {
    const std::string ttml = R"(<?xml version="1.0" encoding="UTF-8"?>
<tt xmlns="http://www.w3.org/ns/ttml" xmlns:tts="http://www.w3.org/ns/ttml#styling"
    xmlns:ttp="http://www.w3.org/ns/ttml#parameter" ttp:frameRate="25">
  <head><styling><style xml:id="it" tts:fontStyle="italic"/></styling></head>
  <body><div>
    <p begin="00:00:01.000" end="00:00:02.000">One<br/>two &amp; <span tts:fontWeight="bold">three</span></p>
    <p begin="2.5s" dur="500ms" style="it">Slanted</p>
    <p begin="00:00:04:05" end="00:00:05:00">Frames</p>
  </div></body>
</tt>)";
    // The times come in three forms: 2.5s with a dur of 500ms ends at 3.000, and 00:00:04:05
    // counts frames, where 5 frames at the declared rate of 25 are 0.2 s, giving 4.200. Bold comes
    // from an attribute on the span, italic from the style named by its id.
    EXPECT_EQ(vttOf(".ttml", ttml),
              "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nOne\ntwo &amp; <b>three</b>\n\n"
              "00:00:02.500 --> 00:00:03.000\n<i>Slanted</i>\n\n00:00:04.200 --> 00:00:05.000\nFrames\n");
    // A paragraph without times fails the whole read, and so does input that is not XML.
    EXPECT_FALSE(sub::ReadTtml("<tt><body><p>no time</p></body></tt>").ok());
    EXPECT_FALSE(sub::ReadTtml("not xml").ok());
}

// TTML white space: with the default xml:space a run of it, line breaks included, between or
// inside elements is one space (none at a line's edges); xml:space="preserve" keeps it.
TEST(SubtitleReaders, TtmlWhiteSpace) {
    struct Case { const char* paragraph; const char* lines; };
    // White space is joined across element borders: in the second case the blank inside the first
    // span, the line break and tab between the spans and the blank inside the second become one
    // space. The nearest xml:space decides, so in the fifth case only "b  c" keeps its two blanks.
    const Case cases[] = {
        {"<p begin=\"1.000\" end=\"2.000\">\n  <span>When</span>\n  <span>you were</span>\n</p>", "When you were"},
        {"<p begin=\"1.000\" end=\"2.000\"><span>When </span>\n\t <span> you</span>  were\r\n here</p>", "When you were here"},
        {"<p begin=\"1.000\" end=\"2.000\">one <br/>\n  two <span tts:fontStyle=\"italic\"> three</span></p>",
         "one\ntwo <i>three</i>"},
        {"<p begin=\"1.000\" end=\"2.000\" xml:space=\"preserve\">a  b<span>\tc</span></p>", "a  b\tc"},
        {"<p begin=\"1.000\" end=\"2.000\">a  <span xml:space=\"preserve\">b  c</span>  d</p>", "a b  c d"},
        {"<p begin=\"1.000\" end=\"2.000\" xml:space=\"preserve\">a  <span xml:space=\"default\">b  c</span></p>", "a  b c"},
    };
    for (const auto& c : cases) {
        const std::string ttml = std::string("<tt xmlns=\"http://www.w3.org/ns/ttml\" "
                                             "xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"><body><div>\n  ") +
                                 c.paragraph + "\n</div></body></tt>";
        EXPECT_EQ(vttOf(".ttml", ttml), std::string("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n") + c.lines + "\n")
            << c.paragraph;
    }
    // xml:space set on an ancestor of the paragraph
    EXPECT_EQ(vttOf(".ttml", "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body xml:space=\"preserve\"><div>"
                             "<p begin=\"1\" end=\"2\">x  y</p></div></body></tt>"),
              "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nx  y\n");
}

// An ASS event with a negative time, as tools write after shifting a file: the events convert,
// a negative start is the video's start, an event wholly before it is dropped.
TEST(SubtitleReaders, AssNegativeTimes) {
    const std::string ass =
        "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,-1:59:54.93,0:01:00.00,Default,,0,0,0,,From before\n"
        "Dialogue: 0,-0:00:05.00,-0:00:01.00,Default,,0,0,0,,Never shown\n"
        "Dialogue: 0,0:01:02.00,0:01:03.00,Default,,0,0,0,,After\n";
    // The sign covers the whole clock, so the first event begins before zero and is cut to start
    // there. The second also ends before zero, at minus one second, and has nothing left to show.
    EXPECT_EQ(vttOf(".ass", ass),
              "WEBVTT\n\n00:00:00.000 --> 00:01:00.000\nFrom before\n\n00:01:02.000 --> 00:01:03.000\nAfter\n");
    // A doubled sign, a sign alone and a sign before a non-number are errors of the whole file,
    // not events to skip.
    for (const char* bad : {"--0:00:01.00", "-", "-x:00:01.00"}) {
        EXPECT_FALSE(sub::ReadAss("[Events]\nDialogue: 0," + std::string(bad) + ",0:00:02.00,,,0,0,0,,x\n").ok()) << bad;
    }
}

// One EBU STL file: header of 1024 bytes, then one 128-byte block per text block.
struct StlBlock {
    unsigned sn;
    // 0xFF marks the last block of a subtitle; a lower number says that another block with the
    // same sn continues its text.
    unsigned ebn;
    // Hours, minutes, seconds and frames, one byte each.
    unsigned char in[4], out[4];
    std::string text;
    bool comment = false;
};

// Builds the file in memory from the fields that matter to the tests. dfc and tcp must be exactly
// 8 characters, as replace would otherwise change the length of the 1024-byte header and shift
// each block after it. The text of a block may have at most 112 bytes, the 128 of a block less the
// 16 before its text.
std::string stlFile(const std::string& dfc, const std::string& tcp, const std::vector<StlBlock>& blocks) {
    std::string gsi(1024, ' ');
    gsi.replace(0, 3, "850");
    gsi.replace(3, 8, dfc);
    gsi.replace(12, 2, "00");
    gsi.replace(256, 8, tcp);
    std::string out = gsi;
    for (const auto& b : blocks) {
        // 0x8F is the format's filler for unused text bytes, so what follows a short text reads as
        // empty.
        std::string tti(128, '\x8F');
        tti[0] = 0;
        // The subtitle number is stored low byte first.
        tti[1] = static_cast<char>(b.sn & 0xFF);
        tti[2] = static_cast<char>(b.sn >> 8);
        tti[3] = static_cast<char>(b.ebn);
        tti[4] = 0;
        std::memcpy(&tti[5], b.in, 4);
        std::memcpy(&tti[9], b.out, 4);
        tti[13] = 20;
        tti[14] = 2;
        tti[15] = b.comment ? 1 : 0;
        tti.replace(16, b.text.size(), b.text);
        out += tti;
    }
    return out;
}

TEST(SubtitleReaders, EbuStl) {
    // "Caf\xC2e" is "Café" in ISO 6937 (0xC2 = acute accent before its letter).
    const std::string file = stlFile(
        "STL25.01", "10000000",
        {{1, 0xFF, {10, 0, 1, 0}, {10, 0, 2, 12}, "\x0D\x80Hello\x81\x8A\x8A" "Caf\xC2" "e & co"},
         {2, 0xFF, {10, 0, 3, 0}, {10, 0, 4, 0}, "hidden", true},
         {3, 0x01, {10, 0, 5, 0}, {10, 0, 6, 0}, "first part"},
         {3, 0xFF, {10, 0, 5, 0}, {10, 0, 6, 0}, "\x8A" "second part"}});
    // The header sets the programme start to 10:00:00:00, which is taken off each time: 10,0,2,12
    // is 2 seconds and 12 frames at 25 a second, so 2.480. Bytes 0x80 and 0x81 turn italics on and
    // off, and two 0x8A in a row make one line break. The comment block is left out, and the two
    // blocks numbered 3 become one cue, with the 0x8A between their texts as its line break.
    EXPECT_EQ(vttOf(".stl", file),
              "WEBVTT\n\n00:00:01.000 --> 00:00:02.480\n<i>Hello</i>\nCafé &amp; co\n\n"
              "00:00:05.000 --> 00:00:06.000\nfirst part\nsecond part\n");
    // A format code with an unknown frame rate gives no way to turn frames into time, and a file
    // shorter than the header can't be read; both are errors.
    EXPECT_FALSE(sub::ReadStl(stlFile("STL99.01", "00000000", {})).ok());
    EXPECT_FALSE(sub::ReadStl("short").ok());
}

// Real files: TTML with bare numbers of seconds, as a large streaming vendor writes them; cues of
// no length in any format are dropped; ASS line breaks, hard spaces and override blocks.
TEST(SubtitleReaders, VendorTimesAndEmptyCues) {
    const std::string good = R"(<?xml version="1.0" encoding="UTF-8"?>
<tt xmlns="http://www.w3.org/ns/ttml"><body><div>
  <p begin="19.764" end="21.5">Bare seconds</p>
  <p begin="22" end="22">Nothing</p>
</div></body></tt>)";
    EXPECT_EQ(vttOf(".ttml", good), "WEBVTT\n\n00:00:19.764 --> 00:00:21.500\nBare seconds\n");
    const std::string ssa =
        "[Script Info]\nScriptType: v4.00\n\n[Events]\n"
        "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: Marked=0,0:00:01.00,0:00:01.00,Default,,0000,0000,0000,,gone\n"
        "Dialogue: Marked=0,0:00:02.00,0:00:03.00,Default,,0000,0000,0000,,{\\an8\\fs20}Top\\Nline\\hspace\\nsoft\n";
    // The first event starts and ends at one second, so it is gone. In the second, \N is a line
    // break, \h a no-break space (C2 A0 in UTF-8) and \n an ordinary space.
    EXPECT_EQ(vttOf(".ssa", ssa), "WEBVTT\n\n00:00:02.000 --> 00:00:03.000\nTop\nline\xC2\xA0space soft\n");
    EXPECT_EQ(vttOf(".srt", "1\n00:00:01,000 --> 00:00:01,000\nzero\n\n2\n00:00:02,000 --> 00:00:03,000\nkept\n"),
              "WEBVTT\n\n00:00:02.000 --> 00:00:03.000\nkept\n");
}

TEST(SubtitleReaders, UnknownExtensionHasNoReader) { EXPECT_FALSE(sub::ReadByExtension(".txt", "x").ok()); }

TEST(Charset, DecodeOrder) {
    const std::string chinese =
        "这是一段用于检测字符集的中文字幕文本，包含足够多的常用汉字，以便检测器做出可靠的判断。"
        "今天天气很好，我们一起去公园散步，看见许多人在湖边钓鱼和聊天。";
    const std::string traditional =
        "這是一段用於檢測字符集的中文字幕文本，包含足夠多的常用漢字，以便檢測器做出可靠的判斷。"
        "今天天氣很好，我們一起去公園散步，看見許多人在湖邊釣魚和聊天。";
    struct Case { std::string bytes; std::string text; std::string charset; };
    // GBK text is expected as GB18030, which contains GBK. The byte-order mark never reaches the
    // decoded text.
    const Case cases[] = {
        {"\xEF\xBB\xBFplain", "plain", "UTF-8"},
        {encode("\xEF\xBB\xBFhé", "UTF-16LE"), "hé", "UTF-16LE"},
        {encode("\xEF\xBB\xBFhé", "UTF-16BE"), "hé", "UTF-16BE"},
        {"caf\xC3\xA9", "café", "UTF-8"},
        {encode(chinese, "GBK"), chinese, "GB18030"},
        {encode(traditional, "BIG5"), traditional, "BIG5"},
    };
    for (const auto& c : cases) {
        auto d = utils::DecodeToUtf8(c.bytes);
        EXPECT_EQ(d.text, c.text) << c.charset;
        // The charset's name is compared only for the UTF rows; for GBK and Big5 the decoded text
        // alone is checked.
        if (c.charset.rfind("UTF", 0) == 0) { EXPECT_EQ(d.charset, c.charset); }
    }
    // Single-byte text of a western code page: é in any guess, and the last resort maps all bytes.
    EXPECT_EQ(utils::DecodeToUtf8("Voil\xE0 un caf\xE9 tr\xE8s cr\xE9meux, d\xE9j\xE0 pr\xEAt.").text,
              "Voilà un café très crémeux, déjà prêt.");
    // Windows-1252 has the euro sign at 0x80 but leaves 0x81 unassigned; that byte becomes the
    // control character U+0081, so no input byte is lost.
    EXPECT_EQ(utils::Windows1252ToUtf8("caf\xE9 \x80 \x81"), "café € \xC2\x81");
}

// UTF-32's byte-order marks begin like UTF-16's: they are tested first.
TEST(Charset, Utf32WithByteOrderMark) {
    for (const char* charset : {"UTF-32LE", "UTF-32BE"}) {
        // The literal is split after \xBF because a hex escape takes all hex digits that follow,
        // and the "1" would become part of it. In UTF-32LE the mark is FF FE 00 00, whose first
        // two bytes are the whole mark of UTF-16LE.
        auto d = utils::DecodeToUtf8(encode("\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:02,000\n你好 hé\n", charset));
        EXPECT_EQ(d.text, "1\n00:00:01,000 --> 00:00:02,000\n你好 hé\n") << charset;
        EXPECT_EQ(d.charset, charset);
    }
}

// A line or two in a legacy charset is too little for the detector: the installation's language
// decides what is tried before windows-1252.
TEST(Charset, ShortTextsByLanguage) {
    const std::string cue = "1\n00:00:01,000 --> 00:00:02,000\n";
    const std::string latin = "Voil\xC3\xA0 un caf\xC3\xA9, d\xC3\xA9j\xC3\xA0 pr\xC3\xAAt \xC3\xA0 partir.";
    // An empty western text means that the Western hint is expected to fall back to windows-1252,
    // which gives unreadable characters for Chinese bytes.
    struct Case { std::string name, bytes, chinese, western; };
    // The same greeting in GBK and in Big5 must come out right under the one Chinese hint, so the
    // two charsets have to be told apart from a few characters. UTF-16 without a mark is
    // recognised under either hint. The accented Latin letters mostly stand before a blank or a
    // comma, which can't be the second byte of a GBK or Big5 pair, and the text stays French even
    // under the Chinese hint.
    const Case cases[] = {
        {"GBK", encode(cue + "你好，世界", "GBK"), cue + "你好，世界", ""},
        {"Big5", encode(cue + "你好，世界", "BIG5"), cue + "你好，世界", ""},
        {"UTF-16 without a mark", encode(cue + "Hello, 世界", "UTF-16LE"), cue + "Hello, 世界", cue + "Hello, 世界"},
        {"UTF-16BE without a mark", encode(cue + "Hello", "UTF-16BE"), cue + "Hello", cue + "Hello"},
        {"Latin-1 with accents", encode(cue + latin, "ISO-8859-1"), cue + latin, cue + latin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::DecodeToUtf8(c.bytes, utils::CharsetHint::Chinese).text, c.chinese) << c.name << " zhCn";
        const auto western = utils::DecodeToUtf8(c.bytes, utils::CharsetHint::Western).text;
        if (c.western.empty()) {
            EXPECT_EQ(western, utils::Windows1252ToUtf8(c.bytes)) << c.name << " en";  // today's order
        } else {
            EXPECT_EQ(western, c.western) << c.name << " en";
        }
    }
}

}  // namespace
