#pragma once
// The user's default application for MP4 videos, as the desktop's MIME associations name it.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace videocaller {

// The program of a desktop-entry command line ("vlc --started-from-file %U" → the full path of
// vlc found on PATH; an absolute program stays as it is), or the error text
// "无法解析命令行: <command line>".
std::variant<std::string, std::string> playerFromCommandLine(std::string_view commandLine);

struct DefaultPlayer {
    // The program its command line starts, for the messages and the check that it exists.
    std::string program;
    std::shared_ptr<GAppInfo> app;
};

// The default application for video/mp4, or an error text.
std::variant<DefaultPlayer, std::string> GetDefaultMediaPlayer();

// Starts the application on the address with its own command line (a Flatpak's or an
// "env …" entry's as much as a plain program's); an error text, or empty.
std::string launchDefaultPlayer(const DefaultPlayer& player, const std::string& address);

// Starts `program` with the address as its only argument, in a session of its own with its
// standard streams on /dev/null, without waiting; an error text, or empty.
std::string launchPlayer(const std::string& program, const std::string& address);

}  // namespace videocaller
