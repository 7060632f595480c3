#pragma once
// Content types of files: by the file name's extension, or sniffed from the first bytes.
#include <filesystem>
#include <string>
#include <string_view>

namespace http {

// The type for a file name's extension (case-insensitive), or "" when the extension is unknown.
std::string contentTypeByExtension(const std::filesystem::path& path);

// The type of content judged from its first bytes (at most 512 are looked at); always gives a
// type, "application/octet-stream" at worst.
std::string sniffContentType(std::string_view head);

inline constexpr std::size_t kSniffBytes = 512;

}  // namespace http
