#pragma once
// Reading a folder's entries from a descriptor ("." and ".." left out), in the kernel's order.
#include <dirent.h>

#include <string>
#include <vector>

namespace utils {

struct DirEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN;  // d_type
};

// Appends all entries of the folder open as `dirFd` (a readable O_DIRECTORY descriptor) to
// `out`. 0, or the errno of the failure.
int readDirEntries(int dirFd, std::vector<DirEntry>& out);

}  // namespace utils
