#include "processors/ImageBrowser.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "errorMessage/ErrorCodes.h"
#include "processors/ResourcesDramaSeries.h"
#include "utils/Beneath.h"
#include "utils/DirEntries.h"
#include "utils/File.h"
#include "utils/Image.h"
#include "utils/RegularFile.h"
#include "utils/Utf8.h"

namespace processors {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// stat(); a missing path gives 2101, any other failure its own text.
utils::Result<struct stat> statOrSrcError(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st;
    if (errno == ENOENT || errno == ENOTDIR) return errorMessage::Err_Resources_Play_Src_Error;
    return utils::Error::plain("stat " + path + ": " + std::strerror(errno));
}

bool hasExtension(const std::string& name, const std::vector<std::string>& exts) {
    const auto dot = name.rfind('.');
    return dot != std::string::npos && std::find(exts.begin(), exts.end(), lower(name.substr(dot))) != exts.end();
}

// A name the browser may serve: relative, each element one plain name that does not start with
// "." (hidden files and folders stay private), no ".." anywhere, with one of the kind's extensions.
bool isServableName(const std::string& name, const std::vector<std::string>& exts) {
    if (name.empty() || name.find("..") != std::string::npos || !hasExtension(name, exts)) return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = name.find('/', start);
        const std::string element = name.substr(start, slash - start);
        if (!utils::IsSinglePathElement(element) || element.front() == '.') return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Whether `entry` of the open folder `dirFd` (`rel` below the root folder `rootFd`)
// opens as a regular file inside the root. A plain entry is opened where it lies; a link is
// followed only while it stays inside the root (one to a file inside counts).
bool opensBeneath(int rootFd, int dirFd, const utils::DirEntry& entry, const std::string& rel) {
    if (entry.type == DT_LNK) {
        utils::FdCloser ref(utils::openUnderRoot(rootFd, rel.c_str(), O_PATH, utils::resolveBeneath()));
        struct stat st {};
        if (ref.fd < 0 || ::fstat(ref.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        return utils::FdCloser(utils::reopenFd(ref.fd, O_RDONLY | O_NONBLOCK | O_NOCTTY)).fd >= 0;
    }
    if (entry.type != DT_REG) return false;  // a FIFO or a device is never opened
    utils::FdCloser fd(::openat(dirFd, entry.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    return fd.fd >= 0 && ::fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The servable files below the open folder `dirFd`, which is `rel` below the root folder
// `rootFd` (shown as `folder`), depth first, each folder's entries in byte order. Every step is
// taken from an open folder, never by the whole path again. Links are never walked into; a link
// to a file inside the root is listed.
utils::Error listServable(int rootFd, int dirFd, const std::string& folder, const std::string& rel,
                          const std::vector<std::string>& exts, std::vector<std::string>& out) {
    const std::string shown = rel.empty() ? folder : folder + "/" + rel;
    std::vector<utils::DirEntry> entries;
    if (int err = utils::readDirEntries(dirFd, entries)) return utils::Error::plain("open " + shown + ": " + std::strerror(err));
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (auto& entry : entries) {
        // Names go out as JSON text: one that is not UTF-8 would arrive altered (U+FFFD) and name
        // no file when the client asks for it, so it is not listed.
        if (entry.name.front() == '.' || !utils::utf8::valid(entry.name)) continue;
        if (entry.type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return utils::Error::plain("lstat " + shown + "/" + entry.name + ": " + std::strerror(errno));
            entry.type = IFTODT(st.st_mode);
        }
        const std::string child = rel.empty() ? entry.name : rel + "/" + entry.name;
        if (entry.type == DT_DIR) {
            utils::FdCloser sub(::openat(dirFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.fd < 0) return utils::Error::plain("open " + shown + "/" + entry.name + ": " + std::strerror(errno));
            if (auto err = listServable(rootFd, sub.fd, folder, child, exts, out)) return err;
        } else if (isServableName(child, exts) && opensBeneath(rootFd, dirFd, entry, child)) {
            out.push_back(child);
        }
    }
    return {};
}

}  // namespace

const std::map<FileType, std::vector<std::string>>& fileExtensions() {
    static const std::map<FileType, std::vector<std::string>> table = {
        {FilesCL_Image, {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tiff", ".webp", ".svg"}},
        {FilesCL_Video, {".mp4", ".avi", ".mkv", ".mov", ".wmv", ".flv", ".webm", ".m4v"}},
        {FilesCL_Audio, {".mp3", ".wav", ".flac", ".aac", ".ogg", ".wma", ".m4a"}},
        {FilesCL_Document, {".pdf", ".doc", ".docx", ".txt", ".xls", ".xlsx", ".ppt", ".pptx"}},
    };
    return table;
}

std::string FilesCL::ContentTypeOf(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : lower(fileName.substr(dot));
    static const std::map<std::string, std::string> types = {
        {".png", "image/png"}, {".bmp", "image/bmp"}, {".gif", "image/gif"},
        {".svg", "image/svg+xml"}, {".webp", "image/webp"}};
    auto it = types.find(ext);
    return it == types.end() ? "image/jpeg" : it->second;
}

utils::Result<std::string> FilesCL::checkSrcFolder(const std::string& src) {
    auto st = statOrSrcError(src);
    if (!st) return st.error();
    if (S_ISDIR(st->st_mode)) return src;
    const std::string parent = utils::GetDirPathFromFilePath(src);
    auto parentSt = statOrSrcError(parent);
    if (!parentSt) return parentSt.error();
    return parent;
}

utils::Result<std::vector<std::string>> FilesCL::FilesListByDramaSeriesId(const std::string& dramaSeriesId,
                                                                          FileType fileType) const {
    auto src = ResourcesDramaSeries{}.GetSrc(dramaSeriesId);
    if (!src) return src.error();
    auto folder = checkSrcFolder(*src);
    if (!folder) return folder.error();
    std::vector<std::string> names;
    auto kind = fileExtensions().find(fileType);
    if (kind == fileExtensions().end()) return names;
    const std::string root = utils::CleanPath(*folder);
    utils::FdCloser rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.fd < 0) return utils::Error::plain("open " + root + ": " + std::strerror(errno));
    if (auto err = listServable(rootFd.fd, rootFd.fd, root, "", kind->second, names)) return err;
    return names;
}

utils::Result<ImageFile> FilesCL::FilesImage(const std::string& dramaSeriesId, const std::string& fileName,
                                             int thumbWidth, int thumbLevel,
                                             const utils::DecodeBudget::Asker& asker) const {
    auto src = ResourcesDramaSeries{}.GetSrc(dramaSeriesId);
    if (!src) return src.error();
    auto folder = checkSrcFolder(*src);
    if (!folder) return folder.error();
    const utils::Error missing =
        errorMessage::WrapError(errorMessage::Err_Resources_Play_Src_Error, utils::Error::plain(fileName));
    if (!isServableName(fileName, fileExtensions().at(FilesCL_Image))) return missing;
    utils::FdCloser file(utils::openRegularBeneath(*folder, fileName));
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == EXDEV || errno == ELOOP) return missing;
        return utils::Error::plain("open " + fileName + ": " + std::strerror(errno));
    }
    auto scaled = utils::ScaleImageFile(file.fd, thumbWidth, thumbLevel, asker);
    if (!scaled) return scaled.error();
    if (*scaled) return ImageFile{ContentTypeOf(fileName), std::move(**scaled)};
    return ImageFile{ContentTypeOf(fileName), {}, std::exchange(file.fd, -1)};
}

}  // namespace processors
