#pragma once
// A real redis-server for tests: started on a free loopback port in a temporary folder,
// stopped by its process id.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testsupport {

class RedisServer {
public:
    // Starts the server (with `requirepass` when `password` is not empty) and waits until it
    // answers PING. Throws std::runtime_error when it does not come up.
    explicit RedisServer(std::string password = "");
    ~RedisServer();
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    int port() const { return port_; }
    const std::string& password() const { return password_; }
    // Stops the server now (the destructor does it otherwise).
    void stop();

private:
    bool start();
    bool answersPing() const;

    std::string password_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A loopback TCP port that was free a moment ago and that no other test of this machine's runs
// has been given.
int freeLoopbackPort();
// Claims `port` for this process as freeLoopbackPort() does: false when another test has it.
bool claimPort(int port);

}  // namespace testsupport
