#pragma once
// Teletext subtitles inside an MPEG transport stream, decoded by ffmpeg's libzvbi teletext
// decoder.
#include <string>

#include "processors/subtitles/SubtitleDocument.h"
#include "utils/Error.h"

namespace processors::subtitle {

// The first subtitle stream of the file as ffmpeg writes it in WebVTT, read back as cues.
utils::Result<Document> ReadTeletext(const std::string& tsPath);

}  // namespace processors::subtitle
