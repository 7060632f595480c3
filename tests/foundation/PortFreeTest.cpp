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

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

TEST(PortFreeParsing, FindsTheFirstListenerOfExactlyThatPort) {
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp, 80), 33333u);
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp, 8080), 11111u);
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp, 54321), std::nullopt);  // 0xD431 is not listening
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp, 8), std::nullopt);
    EXPECT_EQ(platform::findListeningInode(kProcNetTcp6, 12345), 55555u);
    EXPECT_EQ(platform::findListeningInode("", 80), std::nullopt);
}

TEST(PortFreeParsing, FindsTheLowestPidHoldingTheSocketAndItsProgramName) {
    foundationtest::TempWorkDir dir;
    const fs::path proc = dir.path() / "proc";
    for (const char* d : {"123/fd", "45/fd", "46", "self/fd", "abc"}) fs::create_directories(proc / d);
    fs::create_symlink("socket:[555]", proc / "123/fd/3");
    fs::create_symlink("socket:[555]", proc / "45/fd/0");
    fs::create_symlink("socket:[5550]", proc / "45/fd/1");
    fs::create_symlink("/dev/null", proc / "45/fd/2");
    fs::create_symlink("/opt/trovix/trovix_server (deleted)", proc / "45/exe");
    std::ofstream(proc / "46/comm") << "python3\n";
    EXPECT_EQ(platform::findPidWithSocket(proc, 555), 45);
    EXPECT_EQ(platform::findPidWithSocket(proc, 5550), 45);
    EXPECT_EQ(platform::findPidWithSocket(proc, 556), std::nullopt);
    EXPECT_EQ(platform::processName(proc, 45), "trovix_server");
    EXPECT_EQ(platform::processName(proc, 46), "python3");
}

// A child process listening on a loopback port.
class Listener {
public:
    explicit Listener(const std::vector<std::string>& argv) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char c = 0;
        const bool ready = rc == 0 && ::read(fds[0], &c, 1) == 1;  // the child writes once it listens
        ::close(fds[0]);
        if (!ready) throw std::runtime_error("listener did not start");
    }
    // Forks a copy of this test program that listens.
    explicit Listener(int port) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            const int one = 1;
            ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 8) != 0) ::_exit(1);
            (void)!::write(fds[1], "r", 1);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        char c = 0;
        const bool ready = ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
        if (!ready) throw std::runtime_error("listener did not start");
    }
    ~Listener() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    bool alive() const { return ::kill(pid_, 0) == 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Reaps the child: its wait status.
    int reap() {
        int status = 0;
        reaped_ = ::waitpid(pid_, &status, 0) == pid_;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

TEST(PortFreeLive, AFreePortIsNotInUseAndHasNoProcess) {
    const int port = testsupport::freeLoopbackPort();
    EXPECT_FALSE(platform::isPortInUse(port));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(platform::killProcessOnPort(port));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "未找到占用端口 " + std::to_string(port) + " 的进程\n");
}

TEST(PortFreeLive, AnotherProgramHoldingThePortIsLeftRunning) {
    const int port = testsupport::freeLoopbackPort();
    Listener holder(port);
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
        const int port = testsupport::freeLoopbackPort();
        const std::string script =
            "import signal, socket, sys, time\n"
            "signal.signal(signal.SIGTERM, " + std::string(c.onTerm) + ")\n"
            "s = socket.socket(socket.AF_INET6)\n"
            "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
            "s.bind(('::', " + std::to_string(port) + "))\n"
            "s.listen()\n"
            "sys.stdout.write('r'); sys.stdout.flush()\n"
            "time.sleep(60)\n";
        Listener holder({program.string(), "-c", script});
        EXPECT_TRUE(platform::isPortInUse(port)) << c.name;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(platform::killProcessOnPort(port)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string pid = std::to_string(holder.pid());
        const std::string forced = c.killed ? "进程 PID: " + pid + " 未在 6 秒内退出，强制终止\n" : "";
        EXPECT_EQ(out, "尝试终止占用端口 " + std::to_string(port) + " 的进程 (PID: " + pid + ")\n" + forced +
                           "成功终止进程 PID: " + pid + "\n") << c.name;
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
