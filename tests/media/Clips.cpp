#include "media/Clips.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mediatest {

namespace fs = std::filesystem;

void sh(const std::string& line) {
    if (std::system(line.c_str()) != 0) throw std::runtime_error("fixture command failed: " + line);
}

std::string shOut(const std::string& line) {
    std::string out;
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) throw std::runtime_error("popen failed: " + line);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

namespace {

struct Holder {
    Clips clips;
    Holder() {
        char tmpl[] = "/tmp/trovix-media-XXXXXX";
        clips.dir = ::mkdtemp(tmpl);
        const std::string d = clips.dir.string();
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        clips.h264Mp4 = clips.dir / "h264 aac.mp4";
        sh(ff + "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 "
                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -movflags +faststart '" + clips.h264Mp4.string() + "'");
        clips.mpeg4Mkv = clips.dir / "mpeg4 ac3.mkv";
        sh(ff + "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 "
                "-c:v mpeg4 -c:a ac3 '" + clips.mpeg4Mkv.string() + "'");
        clips.hevc10 = clips.dir / "hevc10.mkv";
        sh(ff + "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le "
                "-x265-params log-level=error '" + clips.hevc10.string() + "'");
        clips.longMp4 = clips.dir / "long.mp4";
        sh(ff + "-f lavfi -i testsrc=size=160x120:rate=50 -t 12 -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" +
           clips.longMp4.string() + "'");
    }
    ~Holder() {
        std::error_code ec;
        fs::remove_all(clips.dir, ec);
    }
};

}  // namespace

const Clips& Clips::get() {
    static Holder holder;
    return holder.clips;
}

void makeSparseCopy(const fs::path& from, const fs::path& to, std::uintmax_t size) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::resize_file(to, size);
}

int childrenNamed(const std::string& comm) {
    const std::string self = std::to_string(::getpid());
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self && line.substr(open + 1, close - open - 1) == comm) ++count;
    }
    return count;
}

}  // namespace mediatest
