#pragma once
// Permission texts: an unsigned octal number, digits only, up to 32 bits ("755", "0644").
#include <string_view>

#include <sys/types.h>

#include "utils/Error.h"

namespace serverFileManagement {

// The permission bits (masked with 0777), or "无效权限格式: <reason>".
utils::Result<mode_t> parsePermissions(std::string_view text);

}  // namespace serverFileManagement
