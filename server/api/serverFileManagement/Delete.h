#pragma once
// Removing an entry with everything below it, links removed as links (never followed).
#include <string>

#include "utils/Error.h"

namespace serverFileManagement {

// Removes `name` in the folder `dirFd`; a missing entry counts as removed. `shownPath` names it
// in failures.
utils::Error removeTree(int dirFd, const std::string& name, const std::string& shownPath);

}  // namespace serverFileManagement
