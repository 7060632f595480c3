// The process layer: argument lists, collected output, time limits, the child's signal state,
// cancellation, and that no child or zombie is ever left behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "media/Clips.h"
#include "platform/Process.h"

namespace {

using namespace std::chrono_literals;

platform::Command shell(const std::string& script) { return {"/bin/sh", {"-c", script}, nullptr}; }

TEST(Process, PassesEachArgumentAsIsWithoutAShell) {
    auto out = platform::run({"printf", {"[%s]", "a b", "$HOME", "; echo no", "'q'"}, nullptr});
    ASSERT_TRUE(out.ok()) << out.error().text();
    EXPECT_TRUE(out->ok());
    EXPECT_EQ(out->out, "[a b][$HOME][; echo no]['q']");
}

TEST(Process, ReportsExitStatusAndSignal) {
    struct Case { std::string script; int exit; std::string text; };
    for (const Case& c : {Case{"exit 0", 0, "exit status 0"}, Case{"exit 3", 3, "exit status 3"},
                          Case{"kill -9 $$", -1, "signal: killed"}}) {
        auto out = platform::run(shell(c.script));
        ASSERT_TRUE(out.ok()) << c.script;
        EXPECT_EQ(out->exitStatus, c.exit) << c.script;
        EXPECT_EQ(out->failureText(), c.text) << c.script;
    }
}

TEST(Process, UnknownProgramFailsToStart) {
    auto out = platform::run({"/nonexistent/tool", {}, nullptr});
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.error().text().find("/nonexistent/tool"), std::string::npos);
    auto bare = platform::run({"no-such-tool-here", {}, nullptr});
    ASSERT_FALSE(bare.ok());
    EXPECT_EQ(bare.error().text(), "exec: \"no-such-tool-here\": executable file not found in $PATH");
}

TEST(Process, DrainsLargeStderrWhileReadingStdoutAndKeepsItsTail) {
    // 1 MiB on stderr before anything on stdout: a child blocked on a full error pipe would hang.
    auto out = platform::run(shell("head -c 1048576 /dev/zero | tr '\\0' e >&2; echo -n done; echo -n TAIL >&2"));
    ASSERT_TRUE(out.ok()) << out.error().text();
    EXPECT_EQ(out->out, "done");
    EXPECT_EQ(out->err.size(), platform::RunLimits{}.maxStderr);
    EXPECT_EQ(out->err.substr(out->err.size() - 4), "TAIL");
}

TEST(Process, StdinIsDevNullAndSignalsAreReset) {
    // The caller blocks SIGTERM/SIGINT and ignores SIGPIPE, as the server does; the child sees none of it.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    auto out = platform::run(shell("cat; grep -E '^(SigBlk|SigIgn)' /proc/self/status; echo fds; ls /proc/self/fd"));
    ::signal(SIGPIPE, oldPipe);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(out.ok());
    EXPECT_NE(out->out.find("SigBlk:\t0000000000000000"), std::string::npos) << out->out;
    // Signals 32 and 33 belong to the C library, which lets no program change them: whatever the
    // environment that started the tests set for them stays. Every other one is reset.
    const auto ign = out->out.find("SigIgn:\t");
    ASSERT_NE(ign, std::string::npos) << out->out;
    const unsigned long long ignored = std::stoull(out->out.substr(ign + 8, 16), nullptr, 16);
    EXPECT_EQ(ignored & ~0x180000000ULL, 0u) << out->out;
    // 0, 1, 2 and the descriptor ls opens for reading the folder: nothing of the parent leaks.
    EXPECT_EQ(out->out.substr(out->out.find("fds\n") + 4), "0\n1\n2\n3\n") << out->out;
}

TEST(Process, TimeLimitKillsAndReaps) {
    platform::RunLimits limits;
    limits.timeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    auto out = platform::run(shell("exec sleep 30"), limits);
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.error().text().find("timed out"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(mediatest::childrenNamed("sleep"), 0);
}

TEST(Process, StdoutLimitEndsTheRun) {
    platform::RunLimits limits;
    limits.maxStdout = 1000;
    auto out = platform::run({"head", {"-c", "5000", "/dev/zero"}, nullptr}, limits);
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.error().text().find("larger than 1000"), std::string::npos);
}

TEST(Process, CancelEndsABlockedReadAndKillsTheChild) {
    auto cancel = std::make_shared<platform::CancelToken>();
    auto child = platform::Child::start({"sleep", {"30"}, cancel});
    ASSERT_TRUE(child.ok());
    const pid_t pid = child->pid();
    platform::ChildReader reader(std::move(*child));
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel->cancel();
    });
    char buf[16];
    EXPECT_EQ(reader.read(buf, sizeof buf), 0u);
    canceller.join();
    auto status = reader.child().wait(2s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
}

TEST(Process, DroppingAChildKillsAndReapsIt) {
    pid_t pid;
    {
        auto child = platform::Child::start({"sleep", {"30"}, nullptr});
        ASSERT_TRUE(child.ok());
        pid = child->pid();
    }
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(mediatest::childrenNamed("sleep"), 0);
}

TEST(Process, ReaderGivesOutputThenEnd) {
    auto child = platform::Child::start(shell("printf abc; printf oops >&2"));
    ASSERT_TRUE(child.ok());
    platform::ChildReader reader(std::move(*child));
    std::string got;
    char buf[2];
    for (std::size_t n; (n = reader.read(buf, sizeof buf)) > 0;) got.append(buf, n);
    EXPECT_EQ(got, "abc");
    auto status = reader.child().wait(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(platform::describeWaitStatus(*status), "exit status 0");
}

TEST(Process, DetachedChildGetsItsOwnSession) {
    // Field 6 of /proc/<pid>/stat is the session id; a session leader's equals its pid.
    auto child = platform::Child::start(shell("echo $$ $(cut -d' ' -f6 /proc/$$/stat)"), {true, false, true});
    ASSERT_TRUE(child.ok());
    platform::ChildReader reader(std::move(*child));
    std::string got;
    char buf[64];
    for (std::size_t n; (n = reader.read(buf, sizeof buf)) > 0;) got.append(buf, n);
    std::istringstream words(got);
    pid_t pid = 0, sid = 0;
    words >> pid >> sid;
    EXPECT_EQ(pid, sid) << got;
    EXPECT_NE(sid, ::getsid(0));
}

}  // namespace
