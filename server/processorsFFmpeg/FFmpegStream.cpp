/*
 * Passes a child's output on in bounded pieces and judges its exit status once the output ends.
 * The read that first gets no bytes runs finish, which either returns quietly or throws StreamCut
 * out of that read.
 */
#include "processorsFFmpeg/FFmpegStream.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>

#include "core/Log.h"
#include "http/StreamCut.h"

namespace processorsFFmpeg {

namespace {
constexpr auto kEndGrace = std::chrono::seconds(10);
constexpr std::size_t kLoggedTail = 512;
}  // namespace

FFmpegStream::FFmpegStream(platform::Child child, std::string failure, std::size_t copyBytes)
    : reader_(std::move(child)), failure_(std::move(failure)), copyBytes_(copyBytes) {}

std::size_t FFmpegStream::read(char* buf, std::size_t size) {
    if (ended_) return 0;
    const std::size_t n = reader_.read(buf, std::min(size, copyBytes_));
    if (n == 0) finish();
    return n;
}

void FFmpegStream::cancel() {
    if (auto& context = reader_.child().context()) context->cancel();
    reader_.child().kill();
}

void FFmpegStream::finish() {
    // Set before the waiting and the possible throw, so a later read returns 0 instead of
    // finishing twice.
    ended_ = true;
    auto& child = reader_.child();
    auto status = child.wait(kEndGrace);
    // Remembered because the kill below leaves a signal status that would otherwise look like
    // ffmpeg's own failure.
    const bool lingered = !status;
    if (lingered) {
        child.kill();
        status = child.wait(std::chrono::milliseconds(-1));
    }
    // A client that left, or an ffmpeg that wrote all and did not exit in time, is no failure.
    if (reader_.cancelled() || lingered || !status || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) return;
    const std::string& tail = reader_.stderrTail();
    // The size test keeps the unsigned subtraction from wrapping: a 700-byte tail is logged from
    // byte 188, a shorter one whole.
    core::Log(core::LogLevel::Warn, failure_ + platform::describeWaitStatus(*status) + ": " +
                                        tail.substr(tail.size() > kLoggedTail ? tail.size() - kLoggedTail : 0));
    throw http::StreamCut(failure_ + platform::describeWaitStatus(*status));
}

}  // namespace processorsFFmpeg
