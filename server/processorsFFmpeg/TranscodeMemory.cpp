#include "processorsFFmpeg/TranscodeMemory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace processorsFFmpeg {

namespace {

// Measured (peak RSS) for the live transcode's arguments (libx264 baseline, fast, zero latency):
// about 88 MiB whatever the picture, and 48 bytes per pixel of the source for the decoder's and
// the encoder's frames (MPEG-4 at 1920x1080: 188 MB, at 3840x2160: 483 MB); HEVC a third more
// per pixel (1920x1080: 218 MB).
constexpr std::uint64_t kBaseBytes = 88ull << 20;
constexpr std::uint64_t kBytesPerPixel = 48;
// The thumbnail filter's batch of 100 frames, measured the same way: 4K MPEG-4 1.59 GB, 1080p
// 446 MB (the estimate is about a tenth above both).
constexpr std::uint64_t kBatchFrameBytesPerPixel = 3;  // per two pixels: yuv420p

// Decoders that keep up to 16 reference frames (and larger pictures per frame).
bool keepsManyFrames(const std::string& codec) {
    static const char* const kCodecs[] = {"hevc", "h265", "vp9", "av1"};
    return std::any_of(std::begin(kCodecs), std::end(kCodecs), [&](const char* c) { return codec == c; });
}

// Pixels of a picture; an unknown size counts as 1080p.
std::uint64_t pixelsOf(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) width = 1920, height = 1080;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// The first line of a file; empty when it cannot be read.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A byte count as a cgroup file writes it; 0 for "max" or anything else.
std::uint64_t bytesOf(const std::string& text) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// The least limit named by `file` in the group at `path` below `root` and in the groups above it.
std::uint64_t groupLimit(const std::string& root, std::string path, const std::string& file) {
    std::uint64_t least = 0;
    for (;;) {
        const std::uint64_t v = bytesOf(firstLine(root + (path == "/" ? "" : path) + "/" + file));
        if (v > 0 && (least == 0 || v < least)) least = v;
        if (path.empty() || path == "/") return least;
        const auto slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

std::uint64_t physicalMemory(const std::string& proc) {
    std::ifstream in(proc + "/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    while (in >> key >> kib) {
        if (key == "MemTotal:") return kib * 1024;
        in.ignore(256, '\n');
    }
    return 0;
}

}  // namespace

std::uint64_t transcodeMemoryEstimate(std::int64_t width, std::int64_t height, const std::string& codec) {
    const std::uint64_t perPixel = keepsManyFrames(codec) ? kBytesPerPixel * 4 / 3 : kBytesPerPixel;
    return kBaseBytes + pixelsOf(width, height) * perPixel;
}

std::uint64_t thumbnailMemoryEstimate(std::int64_t width, std::int64_t height, const std::string& codec,
                                      std::int64_t batch) {
    const std::uint64_t frames = static_cast<std::uint64_t>(std::max<std::int64_t>(batch, 1));
    return transcodeMemoryEstimate(width, height, codec) +
           pixelsOf(width, height) * frames * kBatchFrameBytesPerPixel / 2;
}

std::uint64_t serverMemoryLimit(const MemorySources& sources) {
    std::uint64_t limit = 0;
    std::ifstream groups(sources.proc + "/self/cgroup");
    // Lines "id:controllers:path": "0::path" is the cgroup v2 group, a line whose controllers
    // name "memory" the cgroup v1 memory group.
    for (std::string line; std::getline(groups, line);) {
        const auto first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        std::uint64_t v = 0;
        if (controllers.empty()) {
            // v2 alone is mounted at the root; beside v1 it is mounted at "unified".
            v = groupLimit(sources.cgroup, path, "memory.max");
            if (v == 0) v = groupLimit(sources.cgroup + "/unified", path, "memory.max");
        } else {
            std::stringstream names(controllers);
            for (std::string name; std::getline(names, name, ',');)
                if (name == "memory") v = groupLimit(sources.cgroup + "/memory", path, "memory.limit_in_bytes");
        }
        if (v > 0 && (limit == 0 || v < limit)) limit = v;
    }
    // cgroup v1 writes a huge number for "no limit": the physical memory bounds it.
    const std::uint64_t physical = physicalMemory(sources.proc);
    if (physical > 0 && (limit == 0 || limit > physical)) limit = physical;
    return limit;
}

std::uint64_t ffmpegMemoryBudget(std::uint64_t serverMemory) { return serverMemory / 2; }

}  // namespace processorsFFmpeg
