/*
 * Runs the real trovix_server as a child process in a temporary folder of its own and watches its
 * port, output and exit. A test writes config.yaml there, calls start(), waits with WaitForPort()
 * or waitForOutput(), and ends the run with stop() or the destructor. Output goes to two files in
 * the folder, which are read afresh on each query. waitExit() reaps the child, stores its status
 * in exitStatus_ and fails the running test if a sanitizer reported something; once the status is
 * stored, no more signals are sent.
 */
#include "support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/BuildPaths.h"
#include "support/Redis.h"
#include "support/SanitizerReport.h"

// POSIX leaves it to the program to declare this variable, the environment that start() copies for
// the child.
extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// A file that does not exist reads as an empty string, so output can be asked for before the
// server has started.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The connection is closed at once; it only shows that something accepts on the port.
bool connectOnce(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The pointer array that exec takes for `strings`.
std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
    // The pointers refer to the strings' own buffers, so `strings` must outlive the result and
    // stay unchanged while it is used.
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

int FreePort() { return freeLoopbackPort(); }

// Each refused attempt is followed by a 50 ms pause. It does not look at the process, so a server
// that died early costs the whole timeout.
bool WaitForPort(int port, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (connectOnce(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The relative paths, such as ./db/trovix.db, resolve inside the temporary folder because start()
// makes it the server's working directory. The update address points at this machine, which keeps
// tests off the network. `port` and `env` go in unquoted, so `env` must be a plain YAML word.
std::string MinimalConfigYaml(int port, const std::string& env) {
    std::ostringstream y;
    y << "general:\n"
         "    logoName: Trovix\n"
         "    isAdminLogin: false\n"
         "    adminPassword: \"\"\n"
         "    isAutoCreateM3u8: true\n"
         "    language: zhCn\n"
         "    notAllowServerOpenFile: false\n"
         "sqlite3:\n"
         "    path: ./db/trovix.db\n"
         "    loggerLevel: silent\n"
         "system:\n"
         "    serverHost: 127.0.0.1\n"
         "    port: " << port << "\n"
         "    database: sqlite3\n"
         "    filePath: ./db/\n"
         "    Env: " << env << "\n"
         "    responseMsgLanguage: en\n"
         "    logFilePath: ./err.log\n"
         "    logLevel: Error\n"
         "    updateSoftConfig: http://127.0.0.1:1/updateConfig/updateSoftConfig.json\n"
         "play:\n"
         "    playVideoFormats:\n"
         "        - h264\n"
         "    playAudioFormats:\n"
         "        - aac\n"
         "jwt:\n"
         "    expiresAt: 86400\n"
         "    issuer: trovix\n"
         "    audience: trovix\n"
         "    subject: trovix\n"
         "    privateKeyPath: ./cert/jwtPrivate.key\n"
         "    publicKeyPath: ./cert/jwtPublic.key\n"
         "cache:\n"
         "    mode: freeCache\n"
         "    freeCache:\n"
         "        maxMemoryMB: 1\n"
         "        defaultExpireSec: 60\n"
         "serverFileManagement:\n"
         "    rootPath: []\n";
    return y.str();
}

ServerProcess::ServerProcess() {
    char tmpl[] = "/tmp/trovix-proc-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

ServerProcess::~ServerProcess() {
    // A sanitized server is asked to stop, so that its leak check at exit runs; one that had to
    // be killed could not finish it, which fails the test. A leak report is symbolized from the
    // debug information at exit, which takes seconds on a loaded machine.
    if (pid_ > 0 && !exitStatus_) {
        // A sanitized server gets 60 s for its leak check; any other has nothing to report and is
        // killed outright.
        constexpr int graceMs = kSanitizedBuild ? 60000 : 3000;
        // stop() gives no value when the time ran out, even though it then kills and reaps the
        // server. That empty result is what tells a cut-off leak check from a finished one.
        if (!stop(kSanitizedBuild ? SIGTERM : SIGKILL, graceMs) && kSanitizedBuild)
            ADD_FAILURE() << "trovix_server did not end within " << graceMs / 1000
                          << " s of SIGTERM and was killed before its leak check at exit could finish; its output:\n"
                          << stdoutText() << stderrText();
    }
    std::error_code ec;
    // Comes last, because the steps above still read the output files. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

void ServerProcess::writeConfig(const std::string& yaml) const {
    // Truncates, so a second call replaces the configuration. The server sees the change only if
    // it reads the file afterwards, normally at its next start.
    std::ofstream(dir_ / "config.yaml", std::ios::binary | std::ios::trunc) << yaml;
}

void ServerProcess::start(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child, so the test program keeps its own working directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC empties the output of an earlier run, so waitForOutput() cannot match old text after
    // a restart.
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // The child starts with no blocked signals, whatever this test program blocks.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    // Without this flag the signal mask set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    std::string bin = serverProgram();
    // By convention the first argument is the program's own path; the caller's arguments follow
    // it.
    std::vector<std::string> all{bin};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // Done on a copy, so the test program's own environment stays as it is.
    if constexpr (kSanitizedBuild) env = sanitizerEnvironment(std::move(env));
    // `all` and `env` are complete by now; adding to them later could move the strings that these
    // pointers refer to.
    auto argv = nullTerminated(all);
    auto envp = nullTerminated(env);

    int rc = ::posix_spawn(&pid_, bin.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start " + bin);
    // Forgets the status of an earlier run, or waitExit() and stop() would return it for the new
    // process.
    exitStatus_.reset();
}

std::optional<int> ServerProcess::waitExit(int timeoutMs) {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (exitStatus_) return exitStatus_;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A signal is told as a shell does it: SIGKILL (9) gives 137. endedBySanitizer()
            // expects the same form.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Must follow the assignment above, as it reads exitStatus_. Being reached only when
            // the child is reaped, it reports once for each run.
            failOnSanitizerReport();
            return exitStatus_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::optional<int> ServerProcess::stop(int sig, int timeoutMs) {
    if (exitStatus_) return exitStatus_;
    ::kill(pid_, sig);
    // `status` keeps the outcome of this first wait. After a forced kill the caller gets no value,
    // while exitStatus_ holds 137 once the second wait has reaped the process.
    auto status = waitExit(timeoutMs);
    if (!status) {
        ::kill(pid_, SIGKILL);
        waitExit(3000);
    }
    return status;
}

void ServerProcess::failOnSanitizerReport() const {
    // Both streams are searched, so a report is found in either. Text alone is enough: a report
    // fails the test even if the server ended with status 0.
    std::string report = sanitizerReport(stdoutText() + stderrText());
    if (!report.empty() || endedBySanitizer(*exitStatus_))
        ADD_FAILURE() << "trovix_server ended with status " << *exitStatus_ << " after a sanitizer report:\n"
                      << (report.empty() ? stderrText() : report);
}

bool ServerProcess::running() { return pid_ > 0 && !waitExit(0); }

std::string ServerProcess::stdoutText() const { return readFile(dir_ / "stdout.txt"); }
std::string ServerProcess::stderrText() const { return readFile(dir_ / "stderr.txt"); }

// Searches standard output only. The whole file is read again every 20 ms, so text that the server
// wrote in several pieces is still found.
bool ServerProcess::waitForOutput(const std::string& text, int timeoutMs) const {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (stdoutText().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace testsupport
