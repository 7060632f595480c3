#pragma once
// The built trovix_server run as a child process in a temporary working folder, for tests of the
// program as a whole (start-up lines, signals, port handling).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A free TCP port on 127.0.0.1 (bound once and released); the same as freeLoopbackPort().
int FreePort();
// True once a TCP connection to 127.0.0.1:port succeeds; waits up to `timeoutMs`.
bool WaitForPort(int port, int timeoutMs = 30000);

// The text of a "config.yaml" that listens on 127.0.0.1:port, keeps its SQLite database, keys
// and log under the working folder and runs with the given Env. `extra` replaces whole sections
// (e.g. "mysql:\n    host: ...") and is appended last.
std::string MinimalConfigYaml(int port, const std::string& env = "release");

class ServerProcess {
public:
    // Creates a fresh working folder (removed by the destructor).
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    void writeConfig(const std::string& yaml) const;

    // Starts the program with `args`; standard output and error go to files in the folder. When
    // the program ends, a sanitizer report in its output (or, in a sanitized build, a sanitizer's
    // exit status) fails the running test with the report.
    void start(const std::vector<std::string>& args = {});
    pid_t pid() const { return pid_; }
    // Sends `sig` and waits up to `timeoutMs` for the exit; the exit status, or nullopt when the
    // process did not end (it is then killed).
    std::optional<int> stop(int sig, int timeoutMs = 8000);
    // Waits for the process to end by itself.
    std::optional<int> waitExit(int timeoutMs);
    bool running();

    std::string stdoutText() const;
    std::string stderrText() const;
    // Waits until standard output contains `text`.
    bool waitForOutput(const std::string& text, int timeoutMs = 30000) const;

private:
    void failOnSanitizerReport() const;

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
};

}  // namespace testsupport
