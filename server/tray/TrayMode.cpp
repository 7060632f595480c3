#include "tray/TrayMode.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "core/Config.h"
#include "core/Init.h"
#include "routers/EmbeddedFolder.h"
#include "tray/DisplayLost.h"
#include "tray/IconFolder.h"
#include "tray/ServerReady.h"
#include "tray/TrayIndicator.h"
#include "tray/TrayMenu.h"
#include "tray/TrayWindows.h"

namespace tray {
namespace {

// The quit item and a stop signal may come at the same moment: the tray stops once, and the later
// caller waits for that stop instead of reaching a server whose thread has already destroyed it.
// The windows the tray opened close first: they would otherwise stay open on a dead server.
void stopOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        trayWindows().closeAll(std::chrono::seconds(2));
        core::shutdownServer();
    });
}

// Starts the server on a thread of its own and waits (100 × 50 ms at most) for the configuration
// to name a host; gives the address "host:port".
std::string startServerInBackground(const sigset_t& stopSignals) {
    std::thread([stopSignals] { core::serverInit(true, stopSignals); }).detach();
    std::shared_ptr<const config::Config> cfg;
    for (int i = 0; i < 100; ++i) {
        cfg = core::GetConfig();
        if (cfg && !cfg->system.serverHost.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string address =
        cfg ? fmt::format("{}:{}", cfg->system.serverHost, cfg->system.port) : std::string(":");
    std::cout << fmt::format("服务器地址: {}\n", address) << std::flush;
    return address;
}

// Runs `work` on the thread of gtk_main and waits for it.
template <class F>
auto onGtkThread(F work) {
    using Result = decltype(work());
    std::packaged_task<Result()> task(std::move(work));
    auto result = task.get_future();
    g_main_context_invoke(nullptr, +[](gpointer data) -> gboolean {
        (*static_cast<std::packaged_task<Result()>*>(data))();
        return G_SOURCE_REMOVE;
    }, &task);
    return result.get();
}

void onTrayReady(std::vector<std::string> args, sigset_t stopSignals) {
    const std::string address = startServerInBackground(stopSignals);
    auto icon = routers::htmlFS().readFile("html/icon256.png");
    const std::string_view png = icon ? *icon : std::string_view{};
    const TrayMenu menu = onGtkThread([&] { return CreateTrayMenu(png, address); });
    // Without an icon on the desktop, the window is the user's only way to the server: closing
    // its last one stops the server as the quit item does.
    trayWindows().whenLastClosed([events = menu.events] {
        if (onGtkThread(TrayIconShown)) return;
        std::cout << "系统托盘不可用，应用程序窗口已全部关闭" << std::endl;
        events->push(TrayEvent::Quit);
    });
    menu.HandleEvents(stopOnce);
    for (const auto& a : args) {
        if (a == "--open-app" || a == "-o") {
            std::thread([address] {
                waitForServerReady(address, core::ServerListening);
                TrayMenu::OpenAppClicked();
            }).detach();
            break;
        }
    }
}

[[noreturn]] void onTrayExit() {
    RemoveIconFolder();
    std::cout << "系统托盘退出" << std::endl;
    // Threads of the server may still run: end without running static destructors under them.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

void runTrayMode(const std::vector<std::string_view>& args, const sigset_t& stopSignals) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "系统托盘不可用: 无法连接到显示，以服务器模式继续运行" << std::endl;
        // As in server mode, where the end of a terminal's session ends the process.
        sigset_t serverSignals = stopSignals, hangUp;
        sigdelset(&serverSignals, SIGHUP);
        sigemptyset(&hangUp);
        sigaddset(&hangUp, SIGHUP);
        pthread_sigmask(SIG_UNBLOCK, &hangUp, nullptr);
        std::exit(core::serverInit(false, serverSignals));
    }
    // A display that goes away (the user's session ended) ends the tray as a stop signal does.
    whenDisplayLost([] {
        stopOnce();
        onTrayExit();
    });
    // The stop signals stay blocked in every thread; here they end the tray like its quit item,
    // so a session logout (SIGHUP) or `kill` never leaves a server that cannot be stopped.
    std::thread([stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        stopOnce();
        g_idle_add(+[](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }, nullptr);
    }).detach();

    // A start that fails ends the process from the server's thread (std::quick_exit): it leaves
    // no icon folder behind either.
    std::at_quick_exit(RemoveIconFolder);
    std::thread(onTrayReady, std::vector<std::string>(args.begin(), args.end()), stopSignals)
        .detach();
    gtk_main();
    onTrayExit();
}

}  // namespace tray
