#pragma once
// The file manager opens every path beneath its root folders with the shared openat2 helpers.
#include <cstdint>

#include "utils/Beneath.h"

namespace serverFileManagement {

using utils::openat2Resolve;
using utils::reopenFd;
using utils::resolveBeneath;
using utils::resolveInRoot;

// utils::openUnderRoot, except that a path whose link leads out of the root fails with EXDEV
// whether or not the link's target exists, so no answer tells what lies outside the roots. A
// target that is missing inside the root, reached through an absolute link, fails the same way.
int openWithinRoot(int rootFd, const char* rel, int flags, std::uint64_t resolve);

}  // namespace serverFileManagement
