#pragma once
// Files that a request reaches by name inside a folder it belongs to (pictures of an episode's
// folder, subtitles and playlists beside a video, NFO files and their pictures): only a regular
// file counts, it is reached without a link leading out of the folder, and opening it never
// blocks (a FIFO or a device is simply no such file).
#include <cstddef>
#include <string>

#include "utils/Error.h"

namespace utils {

// Opens `rel` (relative, no ".." element) inside `folder` for reading. -1 with errno on failure:
// ENOENT when it is missing or not a regular file, EXDEV when it leads out of the folder.
int openRegularBeneath(const std::string& folder, const std::string& rel);

// The same for a path: the file named by its last element inside the folder that holds it.
int openRegularFile(const std::string& path);

// The whole content of such a file, refused when it holds more than `maxBytes`.
Result<std::string> readRegularFileBeneath(const std::string& folder, const std::string& rel, std::size_t maxBytes);
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);
// The same for a descriptor opened above (closed here); `name` is for the error texts.
Result<std::string> readOpenedFile(int fd, const std::string& name, std::size_t maxBytes);

}  // namespace utils
