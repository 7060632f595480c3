#pragma once
// What the ffmpeg of a live transcode holds, estimated before it starts, and the memory that the
// server's ffmpeg may hold at once, so that live transcodes stay within the memory there is.
#include <cstdint>
#include <string>

namespace processorsFFmpeg {

// Bytes that a transcode of a `width` x `height` source in `codec` (ffprobe's codec name) holds:
// the decoder's reference frames and the encoder's frames scale with the picture; codecs that keep
// more reference frames cost more. An unknown size counts as 1080p.
std::uint64_t transcodeMemoryEstimate(std::int64_t width, std::int64_t height, const std::string& codec);
// Bytes that ffmpeg's thumbnail filter holds for such a source: a transcode's frames and, beside
// them, the batch of `batch` decoded frames it picks from (1.5 bytes per pixel each).
std::uint64_t thumbnailMemoryEstimate(std::int64_t width, std::int64_t height, const std::string& codec,
                                      std::int64_t batch);

// Where the process's memory bound is read from.
struct MemorySources {
    std::string proc = "/proc";             // holds self/cgroup and meminfo
    std::string cgroup = "/sys/fs/cgroup";  // the cgroup file systems
};

// The memory the server may use: the least limit of its memory group and the groups above it
// (cgroup v2 memory.max, or cgroup v1 memory.limit_in_bytes), at most the physical memory;
// 0 when none of it can be read.
std::uint64_t serverMemoryLimit(const MemorySources& sources = {});

// Of the server's memory, what live ffmpeg may hold: half, the rest being the server's own
// budgets (picture decodes, bodies, answers) and the system's.
std::uint64_t ffmpegMemoryBudget(std::uint64_t serverMemory);

}  // namespace processorsFFmpeg
