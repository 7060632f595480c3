/*
 * Each operation first checks that a caller's name is a single path element, then joins it to
 * path_ and touches the disk. Of is the only public way to build a folder, so the methods can rely
 * on a checked folder id.
 */
#include "utils/ImageFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "utils/File.h"
#include "utils/Image.h"

namespace utils {

namespace {

Error invalidName(const std::string& what, const std::string& name) {
    return Error::plain("invalid " + what + " for a picture folder: \"" + name + "\"");
}

}  // namespace

Result<ImageFolder> ImageFolder::Of(const std::string& root, const std::string& kind, const std::string& folderId) {
    if (!IsSinglePathElement(folderId)) return invalidName("folder id", folderId);
    return ImageFolder(CleanPath(root + "/" + kind + "/" + folderId));
}

Error ImageFolder::save(const std::string& name, const std::string& dataUrl) const {
    if (!IsSinglePathElement(name)) return invalidName("picture name", name);
    return SaveBase64AsImage(dataUrl, path_ + "/" + name);
}

Error ImageFolder::remove(const std::string& name) const {
    if (!IsSinglePathElement(name)) return invalidName("picture name", name);
    const std::string file = path_ + "/" + name;
    // ENOENT counts as success, so removing the same picture twice is harmless.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return Error::plain("remove " + file + ": " + std::strerror(errno));
    }
    return {};
}

Error ImageFolder::moveTo(const std::string& name, const ImageFolder& target) const {
    namespace fs = std::filesystem;
    if (!IsSinglePathElement(name)) return invalidName("picture name", name);
    const std::string from = path_ + "/" + name;
    std::error_code ec;
    // True only when a folder was really made, so an existing one keeps its mode. The mode is set
    // explicitly because the umask may have narrowed it.
    if (fs::create_directories(target.path_, ec)) {
        fs::permissions(target.path_, fs::perms(0755), fs::perm_options::replace, ec);
    }
    if (!ec) fs::rename(from, target.path_ + "/" + name, ec);
    // A missing source picture ends up here as no_such_file_or_directory and is passed over.
    if (ec && ec != std::errc::no_such_file_or_directory) return Error::plain("move " + from + ": " + ec.message());
    return {};
}

}  // namespace utils
