#pragma once
// Runs after a pack has added its last entry and before libzip reads the files into the archive.
// Empty in the server; tests change the packed files here, as another program could at that
// moment.
#include <functional>

namespace serverFileManagement {

extern std::function<void()> beforeArchiveWritten;

}  // namespace serverFileManagement
