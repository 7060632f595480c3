#pragma once
// Waiting for the server to accept connections before the desktop window opens.
#include <chrono>
#include <functional>
#include <string>

namespace tray {

// Tries a TCP connection to `serverAddr` ("host:port"; host "0.0.0.0" or empty means this
// machine) every 500 ms, each within 1 s, until one succeeds ("服务器已准备就绪") or `limit`
// passes ("等待服务器启动超时"). True when the server answered. A try counts only while
// `ownServerListens()` is true: until this process's server has bound the port, whatever answers
// there is another process (a hung copy whose port is still being freed).
bool waitForServerReady(const std::string& serverAddr,
                        const std::function<bool()>& ownServerListens,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace tray
