#pragma once
// The whole-file writes and reads of utils/AtomicFile.h, under the names the bootstrap code uses.
#include "utils/AtomicFile.h"

namespace core {

using utils::errnoText;
using utils::readWholeFile;
using utils::writeFileAtomic;

}  // namespace core
