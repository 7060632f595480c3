#pragma once
// Replacing a file as a whole: the new content goes to a temporary file in the same folder, is
// synced and renamed over the target, so readers and crashes see either the old or the new file.
#include <filesystem>
#include <string_view>

#include "utils/Error.h"

namespace utils {

// Writes `content` to `path` with permissions `mode`. Fails with "<step> <path>: <reason>"; the
// target is untouched on failure.
utils::Error writeFileAtomic(const std::filesystem::path& path, std::string_view content, unsigned mode);

// Reads a whole file; fails with "open <path>: <reason>" or "read <path>: <reason>".
utils::Result<std::string> readWholeFile(const std::filesystem::path& path);

// strerror text starting in lower case, as error texts do.
std::string errnoText(int err);

}  // namespace utils
