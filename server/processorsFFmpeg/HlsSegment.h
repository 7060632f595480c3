#pragma once
// One HLS segment streamed from ffmpeg as it writes it.
#include "http/Context.h"
#include "platform/Process.h"
#include "utils/Error.h"

namespace processorsFFmpeg {

// Starts the command and sets the streamed "video/MP2T" answer on `c`; the stream is drained on
// a thread of the HTTP layer's stream pumps. When the client goes, ffmpeg is killed and reaped
// at once. A run that fails after it started writes "FFmpeg执行错误: %v" to standard output; the
// answer stays as it is. The error is for a command that could not start (nothing answered).
utils::Error StreamSegment(http::Context& c, const platform::Command& command);

}  // namespace processorsFFmpeg
