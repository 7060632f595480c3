/*
 * Lexical path work and folder listing for paths that may carry Windows separators or a drive
 * name. Listing lowers the wanted extensions once, then reads each folder sorted by name and
 * collects matching paths into one shared vector; the first failure travels back up and drops what
 * was collected. Cleaning works on the text alone, whereas sorting by time, the existence check
 * and the folder comparison call stat. No state is kept between calls.
 */
#include "utils/File.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace utils {

namespace fs = std::filesystem;

namespace {

constexpr char kSeparator = '/';

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Length of a leading drive name such as "C:" (Windows paths kept in the catalogue).
std::size_t volumeLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
        return 2;
    }
    return 0;
}

// The extension of the last element: from its last "." to the end, or "".
std::string extensionOf(const std::string& path) {
    // Stops at the first separator met from the end, so a dot in a folder name does not count:
    // "a.b/c" gives "". "x.tar.gz" gives ".gz", and ".mp4" is all extension.
    for (std::size_t i = path.size(); i > 0; --i) {
        char c = path[i - 1];
        if (c == '.') return path.substr(i - 1);
        if (isSeparator(c)) break;
    }
    return "";
}

// ASCII letters only and independent of the locale, so the bytes of UTF-8 names pass through
// unchanged.
std::string lower(std::string s) {
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string toSlashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Folder part before the last element, cleaned, with its drive name.
std::string dirOf(const std::string& path) {
    std::size_t vol = volumeLength(path);
    std::size_t i = path.size();
    while (i > vol && !isSeparator(path[i - 1])) --i;
    // The scan stops at the drive name, so "C:a.mp4" leaves an empty folder part, which cleans to
    // "." and gives "C:.".
    std::string dir = CleanPath(path.substr(vol, i - vol));
    return path.substr(0, vol) + dir;
}

// `lowerExts` must already be lower case with a leading dot; only the path's side is lowered here.
bool matchesExtension(const std::string& path, const std::vector<std::string>& lowerExts) {
    std::string ext = lower(extensionOf(path));
    return std::find(lowerExts.begin(), lowerExts.end(), ext) != lowerExts.end();
}

Error fsError(const std::string& op, const std::string& path, const std::error_code& ec) {
    return Error::plain(op + " " + path + ": " + ec.message());
}

// Entries of one folder in ascending byte order of their names, with whether each is a folder
// (a link is never a folder here: links are not followed).
Result<std::vector<std::pair<std::string, bool>>> readFolder(const std::string& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? "." : dir, ec);
    if (ec) return fsError("open", dir, ec);
    std::vector<std::pair<std::string, bool>> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        fs::file_status st = it->symlink_status(ec);
        if (ec) return fsError("lstat", it->path().string(), ec);
        entries.emplace_back(it->path().filename().string(), fs::is_directory(st));
    }
    // A failed increment turns the iterator into the end one, so the loop stops as if the folder
    // were finished; `ec` alone tells the two apart.
    if (ec) return fsError("readdirent", dir, ec);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// `dir` is clean; a child is joined as Join would, without doubling a root separator.
std::string joinClean(const std::string& dir, const std::string& name) {
    // Walking "." therefore yields "a/b.mp4" rather than "./a/b.mp4".
    if (dir == ".") return name;
    if (!dir.empty() && dir.back() == kSeparator) return dir + name;
    return dir + kSeparator + name;
}

// Depth first: a folder's files appear where the folder's name sorts, so "a/x.mp4" comes before
// "a.mp4", unlike in a sort of full paths. Links arrive as non-folders, so one pointing back up
// the tree cannot make the recursion endless.
Error walkTree(const std::string& dir, const std::vector<std::string>& exts,
               std::vector<std::string>& out) {
    auto entries = readFolder(dir);
    if (!entries) return entries.error();
    for (const auto& [name, isDir] : *entries) {
        // The entry's own name is kept as it is: on this system a backslash may be part of a name.
        std::string path = joinClean(dir, name);
        if (isDir) {
            if (Error e = walkTree(path, exts, out)) return e;
        } else if (matchesExtension(name, exts)) {
            out.push_back(path);
        }
    }
    return {};
}

Error collectFromFolder(const std::string& dir, const std::vector<std::string>& exts, bool recursive,
                        std::vector<std::string>& out) {
    if (!recursive) {
        auto entries = readFolder(dir);
        if (!entries) return entries.error();
        for (const auto& [name, isDir] : *entries) {
            if (!isDir && matchesExtension(name, exts)) out.push_back(joinClean(CleanPath(dir), name));
        }
        return {};
    }
    // The given folder itself may be a link to a folder; links below it are not followed.
    std::error_code ec;
    fs::file_status st = fs::status(dir, ec);
    if (ec) return fsError("lstat", dir, ec);
    // A path to a file is taken itself when its extension matches; without recursion the same path
    // fails in readFolder.
    if (!fs::is_directory(st)) {
        if (matchesExtension(dir, exts)) out.push_back(toSlashes(dir));
        return {};
    }
    return walkTree(CleanPath(dir), exts, out);
}

}  // namespace

