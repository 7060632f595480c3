#pragma once
// The free space an unpacking leaves to the rest of the machine: 5 % of the file system. An
// archive may expand a thousandfold; filling the disk would break every other writer on it. The
// reserve grows with the volume, so a small volume (a USB stick, a small partition) still takes
// what fits on it.
#include <cstdint>

namespace serverFileManagement {

// Bytes that may still be written on the file system holding `fd` without cutting into the
// reserve; 0 when they cannot be read.
std::uint64_t roomAboveReserve(int fd);

}  // namespace serverFileManagement
