#pragma once
// Subtitle readers: each gives the cues of one format as WebVTT cue text (SubtitleDocument.h).
#include <optional>
#include <string>
#include <string_view>

#include "processors/subtitles/SubtitleDocument.h"
#include "utils/DecodeText.h"
#include "utils/Error.h"

namespace processors::subtitle {

// The reader of a lower-cased extension: ".srt" SubRip; ".ass", ".ssa" SubStation Alpha; ".vtt"
// WebVTT; ".stl" EBU STL; ".ttml" TTML. Text formats are decoded to UTF-8 first
// (utils::DecodeToUtf8, with `hint` for short texts in a legacy charset); EBU STL names its own
// code table. Another extension: an error. Cues that end where they start (or before) are
// dropped: no player shows them. Teletext (".ts") is read from the file by ReadTeletext
// (SubtitleTeletext.h).
utils::Result<Document> ReadByExtension(std::string_view extLower, std::string_view bytes,
                                        utils::CharsetHint hint = utils::CharsetHint::Western);

// Readers of UTF-8 text.
utils::Result<Document> ReadSrt(std::string_view text);
utils::Result<Document> ReadAss(std::string_view text);
utils::Result<Document> ReadVtt(std::string_view text);
utils::Result<Document> ReadTtml(std::string_view text);
// EBU STL (Tech 3264) binary file.
utils::Result<Document> ReadStl(std::string_view bytes);

// ---- shared by the readers ----
// Lines without their terminators (LF, CRLF or CR).
std::vector<std::string_view> SplitLines(std::string_view text);
std::string_view Trim(std::string_view s);
// "[h:]mm:ss[.,]fff" (any number of hour digits, 1 to 3+ fraction digits); nothing when malformed.
std::optional<std::int64_t> ParseClock(std::string_view text);
// SubRip cue text: <b> <i> <u> kept, <font ...> and {\...} dropped, the rest escaped.
std::string SrtTextToCue(std::string_view text);

}  // namespace processors::subtitle
