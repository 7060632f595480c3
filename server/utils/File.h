#pragma once
// Path and folder-listing functions shared by the import and the episode path tools. Paths may
// come from Windows: both "\" and "/" separate elements and a drive name ("C:") may lead a path;
// this system writes "/" as its separator. Path texts compare byte for byte.
#include <string>
#include <vector>

#include "utils/Error.h"

namespace utils {

enum FilesSortOrder : int {
    FileNameAsc = 0,   // path text ascending
    FileNameDesc = 1,  // path text descending
    FileTimeAsc = 2,   // modification time, oldest first
    FileTimeDesc = 3,  // modification time, newest first
};

// Files of the folders whose extension (case-insensitive) is one of `extensions` ("mp4" and
// ".mp4" alike), as "/"-separated paths in walk order (entries by name, bytewise). Recursive
// walks do not follow links. Any file-system failure fails the whole call.
Result<std::vector<std::string>> GetFilesByExtensions(const std::vector<std::string>& dirPaths,
                                                      const std::vector<std::string>& extensions,
                                                      bool recursive);

// The paths in the named order; the time orders leave out paths that cannot be read.
std::vector<std::string> SortFilesByOrder(std::vector<std::string> filePaths, int sortOrder);

// Last element of the path, without its last extension when withExtension is false.
// "" gives "."; a path of separators only gives "/".
std::string GetFileNameFromPath(const std::string& path, bool withExtension);

// The cleaned folder part with "/" separators: C:\films\a.mp4 -> C:/films, a.mp4 -> ".".
std::string GetDirPathFromFilePath(const std::string& filePath);

// Name of the folder holding the path: C:/films/x/a.mp4 -> x; at a root -> "/"; a.mp4 -> ".".
std::string GetDirNameFromFilePath(const std::string& filePath);

// True when the path's information (file or folder) can be read.
bool FileExists(const std::string& path);

// Whether both paths name the same folder: a path naming an existing folder stands for itself,
// any other for its folder part; both are cleaned and compared bytewise ("/" equals "\").
bool IsSameDirectory(const std::string& path1, const std::string& path2);

// Lexical cleaning: repeated separators, "." and resolvable ".." elements and trailing
// separators removed, separators written as "/"; "" cleans to ".".
std::string CleanPath(const std::string& path);

// True for a non-empty name that stays one element inside a folder: no "/", "\" or NUL, and
// neither "." nor "..". Names built into picture paths from requests must pass this.
bool IsSinglePathElement(const std::string& name);

}  // namespace utils
