#pragma once
// config.json beside the program: {"palyerPath": "<full path of the media player>"}. The key's
// spelling is what the shipped file and users' copies hold.
#include <filesystem>
#include <string>
#include <variant>

namespace videocaller {

struct Config {
    std::string PlayerPath;
};

// The configuration, or the error text ("无法打开配置文件: …", "读取配置文件失败: …",
// "解析配置文件失败: …").
std::variant<Config, std::string> ReadConfig(const std::filesystem::path& path);

}  // namespace videocaller
