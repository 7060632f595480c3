#pragma once
// File-system failures as texts in the form "<operation> <path>: <reason>".
#include <string_view>

#include "utils/Error.h"

namespace serverFileManagement {

utils::Error sysError(std::string_view op, std::string_view path, int err);
// A fixed text followed by ": " and a detail (a path, an entry name, a cause).
utils::Error withDetail(std::string_view text, std::string_view detail);
// True for a sysError made from `errnum`.
bool hasReason(const utils::Error& err, int errnum);
// True for a sysError made from ENOENT.
bool isNotFound(const utils::Error& err);

}  // namespace serverFileManagement
