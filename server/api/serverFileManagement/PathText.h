#pragma once
// Lexical path handling of the file manager: paths from clients are joined and cleaned as text,
// never with std::filesystem::path::operator/ (which drops the left side when the right side is
// absolute).
#include <string>
#include <string_view>

namespace serverFileManagement {

// "/"-separated clean: repeated separators collapsed, "." removed, ".." resolved lexically (never
// above "/" for an absolute path), no trailing "/" except for "/" itself; "" gives ".".
std::string cleanPath(std::string_view path);
// Joins the non-empty parts with "/" and cleans the result ("" when both are empty).
std::string joinPath(std::string_view a, std::string_view b);
// The last element of a clean path ("/" for "/").
std::string baseName(std::string_view cleanPath);
// The parent of a clean absolute path ("/" for "/" and for "/x").
std::string parentPath(std::string_view cleanPath);
bool hasNul(std::string_view s);
// Made absolute against the working folder, then cleaned.
std::string absolutePath(std::string_view path);

}  // namespace serverFileManagement
