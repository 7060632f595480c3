#include "processors/ImageBrowser.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "errorMessage/ErrorCodes.h"
#include "processors/ResourcesDramaSeries.h"
#include "utils/File.h"
#include "utils/Image.h"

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

// A relative name that stays inside its folder.
bool isInsideName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = name.find('/', start);
        if (!utils::IsSinglePathElement(name.substr(start, slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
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
    auto kind = fileExtensions().find(fileType);
    if (kind == fileExtensions().end()) return std::vector<std::string>{};
    auto paths = utils::GetFilesByExtensions({*folder}, kind->second, true);
    if (!paths) return paths.error();
    std::string prefix = utils::CleanPath(*folder);
    if (prefix.back() != '/') prefix += '/';
    std::vector<std::string> names;
    names.reserve(paths->size());
    for (auto& p : *paths) names.push_back(p.compare(0, prefix.size(), prefix) == 0 ? p.substr(prefix.size()) : p);
    return names;
}

utils::Result<ImageFile> FilesCL::FilesImage(const std::string& dramaSeriesId, const std::string& fileName,
                                             int thumbWidth, int thumbLevel) const {
    auto src = ResourcesDramaSeries{}.GetSrc(dramaSeriesId);
    if (!src) return src.error();
    auto folder = checkSrcFolder(*src);
    if (!folder) return folder.error();
    const utils::Error missing =
        errorMessage::WrapError(errorMessage::Err_Resources_Play_Src_Error, utils::Error::plain(fileName));
    if (!isInsideName(fileName)) return missing;
    const std::string path = utils::CleanPath(*folder + "/" + fileName);
    auto st = statOrSrcError(path);
    if (!st) return st.error().isCoded() ? missing : st.error();
    if (!S_ISREG(st->st_mode)) return missing;
    auto bytes = utils::ImageToBytes(path);
    if (!bytes) return bytes.error();
    auto scaled = utils::ScaleImage(*bytes, thumbWidth, thumbLevel);
    if (!scaled) return scaled.error();
    return ImageFile{std::move(*scaled), ContentTypeOf(fileName)};
}

}  // namespace processors
