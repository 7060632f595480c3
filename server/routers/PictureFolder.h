#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/Router.h"

namespace routers {

// Serves the files of the folder `folderName` under the configured picture root
// (system.filePath) below `prefix`, for GET and HEAD. No listing; a path that names no regular
// file, or tries to leave the folder, answers the 404 JSON.
void servePictureFolder(http::Router& router, const std::string& prefix, const std::string& folderName);

// The file that `relative` (the request path below the prefix, already percent-decoded) names
// inside `root`, or nothing when it is empty or holds a "." or ".." segment, a NUL or a
// backslash, so that no name can climb out of the folder.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root, std::string_view relative);

}  // namespace routers
