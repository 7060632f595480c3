#include "routers/PictureFolder.h"

#include "core/Config.h"
#include "http/ContentType.h"
#include "response/OpenedFile.h"
#include "routers/Router.h"
#include "utils/RegularFile.h"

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

namespace {

// Opens the picture as a regular file reached without a link leading out of the folder, never
// blocking, and gives the path that names the opened file (nothing when there is no such file),
// with its type set by the extension.
std::optional<std::filesystem::path> openPicture(http::Context& c, const std::filesystem::path& root,
                                                 const std::filesystem::path& file) {
    const int fd = utils::openRegularBeneath(root.string(), file.lexically_relative(root).string());
    if (fd < 0) return std::nullopt;
    if (std::string type = http::contentTypeByExtension(file); !type.empty()) c.res.setHeader("Content-Type", type);
    return response::KeepOpenedFile(c, fd);
}

}  // namespace

void servePictureFolder(http::Router& router, const std::string& prefix, const std::string& folderName) {
    auto serve = [folderName](http::Context& c) {
        std::filesystem::path root = std::filesystem::path(core::GetConfig()->system.filePath) / folderName;
        auto file = resolveInside(root, c.req.param("*"));
        if (file) file = openPicture(c, root, *file);
        if (!file) {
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
