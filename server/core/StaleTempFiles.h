#pragma once
// Temporary files of a server that ended abruptly (a crash, kill -9) are removed at the next
// start: spooled uploads and the half-written copies of "config.yaml".
#include <filesystem>

namespace core {

// The folder where multipart uploads are spooled while their request runs, below the server's
// working folder (created, owner-only, when missing).
std::filesystem::path UploadTempDir();

// Removes every spooled upload ("trovix-upload-*") in `uploadDir` and every "config.yaml.tmp-*"
// beside `configFile`; returns how many files went. Only one server runs in a working folder,
// so none of them can belong to a live request.
std::size_t RemoveStaleTempFiles(const std::filesystem::path& uploadDir, const std::filesystem::path& configFile);

}  // namespace core
