#pragma once
// Small videos made with ffmpeg once per test program, in a temporary folder removed at exit.
#include <filesystem>
#include <string>

namespace mediatest {

struct Clips {
    std::filesystem::path dir;
    std::filesystem::path h264Mp4;   // h264 + aac, 4 s, 320x240
    std::filesystem::path mpeg4Mkv;  // mpeg4 + ac3, 4 s, 320x240
    std::filesystem::path hevc10;    // hevc 10-bit (yuv420p10le), no audio, 2 s
    std::filesystem::path longMp4;   // h264 only, 12 s at 50 fps (600 frames)

    static const Clips& get();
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
