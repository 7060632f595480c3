// The media tool lookup that every media request makes (ffmpeg and ffprobe), remembered, beside
// the search it replaces (the "ffmpeg" folder, PATH, the checked tool's stamp), under this
// process's PATH and under Debian's default PATH. Prints the time per request of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/FileStamp.h"

namespace {

using Clock = std::chrono::steady_clock;

// The median of `rounds` rounds of `calls` calls of `request`, in microseconds per call.
template <typename F>
double microsecondsPerCall(F&& request, int rounds = 15, int calls = 2000) {
    std::vector<double> perCall;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) request();
        perCall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
    std::nth_element(perCall.begin(), perCall.begin() + rounds / 2, perCall.end());
    return perCall[rounds / 2];
}

bool searched(const std::string& tool) {
    if (processorsFFmpeg::FileStamp::of("ffmpeg/" + tool)) return true;
    auto found = platform::lookPath(tool);
    return found && processorsFFmpeg::FileStamp::of(*found).has_value();
}

}  // namespace

int main() {
    const char* own = std::getenv("PATH");
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"this PATH", own ? own : ""}, {"Debian's PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}};
    for (const auto& [name, path] : paths) {
        ::setenv("PATH", path.c_str(), 1);
        const processorsFFmpeg::FFmpeg tools;
        if (!tools.IsFFmpegAvailable() || !tools.IsFFprobeAvailable()) {
            std::fprintf(stderr, "ffmpeg and ffprobe must be on PATH\n");
            return 1;
        }
        const double remembered = microsecondsPerCall([&] {
            if (!tools.IsFFmpegAvailable() || !tools.IsFFprobeAvailable()) std::abort();
        });
        const double search = microsecondsPerCall([] {
            if (!searched("ffmpeg") || !searched("ffprobe")) std::abort();
        });
        const auto folders = std::count(path.begin(), path.end(), ':') + 1;
        std::printf("%s (%ld folders): lookup of ffmpeg and ffprobe %.2f us per request, searched each time %.2f us "
                    "(ratio %.2f)\n", name.c_str(), static_cast<long>(folders), remembered, search, remembered / search);
    }
    return 0;
}
