#include "core/Init.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/Cache.h"
#include "core/Config.h"
#include "core/Database.h"
#include "core/Keys.h"
#include "core/Log.h"
#include "core/StaleTempFiles.h"
#include "http/Server.h"
#include "models/Migrations.h"
#include "platform/PortFree.h"
#include "routers/Router.h"

namespace core {

namespace {

// The running server, published for the tray's quit action (set while the listener runs).
std::atomic<http::Server*> runningServer{nullptr};
// From the bind of the port until the server stops: before it, what answers on the port is
// another process.
std::atomic<bool> listening{false};
// Held while another thread shuts the running server down: the server's run ends during that
// shutdown, and the server must outlive the call.
std::mutex shuttingDown;

// Checks system.Env; an empty value means "debug".
void checkRunMode(const std::string& env) {
    if (env.empty() || env == "debug" || env == "release" || env == "test") return;
    Panic(fmt::format("unknown run mode: {} (available modes: debug release test)", env));
}

void freePort(int port) {
    if (!platform::isPortInUse(port)) return;
    std::cout << fmt::format("端口 {} 已被占用，尝试释放...\n", port) << std::flush;
    if (platform::killProcessOnPort(port)) {
        std::cout << fmt::format("已尝试释放端口 {}，等待进程结束...\n", port) << std::flush;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    } else {
        std::cout << fmt::format("无法释放端口 {}\n", port) << std::flush;
    }
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGINT: return "interrupt";
        case SIGTERM: return "terminated";
        default: return "signal";
    }
}

// Waits for a stop signal, then stops the server within 5 seconds.
void gracefulShutdown(http::Server& server, const sigset_t& stopSignals) {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::cout << "Received signal: " << signalName(sig) << "\n" << std::flush;
    if (!server.shutdown(std::chrono::seconds(5))) {
        std::cout << "Server shutdown failed: context deadline exceeded\n" << std::flush;
    }
    std::cout << "Server exiting" << std::endl;
}

}  // namespace

void Init() {
    SetConfig(initConf());
    auto cfg = GetConfig();
    // A key failure does not stop the start: token operations report it later.
    (void)initJwtCert(cfg->jwt.privateKeyPath, cfg->jwt.publicKeyPath);
    initCache(cfg->cache);
    logInit(cfg->system.logFilePath, cfg->system.logLevel);
    connectDatabase();
}

int serverInit(bool trayMode, const sigset_t& stopSignals) {
    Init();

    {
        db::Session session = DBS();
        if (auto err = models::DB_Init(session)) {
            std::cout << err.text() << std::endl;
            // A server that did not start must not report success.
            return 1;
        }
    }

    auto cfg = GetConfig();
    checkRunMode(cfg->system.Env);

    http::Router router;
    routers::InitRouter(router);

    std::string address = fmt::format("{}:{}", cfg->system.serverHost, cfg->system.port);
    freePort(static_cast<int>(cfg->system.port));

    http::ServerOptions options;
    options.host = cfg->system.serverHost;
    options.port = static_cast<unsigned short>(cfg->system.port);
    options.tempDir = UploadTempDir().string();
    RemoveStaleTempFiles(options.tempDir, kConfigFile);
    http::Server server(options, router);
    runningServer = &server;

    std::thread listener([&server] {
        try {
            server.listen();
        } catch (const std::exception& e) {
            StdLogFatal(fmt::format("Failed to start server: {}", e.what()));
        }
        listening = true;
        server.run();
        listening = false;
    });
    std::cout << "Server started:  " << address << std::endl;

    if (!trayMode) gracefulShutdown(server, stopSignals);
    listener.join();
    {
        std::lock_guard lock(shuttingDown);
        runningServer = nullptr;
    }
    return 0;
}

bool ServerListening() { return listening; }

void shutdownServer() {
    std::lock_guard lock(shuttingDown);
    http::Server* server = runningServer.load();
    if (!server) return;
    if (server->shutdown(std::chrono::seconds(5))) {
        std::cout << "服务器已关闭" << std::endl;
    } else {
        std::cout << "服务器关闭错误: context deadline exceeded\n" << std::flush;
    }
}

}  // namespace core
