/*
 * Tests the code that finds and stops the process listening on a TCP port. The parsing tests use
 * fixed kernel-style text and a small proc tree built on disk, so they need no real sockets. The
 * live tests bind a port with HeldPort, pass the socket to a child through Listener, and then
 * compare what killProcessOnPort returns and prints with the exact expected text. A port stays
 * bound from the moment it is picked until its child ends, and Listener returns only after the
 * child reports that it is listening.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ConfigScope.h"
#include "platform/PortFree.h"
#include "support/Redis.h"

// POSIX leaves this declaration to the program; posix_spawn below gets it so that the child runs
// with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A closing newline ends the last line and does not start an empty one, so "\n" is one empty line
// and "" is none. Carriage returns vanish even inside a line, and a byte that is not valid UTF-8,
// such as 0xFF, becomes U+FFFD (EF BF BD).
TEST(PortFreeParsing, SplitLines) {
    using V = std::vector<std::string>;
    const std::pair<std::string, V> cases[] = {
        {"", V{}},
        {"\n", V{""}},
        {"a\n\nb", V{"a", "", "b"}},
        {"a\r\nb\r\n", V{"a", "b"}},
        {"x\ry\n", V{"xy"}},
        {"last", V{"last"}},
        {"bad\xFF\n", V{"bad\xEF\xBF\xBD"}},
        {"中\n", V{"中"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(platform::splitLines(text), lines) << text;
}

TEST(PortFreeParsing, SplitFields) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(platform::splitFields("  TCP    0.0.0.0:12345  \t 0.0.0.0:0   LISTENING       708"),
              (V{"TCP", "0.0.0.0:12345", "0.0.0.0:0", "LISTENING", "708"}));
    EXPECT_EQ(platform::splitFields(" \t "), V{});
}

// /proc/net/tcp as the kernel writes it: 8080 (0x1F90) listening, an established connection whose
// foreign port is 80, then two listeners on port 80 (0x0050).
const char* const kProcNetTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11111 1 0 100 0 0 10 0\n"
    "   1: 0100007F:D431 0100007F:0050 01 00000000:00000000 00:00000000 00000000  1000        0 22222 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 33333 1 0 100 0 0 10 0\n"
    "   3: 00000000:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 44444 1 0 100 0 0 10 0\n";

const char* const kProcNetTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:3039 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 55555 1 0 100 0 0 10 0\r\n";

// Only rows in state 0A (listening) count, and only by their local port. For port 80, row 1 has
// 0050 as its foreign port and state 01, so it is passed over; rows 2 and 3 both qualify and the
// earlier one gives 33333.
TEST(PortFreeParsing, FindsTheFirstListenerOfExactlyThatPort) {
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp, 80), 33333u);
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp, 8080), 11111u);
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp, 54321), std::nullopt);  // 0xD431 is not listening
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp, 8), std::nullopt);
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp6, 12345), 55555u);
    EXPECT_EQ(platform::findListeningInode("", 80), std::nullopt);
}

// Pids are compared as numbers: 45 and 123 both hold socket 555 and 45 wins, although "123" sorts
// first as text. Folders that are not numbers, and pid 46 without an fd folder, must not disturb
// the search.
TEST(PortFreeParsing, FindsTheLowestPidHoldingTheSocketAndItsProgramName) {
    foundationtest::TempWorkDir dir;
    const fs::path proc = dir.path() / "proc";
    for (const char* d : {"123/fd", "45/fd", "46", "self/fd", "abc"}) fs::create_directories(proc / d);
    // These link targets need not exist: the text of the link is what identifies a socket.
    fs::create_symlink("socket:[555]", proc / "123/fd/3");
    fs::create_symlink("socket:[555]", proc / "45/fd/0");
    fs::create_symlink("socket:[5550]", proc / "45/fd/1");
    fs::create_symlink("/dev/null", proc / "45/fd/2");
    // Linux adds " (deleted)" to this link once the program's file is gone; the expected name has
    // neither the folder nor that suffix.
    fs::create_symlink("/opt/trovix/trovix_server (deleted)", proc / "45/exe");
    // Pid 46 has no exe link, so its name has to come from comm, without the newline.
    std::ofstream(proc / "46/comm") << "python3\n";
    EXPECT_EQ(platform::findPidWithSocket(proc, 555), 45);
    EXPECT_EQ(platform::findPidWithSocket(proc, 5550), 45);
    EXPECT_EQ(platform::findPidWithSocket(proc, 556), std::nullopt);
    EXPECT_EQ(platform::processName(proc, 45), "trovix_server");
    EXPECT_EQ(platform::processName(proc, 46), "python3");
}

// A TCP socket bound to a port on every address (IPv6 and IPv4 alike) but not listening, on a
// port no other test has claimed: while it is open nothing else can take that port, so a test
// holds its port from the pick to the use. It is not closed on exec: listeners inherit it.
class HeldPort {
public:
    HeldPort() {
        // Each round takes a port from the kernel and keeps it only if claimPort accepts it;
        // otherwise the socket is closed and another port is tried, up to 100 times.
        for (int attempt = 0; attempt < 100; ++attempt) {
            fd_ = ::socket(AF_INET6, SOCK_STREAM, 0);
            // Turning IPV6_V6ONLY off lets the one IPv6 socket cover IPv4 addresses too.
            const int no = 0;
            sockaddr_in6 a{};
            // The port field stays 0 from the initializer, which asks the kernel for a free port;
            // getsockname then reads back which one it chose.
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_any;
            socklen_t len = sizeof a;
            if (fd_ < 0 || ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no) != 0 ||
                ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
                // A destructor does not run for an object whose constructor throws, so the socket
                // is closed by hand first.
                close();
                throw std::runtime_error("cannot bind a port");
            }
            port_ = ntohs(a.sin6_port);
            if (testsupport::claimPort(port_)) return;
            close();
        }
        throw std::runtime_error("no unclaimed port");
    }
    ~HeldPort() { close(); }
    // A copy would close the same descriptor a second time, perhaps after the number had gone to
    // another file.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int port() const { return port_; }
    int fd() const { return fd_; }
    // Closes this process's copy, once a listener holds its own.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Marks the socket as closed, so the destructor does nothing after a listener has already
        // called this.
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A child process listening on a held port: the socket passes to the child, and this process
// drops its copy once the child listens, so the child alone holds the port.
class Listener {
public:
    // Runs `argv`, whose program listens on the inherited socket port.fd().
    Listener(HeldPort& port, const std::vector<std::string>& argv) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe, so the byte it prints is what awaitReady
        // reads.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<char*> args;
        // The pointers refer to the strings in argv, which therefore must not change before the
        // spawn; the list has to end with a null pointer.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // posix_spawn does not search PATH, so the first argument must be a path to the program.
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        awaitReady(rc == 0, fds, port);
    }
    // Forks a copy of this test program that listens.
    explicit Listener(HeldPort& port) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        // The child never leaves this branch: it exits at once if listening fails, or sleeps until
        // a signal ends it. Returning would run the remaining tests a second time in the child,
        // and _exit skips the exit handlers inherited from the parent.
        if (pid_ == 0) {
            if (::listen(port.fd(), 8) != 0) ::_exit(1);
            (void)!::write(fds[1], "r", 1);
            for (;;) ::pause();
        }
        awaitReady(pid_ > 0, fds, port);
    }
    ~Listener() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Signal 0 also succeeds for a child that has exited but was not waited for, so waitpid must
    // confirm that there is no exit status yet.
    bool alive() const { return ::kill(pid_, 0) == 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Reaps the child: its wait status.
    int reap() {
        int status = 0;
        // Once the child is reaped its pid can be reused, so the destructor must no longer signal
        // it.
        reaped_ = ::waitpid(pid_, &status, 0) == pid_;
        return status;
    }

private:
    // Waits for the child's byte on the pipe, written once it listens.
    void awaitReady(bool started, const int fds[2], HeldPort& port) {
        ::close(fds[1]);
        char c = 0;
        // The write end was closed in this process first, so if the child dies without writing,
        // read returns 0 instead of blocking for ever.
        const bool ready = started && ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
        port.close();
        if (!ready) throw std::runtime_error("listener did not start");
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A socket that is bound but not listening does not count as use of the port.
TEST(PortFreeLive, AFreePortIsNotInUseAndHasNoProcess) {
    const HeldPort held;  // bound, so nothing else listens on it meanwhile
    const int port = held.port();
    EXPECT_FALSE(platform::isPortInUse(port));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(platform::killProcessOnPort(port));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "未找到占用端口 " + std::to_string(port) + " 的进程\n");
}

TEST(PortFreeLive, AnotherProgramHoldingThePortIsLeftRunning) {
    HeldPort held;
    const int port = held.port();
    // The child is a fork of this test program, so its name is not trovix_server and it must be
    // spared.
    Listener holder(held);
    EXPECT_TRUE(platform::isPortInUse(port));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(platform::killProcessOnPort(port));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string pid = std::to_string(holder.pid());
    EXPECT_EQ(out, "尝试终止占用端口 " + std::to_string(port) + " 的进程 (PID: " + pid + ")\n" +
                       "终止进程失败: process " + pid + " (" + platform::processName("/proc", holder.pid()) +
                       ") is not trovix_server; it is left running\n");
    EXPECT_TRUE(holder.alive());
    EXPECT_TRUE(platform::isPortInUse(port));
}

// A trovix_server holding the port is asked to stop, and only killed when it does not.
TEST(PortFreeLive, ARunningTrovixServerIsAskedToStopThenKilled) {
    foundationtest::TempWorkDir dir;
    const fs::path program = dir.path() / "trovix_server";
    // A real copy is needed, not a link: the kernel reports the resolved executable of a process,
    // so a link named trovix_server would still show up as the Python interpreter.
    fs::copy_file(fs::canonical("/usr/bin/python3"), program);
    fs::permissions(program, fs::perms::owner_all);
    struct Case {
        const char* name;
        const char* onTerm;  // what the holder does with SIGTERM
        bool killed;
    };
    const Case cases[] = {
        {"stops", "lambda *_: sys.exit(0)", false},
        {"ignores the stop", "signal.SIG_IGN", true},
    };
    for (const auto& c : cases) {
        HeldPort held;
        const int port = held.port();
        // The script sets its SIGTERM handling before it writes the ready byte, so the stop
        // request cannot arrive while the default action is still in force. The flush is needed
        // because Python buffers output to a pipe.
        const std::string script =
            "import signal, socket, sys, time\n"
            "signal.signal(signal.SIGTERM, " + std::string(c.onTerm) + ")\n"
            "s = socket.socket(fileno=" + std::to_string(held.fd()) + ")\n"
            "s.listen()\n"
            "sys.stdout.write('r'); sys.stdout.flush()\n"
            "time.sleep(60)\n";
        Listener holder(held, {program.string(), "-c", script});
        EXPECT_TRUE(platform::isPortInUse(port)) << c.name;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(platform::killProcessOnPort(port)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string pid = std::to_string(holder.pid());
        // The forced-stop line is expected only from the holder that ignores SIGTERM; that case
        // has to sit through the 6 second wait.
        const std::string forced = c.killed ? "进程 PID: " + pid + " 未在 6 秒内退出，强制终止\n" : "";
        EXPECT_EQ(out, "尝试终止占用端口 " + std::to_string(port) + " 的进程 (PID: " + pid + ")\n" + forced +
                           "成功终止进程 PID: " + pid + "\n") << c.name;
        // The wait status proves how the child ended, independently of the printed text: exit code
        // 0 after a polite stop, or death by SIGKILL.
        const int status = holder.reap();
        if (c.killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name << ": " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << status;
        }
        EXPECT_FALSE(platform::isPortInUse(port)) << c.name;
    }
}

}  // namespace
