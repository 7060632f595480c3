#pragma once
// Starting a program that lives on by itself (the desktop window, the server started by the
// launcher, a media player): its own session, no parent-death signal, standard streams on
// /dev/null. The caller never waits for it; it is reaped in the background while this process
// runs (and by the system after that).
#include "platform/Process.h"

namespace platform {

// An error when the program could not be started (not found, not executable, ...).
utils::Error startDetached(const Command& cmd);

}  // namespace platform
