#pragma once
// The one way the server starts a child program (ffmpeg, ffprobe, xdg-open, ...).
//
// Rules every child gets: an argument list only (never a shell); stdin from /dev/null; the
// signal mask and signal dispositions reset (the server blocks SIGINT/SIGTERM for sigwait, and a
// child must not inherit that); every descriptor but 0-2 closed; SIGKILL when the server dies
// (PR_SET_PDEATHSIG), unless it is started detached. A `Child` kills and reaps its process when
// it goes out of scope, so no path leaves a child or a zombie behind.
//
// Two ways to use it:
//
//   // 1. Run to the end, stdout and stderr collected (drained together, never blocking the
//   //    child on a full pipe), within a time limit:
//   auto out = platform::run({"/usr/bin/ffprobe", {"-v", "quiet", "file:/x.mkv"}});
//   if (!out) ...out.error().text()...   // could not start, timed out or output too large
//   if (out->exitStatus != 0) ...out->failureText()...   // "exit status 1"
//
//   // 2. Start and read its output as it comes (a live transcode):
//   auto cancel = std::make_shared<platform::CancelToken>();
//   auto child = platform::Child::start({"/usr/bin/ffmpeg", args, cancel});
//   platform::ChildReader reader(std::move(*child));
//   std::size_t n = reader.read(buf, sizeof buf);   // blocks; 0 at the end or once cancelled
//   cancel->cancel();                                // from any thread: read() returns, child killed
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "utils/Error.h"

namespace platform {

// A cancellation shared by a request and the children it starts. Readable descriptor once
// cancelled, so it can be polled together with a child's pipes.
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void cancel();  // any thread, any number of times
    bool cancelled() const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

struct Command {
    std::string program;                  // a path, or a bare name looked up on PATH
    std::vector<std::string> args;        // without the program name
    std::shared_ptr<CancelToken> context; // optional: cancelling it kills the child
};

struct StartOptions {
    bool pipeStdout = true;  // else /dev/null
    bool pipeStderr = true;  // else /dev/null
    // Own session, no parent-death signal: for programs that hand a file to the desktop and
    // must outlive the server.
    bool detached = false;
};

// The bare name's path on PATH ("" when not found), or `program` itself when it holds a "/".
// The error text names the reason, e.g. `exec: "ffprobe": executable file not found in $PATH`.
utils::Result<std::string> lookPath(const std::string& program);

class Child {
public:
    static utils::Result<Child> start(const Command& cmd, const StartOptions& opts = {});

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();  // kills the process if it still runs, and reaps it

    pid_t pid() const { return pid_; }
    int stdoutFd() const { return out_; }  // -1 when not piped
    int stderrFd() const { return err_; }
    const std::shared_ptr<CancelToken>& context() const { return context_; }
    void closeStdout();
    void closeStderr();

    // SIGKILL; safe from any thread at any time (a reaped process is never signalled).
    void kill();
    // SIGTERM, asking the program to end; as safe as kill().
    void terminate();
    // Waits up to `limit` for the end and reaps: the wait status (as waitpid gives it), or
    // nothing when the limit passed first (the process still runs).
    std::optional<int> wait(std::chrono::milliseconds limit);
    bool reaped() const;

private:
    Child() = default;
    void release();
    void sendSignal(int sig);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int out_ = -1, err_ = -1;
    std::shared_ptr<CancelToken> context_;
    std::unique_ptr<std::mutex> mutex_;  // guards pidfd_ between kill() and the reap
    bool reaped_ = false;
    int status_ = 0;
};

// The text of a wait status the way the media layer reports it: "exit status 1",
// "signal: killed".
std::string describeWaitStatus(int status);

struct RunLimits {
    std::chrono::milliseconds timeout{std::chrono::minutes(2)};
    std::size_t maxStdout = 256u << 20;  // more fails the run (the child is killed)
    std::size_t maxStderr = 64u << 10;   // only the last bytes are kept
};

struct RunOutput {
    int waitStatus = 0;
    int exitStatus = -1;  // -1 when ended by a signal
    std::string out;
    std::string err;
    bool ok() const { return exitStatus == 0; }
    std::string failureText() const { return describeWaitStatus(waitStatus); }
};

// Runs to the end. Errors: could not start, cancelled through the command's context, time limit
// passed ("timed out after N s"), stdout larger than its limit. A non-zero exit is no error: see
// RunOutput::ok().
utils::Result<RunOutput> run(const Command& cmd, const RunLimits& limits = {});

// Reads a running child's stdout as it comes, draining its stderr alongside (the last bytes are
// kept) so the child never blocks on a full error pipe. Cancelling the command's context makes a
// blocked read() return 0 and kills the child.
class ChildReader {
public:
    explicit ChildReader(Child child, std::size_t keepStderr = 16u << 10);

    // Up to `size` bytes of stdout; 0 at its end, on a read error, or once cancelled.
    std::size_t read(char* buf, std::size_t size);
    bool cancelled() const;
    Child& child() { return child_; }
    const std::string& stderrTail() const { return errTail_; }

private:
    Child child_;
    std::size_t keepStderr_;
    std::string errTail_;
};

}  // namespace platform
