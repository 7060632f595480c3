#pragma once
// The user's default application for MP4 videos, as the desktop's MIME associations name it.
#include <string>
#include <string_view>
#include <variant>

namespace videocaller {

// The program of a desktop-entry command line ("vlc --started-from-file %U" → the full path of
// vlc found on PATH; an absolute program stays as it is), or the error text
// "无法解析命令行: <command line>".
std::variant<std::string, std::string> playerFromCommandLine(std::string_view commandLine);

// The program of the default application for video/mp4, or an error text.
std::variant<std::string, std::string> GetDefaultMediaPlayer();

}  // namespace videocaller
