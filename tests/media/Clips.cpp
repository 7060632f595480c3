/*
 * Makes small media files with ffmpeg on demand and offers process helpers for the media tests.
 * One shared Clips object owns a temporary directory; each clip method passes a file name and
 * encoder arguments to made, which runs ffmpeg once per name and then returns the remembered path.
 * The directory is removed when that object is destroyed at program exit, so paths must not be
 * used after that.
 */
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

// Returns standard output only. Data is appended by byte count, so zero bytes in it survive.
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

Clips::Clips() {
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/trovix-media-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
}

Clips::~Clips() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

const Clips& Clips::get() {
    static const Clips clips;
    return clips;
}

const fs::path& Clips::made(const fs::path& name, const std::string& args) const {
    auto found = made_.find(name);
    if (found != made_.end()) return found->second;
    const fs::path path = dir_ / name;
    // The quotes are needed because clip names contain spaces. A failed command throws before the
    // name is recorded, so a later call tries again, and -y lets it overwrite a partial file.
    sh("ffmpeg -nostdin -v error -y " + args + " '" + path.string() + "'");
    return made_.emplace(name, path).first->second;
}

const fs::path& Clips::h264Mp4() const {
    return made("h264 aac.mp4",
                "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 "
                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -movflags +faststart");
}

const fs::path& Clips::mpeg4Mkv() const {
    return made("mpeg4 ac3.mkv",
                "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 "
                "-c:v mpeg4 -c:a ac3");
}

const fs::path& Clips::hevc10() const {
    return made("hevc10.mkv",
                "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le "
                "-x265-params log-level=error");
}

const fs::path& Clips::longMp4() const {
    return made("long.mp4", "-f lavfi -i testsrc=size=160x120:rate=50 -t 12 -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

void makeSparseCopy(const fs::path& from, const fs::path& to, std::uintmax_t size) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Growing the file adds zero bytes at the end; a size below the source's would cut it short.
    fs::resize_file(to, size);
}

int childrenNamed(const std::string& comm) {
    const std::string self = std::to_string(::getpid());
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process can exit between the listing and this read, and other entries have no stat
        // file, so unreadable ones are skipped.
        if (!stat || !std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // The name may itself contain parentheses, hence the search for the last one. In "12 (a)
        // b) S 7" the name is "a) b", and skipping two characters leaves "S 7".
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self && line.substr(open + 1, close - open - 1) == comm) ++count;
    }
    return count;
}

}  // namespace mediatest
