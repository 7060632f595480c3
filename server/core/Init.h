#pragma once
#include <signal.h>

namespace core {

// The bootstrap: configuration, key files, cache service, logger, database handle. Failures end
// the process as each step's rules say.
void Init();

// Start-up of the server: bootstrap, migrations, run mode, routes, port freeing, listening; in
// server mode it then waits for one of `stopSignals` (blocked by the caller) and shuts down.
// Returns the process exit status.
int serverInit(bool trayMode, const sigset_t& stopSignals);

}  // namespace core
