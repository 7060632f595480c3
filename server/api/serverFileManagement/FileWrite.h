#pragma once
// Writing files without losing what was there: content goes to a temporary file in the same
// folder, which then replaces the old file by rename (keeping its mode); a failed write leaves
// the old content.
#include <functional>
#include <string>

#include "utils/Error.h"

namespace serverFileManagement {

// Writes the bytes of the temporary file through `fill` (given its descriptor) and renames it
// over `name` in the folder `dirFd`. `shownPath` names the target in failures. The target must
// be absent or a regular file; a folder there fails with "目标路径是目录，无法写入文件".
utils::Error replaceFile(int dirFd, const std::string& name, const std::string& shownPath,
                         const std::function<utils::Error(int fd)>& fill);

// The same with the whole content of the file open as `source`, which this server made and no
// longer needs (an upload's temporary file): on the same file system it is linked into place
// instead of copied.
utils::Error replaceFileAdopting(int dirFd, const std::string& name, const std::string& shownPath, int source);

// Copies everything from `from` (at its current offset) to `to`, in the kernel where it can.
// `shownPath` names the target in failures.
utils::Error copyContents(int from, int to, const std::string& shownPath);

// Writes all of `data`.
utils::Error writeAll(int fd, std::string_view data, const std::string& shownPath);

}  // namespace serverFileManagement
