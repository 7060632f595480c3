#pragma once
// One HLS segment streamed from ffmpeg as it writes it.
#include "http/Context.h"
#include "platform/Process.h"
#include "utils/Error.h"

namespace processorsFFmpeg {

// Starts the command and sets the streamed "video/MP2T" answer on `c` (FFmpegStream.h: killed
// when the client goes; a run that fails after it started logs "FFmpeg执行错误: %v" and cuts the
// answer). The error is for a command that could not start (nothing answered).
utils::Error StreamSegment(http::Context& c, const platform::Command& command);

}  // namespace processorsFFmpeg
