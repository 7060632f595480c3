// trovix_video_caller: the handler of trovixvideoplay:// links. It turns the link back into the
// server's stream address and starts the user's media player on it.
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "DefaultPlayer.h"
#include "Link.h"
#include "PlayerConfig.h"

namespace {

// The standard logger's fatal line: local date and time in front, then status 1.
[[noreturn]] void fatal(const std::string& message) {
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", std::localtime(&now));
    std::cerr << stamp << " " << message << std::endl;
    std::exit(1);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// A browser starts the handler in a working folder of its own: the configuration is read from
// the program's folder, where the package puts it.
std::filesystem::path configPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("config.json") : self.parent_path() / "config.json";
}

// The player: the configured program, or the user's default application for MP4 videos.
struct Player {
    std::string program;
    std::optional<videocaller::DefaultPlayer> defaultApp;
};

Player choosePlayer() {
    const auto config = videocaller::ReadConfig(configPath());
    if (const auto* c = std::get_if<videocaller::Config>(&config);
        c && !c->PlayerPath.empty() && exists(c->PlayerPath)) {
        std::cout << "使用自定义播放器路径: " << c->PlayerPath << std::endl;
        return {c->PlayerPath, std::nullopt};
    }
    auto found = videocaller::GetDefaultMediaPlayer();
    if (found.index() == 1) fatal("无法获取默认播放器路径: " + std::get<1>(found));
    auto& player = std::get<0>(found);
    std::cout << "使用系统默认播放器: " << player.program << std::endl;
    return {player.program, std::move(player)};
}

}  // namespace

int main(int argc, char** argv) {
    const Player player = choosePlayer();
    if (!exists(player.program)) {
        fatal("播放器路径不存在: " + player.program + ": no such file or directory");
    }
    if (argc < 2) return 0;

    const std::string address = videocaller::repairLink(argv[1]);
    if (!videocaller::isStreamAddress(address)) fatal("不是视频地址: " + address);
    std::cout << "播放视频: " << address << std::endl;
    const std::string error = player.defaultApp
                                  ? videocaller::launchDefaultPlayer(*player.defaultApp, address)
                                  : videocaller::launchPlayer(player.program, address);
    if (!error.empty()) {
        std::cout << "无法启动播放器: " << error << "\n" << std::flush;
        return 0;
    }
    std::cout << "已启动播放器，请等待视频播放完成..." << std::endl;
    return 0;
}
