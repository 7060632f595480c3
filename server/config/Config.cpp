/*
 * Builds the MySQL connection string and rewrites relative root folders as absolute paths.
 */
#include "config/Config.h"

#include <filesystem>

namespace config {

std::string Mysql::Dsn() const {
    return user + ":" + password + "@tcp(" + host + ":" + std::to_string(port) + ")/" + db + "?" + config;
}

void ServerFileManagement::makeRootsAbsolute() {
    for (auto& root : rootPath) {
        if (root.empty() || root.front() == '/') continue;
        std::error_code ec;
        auto absolute = std::filesystem::absolute(root, ec).lexically_normal();
        if (ec) continue;
        std::string text = absolute.string();
        // With working folder /srv, "media/" becomes "/srv/media/" and then "/srv/media"; a bare
        // "/" keeps its slash.
        if (text.size() > 1 && text.back() == '/') text.pop_back();
        root = text;
    }
}

}  // namespace config
