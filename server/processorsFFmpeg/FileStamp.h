#pragma once
// What one stat says about a file, to tell whether a remembered result about it still holds.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <compare>

namespace processorsFFmpeg {

struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, mtimeNs = 0;
    bool regular = false;

    auto operator<=>(const FileStamp&) const = default;

    static std::optional<FileStamp> of(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return of(st);
    }

    // From a stat the caller made already (an fstat of the file it opened).
    static FileStamp of(const struct stat& st) {
        return FileStamp{st.st_dev, st.st_ino, st.st_size,
                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                         S_ISREG(st.st_mode)};
    }
};

}  // namespace processorsFFmpeg
