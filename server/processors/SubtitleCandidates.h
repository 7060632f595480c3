#pragma once
// Where an episode's subtitle lies: files beside the video named after it, optionally with a
// language and a format chosen by the client.
#include <string>
#include <vector>

#include "utils/Error.h"

namespace processors::subtitle {

// Candidate paths in the order they are tried (base = the video's name without its extension):
//   no lang, no format: base.srt, base.ass, base.ssa, base.vtt
//   format only:        base.format
//   lang only:          base.lang.{srt,ass,ssa,vtt}, then base.{srt,ass,ssa,vtt}
//   lang and format:    base.lang.format, then base.format
// A lang or format holding "/", "\", ".." or NUL names no file: candidates built with it are
// left out.
std::vector<std::string> SubtitleCandidates(const std::string& videoSrc, const std::string& lang,
                                            const std::string& format);

// The first candidate that is a regular file (a folder named a.srt is no subtitle), or
// "no subtitle file found".
utils::Result<std::string> FindLocalizedSubtitleFile(const std::string& videoSrc, const std::string& lang,
                                                     const std::string& format);

}  // namespace processors::subtitle
