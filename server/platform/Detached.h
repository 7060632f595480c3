#pragma once
// Starting a program that lives on by itself (the desktop window, the server started by the
// launcher, a media player, the desktop's opener): its own session, no parent-death signal,
// standard streams on /dev/null. It is reaped in the background while this process runs (and by
// the system after that).
#include "platform/Process.h"

namespace platform {

// The started child, for a caller that waits briefly for its status before letting it go.
utils::Result<Child> startDetachedChild(const Command& cmd);

// Lets a running child go: a background thread reaps it when it ends.
void reapInBackground(Child child);

// Starts the program and lets it go; an error when it could not be started (not found, not
// executable, ...).
utils::Error startDetached(const Command& cmd);

}  // namespace platform
