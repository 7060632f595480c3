/*
 * Deletes leftover temporary files by name prefix from two folders, and supplies the upload folder
 * itself. Both scans go through removeMatching(), which counts what it deleted and treats a file
 * system error as nothing to do, so a missing folder simply adds 0.
 */
#include "core/StaleTempFiles.h"

#include <system_error>

#include "core/Log.h"

namespace core {
namespace {

std::size_t removeMatching(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code ec;
    std::size_t removed = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Searching from position 0 only makes this a starts-with test; a name that is just the
        // prefix is kept.
        if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
        std::error_code typeError, removeError;
        const auto status = it->symlink_status(typeError);  // a link goes, never what it points to
        if (typeError || !(std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) continue;
        if (std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

}  // namespace

std::filesystem::path UploadTempDir() {
    std::filesystem::path dir = std::filesystem::absolute("upload-tmp");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Set on every call, so a folder that already existed becomes owner-only too.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    return dir;
}

std::size_t RemoveStaleTempFiles(const std::filesystem::path& uploadDir, const std::filesystem::path& configFile) {
    std::filesystem::path configFolder = configFile.parent_path();
    // A bare file name has an empty parent path, which cannot be listed.
    if (configFolder.empty()) configFolder = ".";
    const std::size_t removed = removeMatching(uploadDir, "trovix-upload-") +
                                removeMatching(configFolder, configFile.filename().string() + ".tmp-");
    if (removed > 0) StdLog("removed " + std::to_string(removed) + " temporary files left by an earlier run");
    return removed;
}

}  // namespace core
