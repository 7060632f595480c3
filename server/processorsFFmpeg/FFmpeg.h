#pragma once
// The media tools: finding ffmpeg/ffprobe and describing commands that start them.
//
// Lookup order (isToolAvailable): the file "ffmpeg/<tool>" under the working directory first;
// when it exists it must run ("<tool> -version" ending with status 0) or the lookup fails
// without trying PATH. Otherwise the tool is searched on PATH and must run the same way.
// Failure texts: "%s无法执行: %v" and "在Windows系统中未找到%s: %v" (tool name, cause).
//
// What a lookup found is remembered while the folders that decided it have not changed
// (ToolMemo.h), and a successful "-version" check per file (path, device, inode, size, mtime), so
// a tool placed, replaced or removed while the server runs is used and checked from the next
// call on, without searching PATH or starting a process on every request.
//
//   auto ffmpeg = processorsFFmpeg::FFmpeg{}.IsFFmpegAvailable();
//   if (!ffmpeg) return utils::Error::plain("FFmpeg不可用: " + ffmpeg.error().text());
//   auto input = processorsFFmpeg::mediaInput(path);            // "file:/abs/path"
//   if (!input) ...
//   auto out = platform::run(processorsFFmpeg::createCommand(*ffmpeg, {"-i", *input, ...}));
//
// Every child goes through platform::Child / platform::run (server/platform/Process.h).
#include <memory>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "utils/Error.h"

namespace processorsFFmpeg {

class FFmpeg {
public:
    // The path by which the tool is started ("ffmpeg/ffprobe" for the local copy, the full PATH
    // match otherwise).
    utils::Result<std::string> isToolAvailable(const std::string& toolName) const;
    utils::Result<std::string> IsFFmpegAvailable() const { return isToolAvailable("ffmpeg"); }
    utils::Result<std::string> IsFFprobeAvailable() const { return isToolAvailable("ffprobe"); }
};

// A command for `name` with one argument per entry (never a shell).
platform::Command createCommand(std::string name, std::vector<std::string> arguments);
// The same, bound to `context`: cancelling it kills the process.
platform::Command createCommandContext(std::shared_ptr<platform::CancelToken> context, std::string name,
                                       std::vector<std::string> arguments);

// The input argument for a video path handed to ffmpeg/ffprobe: the path must name an existing
// regular file and is given as "file:<absolute path>", so that text such as "http://…",
// "concat:…" or "subfile,,…" is never read as another protocol.
utils::Result<std::string> mediaInput(const std::string& path);

}  // namespace processorsFFmpeg
