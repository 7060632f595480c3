#pragma once
// Runs when a call on several paths (copy, move, delete, permissions, pack) has checked them all
// and before its first write. Empty in the server; tests replace a checked path here, as another
// program could at that moment.
#include <functional>

namespace serverFileManagement {

extern std::function<void()> afterPathsChecked;

// Runs the hook when one is set.
inline void pathsChecked() {
    if (afterPathsChecked) afterPathsChecked();
}

}  // namespace serverFileManagement
