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

// True while this process's server listens: from the bind of its port until it stops.
bool ServerListening();

// The tray's quit action: stops the running server within 5 seconds ("服务器已关闭", or
// "服务器关闭错误: …"); does nothing before the server exists.
void shutdownServer();

}  // namespace core
