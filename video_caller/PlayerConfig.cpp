#include "PlayerConfig.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace videocaller {

std::variant<Config, std::string> ReadConfig(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "无法打开配置文件: " + std::string(std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return "读取配置文件失败: " + std::string(std::strerror(errno));

    boost::system::error_code ec;
    const boost::json::value doc = boost::json::parse(text.str(), ec);
    if (ec) return "解析配置文件失败: " + ec.message();
    Config config;
    if (const auto* object = doc.if_object()) {
        if (const auto* player = object->if_contains("palyerPath"); player && player->is_string()) {
            config.PlayerPath = std::string(player->get_string());
        }
    }
    return config;
}

}  // namespace videocaller
