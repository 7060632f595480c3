#pragma once
// Video facts for the import without a process start per file: one long-lived trovix_probe
// helper (libavformat, the library ffprobe uses) answers one path at a time with ffprobe's JSON.
// The helper is started through the platform process layer, only once the ffprobe lookup has
// succeeded, and lives in its own process: a video that crashes or hangs it costs that helper,
// which is replaced on the next call, and the video is then probed by ffprobe itself, so every
// file gets exactly ffprobe's facts or ffprobe's failure. Without the helper program every probe
// goes to ffprobe.
#include <cstdint>
#include <string>

#include "processorsFFmpeg/VideoInfo.h"
#include "utils/Error.h"

namespace processors {

// The streams of the video as ffprobe reports them (GetVideoFormatInfo's contract and errors).
utils::Result<processorsFFmpeg::VideoFormatInfo> ImportProbe(const std::string& videoPath);

// The definition label of the video's first video stream ("" without one), through ImportProbe.
utils::Result<processorsFFmpeg::VideoDefinition> ImportVideoDefinition(const std::string& videoPath);

// How many probes the helper itself answered so far (the others went to ffprobe).
std::uint64_t ImportProbeHelperAnswers();

// Uses `program` as the helper from now on ("" restores the lookup beside the server's binary).
void SetImportProbeProgram(const std::string& program);

}  // namespace processors
