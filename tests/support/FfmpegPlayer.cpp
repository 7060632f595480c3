#include "support/FfmpegPlayer.h"

#include <sstream>

#include "platform/Process.h"

namespace testsupport {

FfmpegRead readWithFfmpeg(const std::string& url, bool copy) {
    // a copy reports what a player would stumble on: time stamps going back are warnings
    std::vector<std::string> args{"-nostdin", "-v", copy ? "warning" : "error", "-i", url, "-map", "0:v:0"};
    if (copy) args.insert(args.end(), {"-c", "copy"});
    args.insert(args.end(), {"-f", "null", "-progress", "pipe:1", "-"});
    platform::RunLimits limits;
    limits.timeout = std::chrono::minutes(2);
    FfmpegRead read;
    auto run = platform::run({"ffmpeg", args, nullptr}, limits);
    if (!run) {
        read.errors = run.error().text();
        return read;
    }
    read.status = run->exitStatus;
    read.errors = run->err;
    // -progress writes blocks of key=value lines; the last "frame=" is the total
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("frame=", 0) == 0) read.frames = std::stol(line.substr(6));
    }
    return read;
}

double soundSecondsWithFfmpeg(const std::string& url) {
    constexpr int kRate = 8000;  // mono 16-bit: 2 bytes a sample
    auto run = platform::run({"ffmpeg", {"-nostdin", "-v", "error", "-i", url, "-map", "0:a:0", "-ac", "1", "-ar",
                                         std::to_string(kRate), "-f", "s16le", "-"}, nullptr});
    if (!run || !run->ok()) return -1;
    return static_cast<double>(run->out.size()) / (2.0 * kRate);
}

}  // namespace testsupport
