#pragma once
// Tray mode: the server starts on a background thread while the main thread runs the
// notification-area menu.
#include <signal.h>

#include <string_view>
#include <vector>

namespace tray {

// Runs the tray until its quit item, a stop signal (SIGINT, SIGTERM, SIGHUP: blocked by the
// caller) or the loss of its display ends it; then prints "系统托盘退出" and ends the process with
// status 0. Without a display it says so on standard error and serves as
// in server mode. `args` are the arguments after the program name ("-o"/"--open-app" opens the
// desktop window once the server answers).
[[noreturn]] void runTrayMode(const std::vector<std::string_view>& args,
                              const sigset_t& stopSignals);

}  // namespace tray
