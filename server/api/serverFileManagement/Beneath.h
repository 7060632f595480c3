#pragma once
// The file manager opens every path beneath its root folders with the shared openat2 helpers.
#include "utils/Beneath.h"

namespace serverFileManagement {

using utils::openat2Resolve;
using utils::openUnderRoot;
using utils::reopenFd;
using utils::resolveBeneath;
using utils::resolveInRoot;

}  // namespace serverFileManagement
