/*
 * Runs ffmpeg to convert the stream to WebVTT on its standard output and parses that text with the
 * WebVTT reader, so no temporary file is needed. Cues without length are not dropped on this path,
 * unlike in ReadByExtension.
 */
#include "processors/subtitles/SubtitleTeletext.h"

#include "processors/subtitles/SubtitleReaders.h"
#include "processorsFFmpeg/FFmpeg.h"

namespace processors::subtitle {

utils::Result<Document> ReadTeletext(const std::string& tsPath) {
    auto ffmpeg = processorsFFmpeg::FFmpeg{}.IsFFmpegAvailable();
    if (!ffmpeg) return utils::Error::plain("FFmpeg不可用: " + ffmpeg.error().text());
    auto input = processorsFFmpeg::mediaInput(tsPath);
    if (!input) return input.error();
    auto out = platform::run(processorsFFmpeg::createCommand(
        *ffmpeg, {"-v", "error", "-txt_format", "text", "-i", *input, "-map", "0:s:0", "-c:s", "webvtt", "-f", "webvtt",
                  "pipe:1"}));
    if (!out) return out.error();
    if (!out->ok()) return utils::Error::plain("teletext: " + out->failureText() + ", stderr: " + out->err);
    return ReadVtt(out->out);
}

}  // namespace processors::subtitle
