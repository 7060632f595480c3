#pragma once
// Opening a file or folder with the desktop's default application on the server machine.
//
// Runs `xdg-open <path>` through the process layer, detached (own session, stdio on /dev/null,
// no parent-death signal, so the opened application outlives the server), and waits only briefly
// for its exit status: a failure within that time is the error ("exit status 4", or the start
// failure); an opener still running afterwards is left to finish and is reaped in the background.
//
// The environment value TROVIX_OPENER names another opener program (tests point it at a script
// that records its argument).
#include <string>

#include "utils/Error.h"

namespace platform {

utils::Error openWithDefaultApp(const std::string& path);

// The argument handed to the opener: a relative path that starts with "-" gets "./" in front so
// it is never read as an option.
std::string openerArgument(const std::string& path);

}  // namespace platform
