#include "routers/PictureFolder.h"

#include <system_error>

#include "core/Config.h"
#include "routers/Router.h"

namespace routers {

std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root, std::string_view relative) {
    std::filesystem::path result = root;
    bool any = false;
    std::size_t pos = 0;
    while (pos <= relative.size()) {
        std::size_t next = relative.find('/', pos);
        if (next == std::string_view::npos) next = relative.size();
        std::string_view segment = relative.substr(pos, next - pos);
        pos = next + 1;
        if (segment.empty()) continue;
        if (segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos ||
            segment.find('\\') != std::string_view::npos) {
            return std::nullopt;
        }
        result /= std::string(segment);
        any = true;
    }
    if (!any) return std::nullopt;
    return result;
}

void servePictureFolder(http::Router& router, const std::string& prefix, const std::string& folderName) {
    auto serve = [folderName](http::Context& c) {
        std::filesystem::path root = std::filesystem::path(core::GetConfig()->system.filePath) / folderName;
        auto file = resolveInside(root, c.req.param("*"));
        std::error_code ec;
        if (!file || !std::filesystem::is_regular_file(*file, ec)) {
            handleNoRoute(c);
            return;
        }
        // The file answer sandboxes it: an uploaded "picture" holding HTML or script runs nothing.
        c.res.sendFile(*file);
    };
    router.handlePrefix("GET", prefix, serve);
    router.handlePrefix("HEAD", prefix, serve);
}

}  // namespace routers
