#pragma once
// Where an episode's subtitle lies: files beside the video named after it, optionally with a
// language and a format chosen by the client.
#include <cstddef>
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

// Larger than any real subtitle: a file read whole must not be bigger.
inline constexpr std::size_t kMaxSubtitleBytes = 16u << 20;

// The first candidate that is a regular file reached inside the video's folder, opened without
// blocking, and (when it is read whole, every kind but a teletext stream) of at most
// kMaxSubtitleBytes; anything else (a folder, a FIFO, a device, a link leading out of the
// folder, a huge file) is no candidate. "no subtitle file found" when none is left.
utils::Result<std::string> FindLocalizedSubtitleFile(const std::string& videoSrc, const std::string& lang,
                                                     const std::string& format);

}  // namespace processors::subtitle
