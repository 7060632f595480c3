/*
 * Starts programs with fork and execve, carries their output through pipes and reaps them.
 * Child::start prepares memory and descriptors, forks, and learns over a close-on-exec report pipe
 * whether execve worked. The resulting Child owns the process, its pidfd and the pipe ends;
 * destroying it kills and reaps a process that has not been waited for. On top of it, run collects
 * the whole output within limits, while ChildReader hands out stdout piece by piece. Both poll
 * stdout, stderr and the cancel descriptor together, so a child filling its stderr pipe cannot
 * stall the reading of stdout.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string errnoText(int e) { return std::strerror(e); }

// Gives -1 on failure, for instance on a kernel without this call; sendSignal then uses the plain
// process id.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Resetting to -1 makes a second call harmless: the number may by then belong to another open
// file.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Directories usually pass the X_OK test too, so the regular-file check is needed.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void childSetup(const char* path, char* const* argv, int devNull, int out, int err, int report,
                             pid_t parent, bool detached) {
    if (detached) {
        ::setsid();
    } else {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the server died before the line above
    }
    // Blocked and ignored signals are inherited across execve, so both are reset; otherwise the
    // program could start deaf to SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);  // fails harmlessly for KILL/STOP

    ::dup2(devNull, 0);
    ::dup2(out >= 0 ? out : devNull, 1);
    ::dup2(err >= 0 ? err : devNull, 2);
    // With the report pipe at 3, close_range can close everything from 4 up; the standard streams
    // already have their copies. dup2 clears close-on-exec on the new descriptor, so the flag is
    // set again: the pipe closing by itself at execve is how start recognises success.
    if (report != 3) {
        ::dup2(report, 3);
        report = 3;
    }
    ::fcntl(report, F_SETFD, FD_CLOEXEC);
    ::close_range(4, ~0U, 0);
    ::execve(path, argv, environ);
    // Reached only when execve failed. start reads this errno from the pipe, and _exit skips the
    // exit handlers and stdio buffers copied from the parent.
    int e = errno;
    [[maybe_unused]] auto n = ::write(report, &e, sizeof e);
    ::_exit(127);
}

}  // namespace

// ---- CancelToken ----

CancelToken::CancelToken() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
CancelToken::~CancelToken() { closeFd(fd_); }

// The counter is not read back here, so the descriptor stays readable: a cancel is permanent, is
// seen by every poller, and may be repeated.
void CancelToken::cancel() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

bool CancelToken::cancelled() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// ---- lookPath ----

utils::Result<std::string> lookPath(const std::string& program) {
    // A name with a slash is a path of its own and is not searched for in PATH.
    if (program.find('/') != std::string::npos) {
        if (isExecutableFile(program)) return program;
        return utils::Error::plain("exec: \"" + program + "\": " + errnoText(errno ? errno : ENOENT));
    }
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "";
    std::size_t from = 0;
    // The <= lets an empty last entry count as the current directory: "/bin:" has size 5, the
    // second round starts at 5 and tries "./" plus the program. An unset PATH likewise tries only
    // that.
    while (from <= path.size()) {
        std::size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        std::string dir = path.substr(from, to - from);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
        from = to + 1;
    }
    return utils::Error::plain("exec: \"" + program + "\": executable file not found in $PATH");
}

// ---- Child ----

utils::Result<Child> Child::start(const Command& cmd, const StartOptions& opts) {
    if (cmd.context && cmd.context->cancelled()) return utils::Error::plain("context canceled");
    auto path = lookPath(cmd.program);
    if (!path) return path.error();

    // Everything the child needs is prepared here: after fork only async-signal-safe calls.
    std::vector<std::string> argvStore;
    argvStore.reserve(cmd.args.size() + 1);
    // The program sees its name as the caller wrote it, while execve gets the resolved path.
    argvStore.push_back(cmd.program);
    argvStore.insert(argvStore.end(), cmd.args.begin(), cmd.args.end());
    // These pointers lead into argvStore's strings, so argvStore must stay unchanged from here
    // until the fork.
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return utils::Error::plain("open /dev/null: " + errnoText(errno));
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, report[2] = {-1, -1};
    auto cleanup = [&] {
        for (int* fd : {&devNull, &outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &report[0], &report[1]})
            closeFd(*fd);
    };
    // O_CLOEXEC is set at creation because another thread may fork at any moment; a write end
    // leaked into its child would delay end of file here. A pipe not asked for stays -1, which
    // childSetup replaces with /dev/null.
    if ((opts.pipeStdout && ::pipe2(outPipe, O_CLOEXEC) != 0) || (opts.pipeStderr && ::pipe2(errPipe, O_CLOEXEC) != 0) ||
        ::pipe2(report, O_CLOEXEC) != 0) {
        // Saved first, since the closes in cleanup may change errno.
        int e = errno;
        cleanup();
        return utils::Error::plain("pipe: " + errnoText(e));
    }

    // Taken before the fork, so the child can compare it with getppid and notice that its parent
    // has already gone.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        cleanup();
        return utils::Error::plain("fork/exec " + *path + ": " + errnoText(e));
    }
    if (pid == 0) childSetup(path->c_str(), argv.data(), devNull, outPipe[1], errPipe[1], report[1], parent, opts.detached);

    // The parent's write ends must go before the read below, which would otherwise never see the
    // report pipe end.
    closeFd(report[1]);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(devNull);

    Child child;
    child.pid_ = pid;
    child.pidfd_ = pidfdOpen(pid);
    child.out_ = outPipe[0];
    child.err_ = errPipe[0];
    child.context_ = cmd.context;
    child.mutex_ = std::make_unique<std::mutex>();

    int childErrno = 0;
    ssize_t n;
    // Blocks until the child reaches execve: no bytes means the pipe closed on success, a whole
    // int is the errno of the failure.
    do n = ::read(report[0], &childErrno, sizeof childErrno);
    while (n < 0 && errno == EINTR);
    closeFd(report[0]);
    if (n == static_cast<ssize_t>(sizeof childErrno)) {
        // Reaps the child that could not exec, so it does not remain a zombie.
        child.wait(std::chrono::milliseconds(-1));
        return utils::Error::plain("fork/exec " + *path + ": " + errnoText(childErrno));
    }
    return child;
}

Child::Child(Child&& o) noexcept { *this = std::move(o); }

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        // A process still held by the target is killed and reaped before the new one is taken
        // over.
        release();
        pid_ = std::exchange(o.pid_, -1);
        pidfd_ = std::exchange(o.pidfd_, -1);
        out_ = std::exchange(o.out_, -1);
        err_ = std::exchange(o.err_, -1);
        context_ = std::move(o.context_);
        mutex_ = std::move(o.mutex_);
        // With pid -1 and reaped_ true, the moved-from object signals and waits for nothing.
        reaped_ = std::exchange(o.reaped_, true);
        status_ = o.status_;
    }
    return *this;
}

Child::~Child() { release(); }

void Child::release() {
    closeFd(out_);
    closeFd(err_);
    if (pid_ > 0 && !reaped_) {
        kill();
        wait(std::chrono::milliseconds(-1));
    }
    if (mutex_) {
        // The lock keeps sendSignal from using the pidfd's number while it is being closed.
        std::lock_guard lock(*mutex_);
        closeFd(pidfd_);
    }
    pid_ = -1;
}

void Child::closeStdout() { closeFd(out_); }
void Child::closeStderr() { closeFd(err_); }

void Child::kill() { sendSignal(SIGKILL); }
void Child::terminate() { sendSignal(SIGTERM); }

void Child::sendSignal(int sig) {
    if (!mutex_) return;
    std::lock_guard lock(*mutex_);
    if (reaped_ || pid_ <= 0) return;
    // Through the pidfd a recycled process id can never be hit.
    if (pidfd_ >= 0)
        ::syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0);
    else
        ::kill(pid_, sig);
}

bool Child::reaped() const { return reaped_; }

// A negative limit waits without end and 0 only checks. No value means still running at the limit,
// or no process held; once reaped, the stored status is returned again.
std::optional<int> Child::wait(std::chrono::milliseconds limit) {
    if (reaped_) return status_;
    if (pid_ <= 0) return std::nullopt;
    if (pidfd_ >= 0 && limit.count() >= 0) {
        // The deadline is fixed once, so interrupted polls do not lengthen the wait. The time left
        // is clamped to 0 because a negative timeout would make poll wait forever.
        const auto deadline = Clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{pidfd_, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
            if (r > 0) break;
            if (r == 0) return std::nullopt;
            if (errno != EINTR) break;
        }
    }
    int status = 0;
    pid_t r;
    // Waits outside the lock, so another thread can still kill the process that this call is
    // blocked on.
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    std::lock_guard lock(*mutex_);
    reaped_ = true;
    status_ = status;
    return status;
}

// Exit code 4 arrives as raw status 1024 and gives "exit status 4"; SIGKILL gives "signal:
// killed".
std::string describeWaitStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = sig == SIGKILL ? "killed" : ::strsignal(sig);
        return std::string("signal: ") + name;
    }
    return "wait status " + std::to_string(status);
}

// ---- run ----

utils::Result<RunOutput> run(const Command& cmd, const RunLimits& limits) {
    auto started = Child::start(cmd);
    if (!started) return started.error();
    Child child = std::move(*started);
    RunOutput result;
    // One deadline covers both the reading and the final wait. Each early return below destroys
    // child, which kills and reaps the program.
    const auto deadline = Clock::now() + limits.timeout;
    const int cancelFd = cmd.context ? cmd.context->fd() : -1;
    char buf[64 * 1024];

    while (child.stdoutFd() >= 0 || child.stderrFd() >= 0) {
        // poll ignores entries with descriptor -1, so a closed stream or an absent token needs no
        // special case.
        pollfd fds[3] = {{child.stdoutFd(), POLLIN, 0}, {child.stderrFd(), POLLIN, 0}, {cancelFd, POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return utils::Error::plain("timed out after " + std::to_string(limits.timeout.count() / 1000) + " s");
        int r = ::poll(fds, 3, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return utils::Error::plain("poll: " + errnoText(errno));
        if (fds[2].revents) return utils::Error::plain("context canceled");
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                i == 0 ? child.closeStdout() : child.closeStderr();
                continue;
            }
            if (i == 0) {
                // Checked before appending: exactly maxStdout bytes are accepted, one more is an
                // error.
                if (result.out.size() + static_cast<std::size_t>(n) > limits.maxStdout)
                    return utils::Error::plain("output larger than " + std::to_string(limits.maxStdout) + " bytes");
                result.out.append(buf, static_cast<std::size_t>(n));
            } else {
                result.err.append(buf, static_cast<std::size_t>(n));
                // Only the end of stderr is kept: with a limit of 10, 8 bytes held and 5 read make
                // 13, and the first 3 are dropped.
                if (result.err.size() > limits.maxStderr) result.err.erase(0, result.err.size() - limits.maxStderr);
            }
        }
    }
    // A program may close both streams and run on, so its exit is awaited only for the time left.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    auto status = child.wait(std::max(left, std::chrono::milliseconds(0)));
    if (!status) return utils::Error::plain("timed out after " + std::to_string(limits.timeout.count() / 1000) + " s");
    result.waitStatus = *status;
    result.exitStatus = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return result;
}

// ---- ChildReader ----

ChildReader::ChildReader(Child child, std::size_t keepStderr) : child_(std::move(child)), keepStderr_(keepStderr) {}

bool ChildReader::cancelled() const { return child_.context() && child_.context()->cancelled(); }

// Blocks until stdout has data. 0 means end, cancellation or a failed poll, and cancelled() tells
// whether a cancel was asked for. size must be above 0, as an empty read would be taken for the
// end and close stdout.
std::size_t ChildReader::read(char* buf, std::size_t size) {
    const int cancelFd = child_.context() ? child_.context()->fd() : -1;
    while (child_.stdoutFd() >= 0) {
        pollfd fds[3] = {{child_.stdoutFd(), POLLIN, 0}, {child_.stderrFd(), POLLIN, 0}, {cancelFd, POLLIN, 0}};
        int r = ::poll(fds, 3, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || fds[2].revents) {
            child_.kill();
            child_.closeStdout();
            return 0;
        }
        // stderr is drained on the way, keeping its last keepStderr_ bytes; the loop goes on until
        // stdout has something to return.
        if (fds[1].revents) {
            char err[4096];
            ssize_t n = ::read(child_.stderrFd(), err, sizeof err);
            if (n > 0) {
                errTail_.append(err, static_cast<std::size_t>(n));
                if (errTail_.size() > keepStderr_) errTail_.erase(0, errTail_.size() - keepStderr_);
            } else if (n == 0 || errno != EINTR) {
                child_.closeStderr();
            }
        }
        if (fds[0].revents) {
            ssize_t n = ::read(child_.stdoutFd(), buf, size);
            if (n > 0) return static_cast<std::size_t>(n);
            if (n < 0 && errno == EINTR) continue;
            child_.closeStdout();
            return 0;
        }
    }
    return 0;
}

}  // namespace platform
