#include "processors/ImageBrowser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "errorMessage/ErrorCodes.h"
#include "processors/ResourcesDramaSeries.h"
#include "utils/Beneath.h"
#include "utils/File.h"
#include "utils/Image.h"
#include "utils/RegularFile.h"
#include "utils/Utf8.h"

namespace processors {

namespace {

namespace fs = std::filesystem;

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

// Whether `rel` opens as a regular file inside `folder` (links that stay inside it count).
bool opensBeneath(const std::string& folder, const std::string& rel) {
    utils::FdCloser fd(utils::openRegularBeneath(folder, rel));
    return fd.fd >= 0;
}

// The servable files below `folder`/`rel`, depth first, each folder's entries in byte order.
// Links are never walked into; a link to a file inside the folder is listed.
utils::Error listServable(const std::string& folder, const std::string& rel, const std::vector<std::string>& exts,
                          std::vector<std::string>& out) {
    const std::string dir = rel.empty() ? folder : folder + "/" + rel;
    std::error_code ec;
    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.front() == '.') continue;
        const bool isDir = fs::is_directory(it->symlink_status(ec));
        if (ec) return utils::Error::plain("lstat " + it->path().string() + ": " + ec.message());
        entries.emplace_back(name, isDir);
    }
    if (ec) return utils::Error::plain("open " + dir + ": " + ec.message());
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isDir] : entries) {
        const std::string child = rel.empty() ? name : rel + "/" + name;
        // Names go out as JSON text: one that is not UTF-8 would arrive altered (U+FFFD) and name
        // no file when the client asks for it, so it is not listed.
        if (!utils::utf8::valid(name)) continue;
        if (isDir) {
            if (auto err = listServable(folder, child, exts, out)) return err;
        } else if (isServableName(child, exts) && opensBeneath(folder, child)) {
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
    if (auto err = listServable(utils::CleanPath(*folder), "", kind->second, names)) return err;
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
