// Entry of trovix_server: picks the run mode, runs the start-up and serves until a signal.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Init.h"
#include "tray/TrayMode.h"

namespace {

bool wantsTray(const std::vector<std::string_view>& args) {
    for (auto a : args) {
        if (a == "--tray" || a == "-t") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const bool tray = wantsTray(args);
    // Block the stop signals before any thread exists, so every thread inherits the mask and the
    // main thread alone receives them through sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The end of the user's session stops the tray as its quit item does.
    if (tray) sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (tray) {
        std::cout << "以系统托盘模式运行" << std::endl;
        tray::runTrayMode(args, stopSignals);
    }
    std::cout << "以服务器模式运行" << std::endl;
    return core::serverInit(false, stopSignals);
}
