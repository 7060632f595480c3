#pragma once
// Small videos made with ffmpeg in a temporary folder removed at exit. ctest runs every case as
// a program of its own, so each clip is made on first use: a case pays only for the clips it reads.
#include <filesystem>
#include <map>
#include <string>

namespace mediatest {

class Clips {
public:
    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& h264Mp4() const;   // h264 + aac, 4 s, 320x240
    const std::filesystem::path& mpeg4Mkv() const;  // mpeg4 + ac3, 4 s, 320x240
    const std::filesystem::path& hevc10() const;    // hevc 10-bit (yuv420p10le), no audio, 2 s
    const std::filesystem::path& longMp4() const;   // h264 only, 12 s at 50 fps (600 frames)

    static const Clips& get();

private:
    Clips();
    ~Clips();
    // The clip `name` in dir(), made by the ffmpeg arguments `args` if it is not there yet.
    const std::filesystem::path& made(const std::filesystem::path& name, const std::string& args) const;

    std::filesystem::path dir_;
    mutable std::map<std::filesystem::path, std::filesystem::path> made_;
};

// A file of `size` bytes whose first bytes are `head` and the rest a hole (truncate).
void makeSparseCopy(const std::filesystem::path& from, const std::filesystem::path& to, std::uintmax_t size);

// Runs a shell line for fixtures; fails the test program when it does not succeed.
void sh(const std::string& line);
// Output of a shell line.
std::string shOut(const std::string& line);

// Child processes of this process whose command name is `comm` (zombies included).
int childrenNamed(const std::string& comm);

}  // namespace mediatest