// Keeps a stack of elements: "C:\films\..\x//a" sets "C:" aside, pushes films, pops it at "..",
// skips the empty element, and ends as "C:/x/a".
std::string CleanPath(const std::string& path) {
    std::size_t vol = volumeLength(path);
    std::string rest = path.substr(vol);
    bool rooted = !rest.empty() && isSeparator(rest[0]);
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && !isSeparator(rest[j])) ++j;
        std::string part = rest.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with nothing left to cancel is kept in a relative path ("../../a" stays) and
            // dropped at a root ("/../a" gives "/a").
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string out = rooted ? std::string(1, kSeparator) : std::string();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += kSeparator;
        out += parts[k];
    }
    if (out.empty()) out = ".";
    return path.substr(0, vol) + out;
}

Result<std::vector<std::string>> GetFilesByExtensions(const std::vector<std::string>& dirPaths,
                                                      const std::vector<std::string>& extensions,
                                                      bool recursive) {
    std::vector<std::string> out;
    if (dirPaths.empty() || extensions.empty()) return out;
    std::vector<std::string> exts;
    // "mp4" and ".MP4" both become ".mp4". The leading dot keeps files without an extension from
    // matching, and "tar.gz" matches nothing, since extensionOf gives just ".gz".
    for (const auto& e : extensions) exts.push_back(lower(!e.empty() && e[0] == '.' ? e : "." + e));
    for (const auto& dir : dirPaths) {
        if (Error e = collectFromFolder(dir, exts, recursive, out)) return e;
    }
    return out;
}

std::vector<std::string> SortFilesByOrder(std::vector<std::string> filePaths, int sortOrder) {
    switch (sortOrder) {
    case FileNameAsc:
        std::sort(filePaths.begin(), filePaths.end());
        return filePaths;
    case FileNameDesc:
        std::sort(filePaths.begin(), filePaths.end(), std::greater<>());
        return filePaths;
    case FileTimeAsc:
    case FileTimeDesc: {
        // Each file's time is read once; unreadable and repeated paths are left out.
        std::vector<std::pair<struct timespec, std::string>> timed;
        std::unordered_set<std::string> seen;
        for (auto& p : filePaths) {
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0) continue;
            timed.emplace_back(st.st_mtim, std::move(p));
        }
        auto earlier = [](const struct timespec& a, const struct timespec& b) {
            return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
        };
        // Descending order swaps the arguments instead of negating the result, which keeps the
        // ordering strict; paths of equal time stay in input order both ways.
        std::stable_sort(timed.begin(), timed.end(), [&](const auto& a, const auto& b) {
            return sortOrder == FileTimeAsc ? earlier(a.first, b.first) : earlier(b.first, a.first);
        });
        std::vector<std::string> out;
        for (auto& [t, p] : timed) {
            // The set copies the path before it is moved out. The name orders above keep repeated
            // paths.
            if (seen.insert(p).second) out.push_back(std::move(p));
        }
        return out;
    }
    default:
        return filePaths;
    }
}

std::string GetFileNameFromPath(const std::string& path, bool withExtension) {
    if (path.empty()) return ".";
    std::string p = path;
    while (!p.empty() && isSeparator(p.back())) p.pop_back();
    // The drive name goes after the trailing separators: "C:\films\" shrinks to "C:\films",
    // "\films", then "films", while "C:\" runs empty and gives "/".
    p = p.substr(volumeLength(p));
    std::size_t i = p.size();
    while (i > 0 && !isSeparator(p[i - 1])) --i;
    p = p.substr(i);
    if (p.empty()) return std::string(1, kSeparator);
    // A name that is all extension, such as ".mp4", becomes empty here.
    if (!withExtension) p.resize(p.size() - extensionOf(p).size());
    return p;
}

std::string GetDirPathFromFilePath(const std::string& filePath) { return toSlashes(dirOf(filePath)); }

std::string GetDirNameFromFilePath(const std::string& filePath) {
    return GetFileNameFromPath(dirOf(filePath), true);
}

bool FileExists(const std::string& path) {
    // stat follows links, so a link whose target is gone counts as not existing.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsSameDirectory(const std::string& path1, const std::string& path2) {
    // With "/m/x" an existing folder, "/m/x" and "/m/x/a.mp4" both give "/m/x"; if it does not
    // exist, "/m/x" gives "/m". Links are not resolved, so two names of one folder differ.
    auto folderOf = [](const std::string& p) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return CleanPath(p);
        return dirOf(p);
    };
    return folderOf(path1) == folderOf(path2);
}

bool IsSinglePathElement(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 brings the NUL into the set; without it the text would end before that
    // byte.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace utils
