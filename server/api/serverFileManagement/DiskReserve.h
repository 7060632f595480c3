#pragma once
// The free space an unpacking leaves to the rest of the machine: the larger of `reserveFloor`
// (1 GiB) and 5 % of the file system. An archive may expand a thousandfold; filling the disk
// would break every other writer on it.
#include <atomic>
#include <cstdint>

namespace serverFileManagement {

// Tests lower it to use a small file system.
extern std::atomic<std::uint64_t> reserveFloor;

// Bytes that may still be written on the file system holding `fd` without cutting into the
// reserve; 0 when they cannot be read.
std::uint64_t roomAboveReserve(int fd);

}  // namespace serverFileManagement
