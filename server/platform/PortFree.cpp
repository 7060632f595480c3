#include "platform/PortFree.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
extern "C" {  // this glibc header lacks its C linkage block
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "utils/json/Utf8.h"
#include "utils/Number.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// Connects to addr before the deadline; true on success.
bool connectBefore(const sockaddr* addr, socklen_t len, Clock::time_point deadline) {
    const int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, addr, len) == 0;
    if (!ok && errno == EINPROGRESS) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLOUT, 0};
        if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) == 1) {
            int soErr = 0;
            socklen_t soLen = sizeof soErr;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &soLen) == 0 && soErr == 0;
        }
    }
    ::close(fd);
    return ok;
}

std::string readText(const fs::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ok = static_cast<bool>(in);
    return text.str();
}

// A server asked to stop ends within its 5 s shutdown limit; the second more lets the process end
// after that (a tray closes its windows as well).
constexpr std::chrono::seconds kStopLimit{6};
// A killed process ends at once; this only bounds the wait for it.
constexpr std::chrono::seconds kKillLimit{5};
// A desktop window ends on SIGTERM at once; this only bounds the wait for it.
constexpr std::chrono::seconds kWindowLimit{2};

bool exitedWithin(int pidfd, std::chrono::milliseconds limit) {
    pollfd p{pidfd, POLLIN, 0};  // readable once the process has exited
    int r;
    do r = ::poll(&p, 1, static_cast<int>(limit.count()));
    while (r < 0 && errno == EINTR);
    return r == 1;
}

void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Pidfds of the desktop windows a server started (its children running trovix_desktop). While
// the server lives, a child that ends stays unreaped, so its pid names no other process.
std::vector<int> openWindowsOf(int pid) {
    std::vector<int> windows;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const auto child = utils::ParseInt<int>(entry.path().filename().string());
        if (!child || parentPid("/proc", *child) != pid) continue;
        if (processName("/proc", *child) != "trovix_desktop") continue;
        if (const int fd = ::pidfd_open(*child, 0); fd >= 0) windows.push_back(fd);
    }
    return windows;
}

// Closes the windows of a server that was killed: they would stay open on a dead server. Asked
// first (SIGTERM), as the server's own stop asks them; one still open after the limit is killed.
void closeWindows(const std::vector<int>& windows) {
    for (int fd : windows) ::pidfd_send_signal(fd, SIGTERM, nullptr, 0);
    for (int fd : windows) {
        if (!exitedWithin(fd, kWindowLimit)) ::pidfd_send_signal(fd, SIGKILL, nullptr, 0);
        ::close(fd);
    }
}

// Ends the process behind `pidfd`: first asks it to stop (SIGTERM), so that a running server
// finishes its requests and closes its windows; only one still running after kStopLimit is
// killed, and its windows are closed here. "" once it has exited, else the reason.
std::string stopAndWait(int pidfd, int pid) {
    const std::string pidText = std::to_string(pid);
    if (::pidfd_send_signal(pidfd, SIGTERM, nullptr, 0) != 0) return std::strerror(errno);
    if (exitedWithin(pidfd, kStopLimit)) return {};
    say("进程 PID: " + pidText + " 未在 " + std::to_string(kStopLimit.count()) + " 秒内退出，强制终止\n");
    const std::vector<int> windows = openWindowsOf(pid);
    if (::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0) != 0) {
        for (int fd : windows) ::close(fd);
        return std::strerror(errno);
    }
    closeWindows(windows);
    if (!exitedWithin(pidfd, kKillLimit)) return "the process did not end in time";
    return {};
}

// Why this process must not be ended here, or "" when it may.
std::string refusal(int pid) {
    if (pid == ::getpid()) return "process " + std::to_string(pid) + " is this server itself";
    if (pid <= 1) return "process " + std::to_string(pid) + " is the system's init process";
    const std::string name = processName("/proc", pid);
    if (name != "trovix_server")
        return "process " + std::to_string(pid) + " (" + name + ") is not trovix_server; it is left running";
    return {};
}

}  // namespace

bool isPortInUse(int port) {
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connectBefore(reinterpret_cast<const sockaddr*>(&v4), sizeof v4, deadline)) return true;
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    v6.sin6_addr = in6addr_loopback;
    return connectBefore(reinterpret_cast<const sockaddr*>(&v6), sizeof v6, deadline);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            ++i;
        } else if (c == '\r') {
            ++i;
        } else if (c < 0x80) {
            current.push_back(static_cast<char>(c));
            ++i;
        } else {
            // A valid UTF-8 sequence is kept; an undecodable byte reads as U+FFFD.
            const std::size_t len = utils::json::utf8SequenceLength(text, i);
            if (len == 0) {
                current.append("\xEF\xBF\xBD");
                ++i;
            } else {
                current.append(text.substr(i, len));
                i += len;
            }
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::optional<std::uint64_t> findListeningInode(std::string_view procNetTcp, int port) {
    // Columns: sl, local_address, rem_address, st, tx_queue:rx_queue, tr:tm->when, retrnsmt, uid,
    // timeout, inode. Addresses end in ":" and the port as four upper-case hex digits.
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ":%04X", static_cast<unsigned>(port) & 0xFFFF);
    for (const std::string& line : splitLines(procNetTcp)) {
        const auto fields = splitFields(line);
        if (fields.size() < 10 || fields[3] != "0A" || !fields[1].ends_with(suffix)) continue;
        if (const auto inode = utils::ParseInt<std::uint64_t>(fields[9])) return inode;
    }
    return std::nullopt;
}

std::optional<int> findPidWithSocket(const fs::path& procRoot, std::uint64_t inode) {
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(procRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (const auto pid = utils::ParseInt<int>(name)) pids.push_back(*pid);
    }
    std::sort(pids.begin(), pids.end());
    for (int pid : pids) {
        std::error_code fdEc;
        for (const auto& fd : fs::directory_iterator(procRoot / std::to_string(pid) / "fd", fdEc)) {
            std::error_code linkEc;
            if (fs::read_symlink(fd.path(), linkEc).string() == wanted && !linkEc) return pid;
        }
    }
    return std::nullopt;
}

std::string processName(const fs::path& procRoot, int pid) {
    const fs::path dir = procRoot / std::to_string(pid);
    std::error_code ec;
    std::string name = fs::read_symlink(dir / "exe", ec).filename().string();
    if (ec || name.empty()) {
        bool ok = false;
        name = readText(dir / "comm", ok);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        return name;
    }
    constexpr std::string_view deleted = " (deleted)";  // the program file was replaced meanwhile
    if (name.ends_with(deleted)) name.resize(name.size() - deleted.size());
    return name;
}

std::optional<int> parentPid(const fs::path& procRoot, int pid) {
    bool ok = false;
    const std::string stat = readText(procRoot / std::to_string(pid) / "stat", ok);
    // "pid (comm) state ppid …": the name may hold blanks and parentheses, the last ")" ends it.
    const auto nameEnd = stat.rfind(')');
    if (!ok || nameEnd == std::string::npos) return std::nullopt;
    const auto fields = splitFields(std::string_view(stat).substr(nameEnd + 1));
    if (fields.size() < 2) return std::nullopt;
    return utils::ParseInt<int>(fields[1]);
}

bool killProcessOnPort(int port) {
    std::optional<std::uint64_t> inode;
    bool anyRead = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        bool ok = false;
        const std::string text = readText(table, ok);
        anyRead = anyRead || ok;
        if (ok && (inode = findListeningInode(text, port))) break;
    }
    if (!anyRead) {
        say("执行netstat命令失败: cannot read /proc/net/tcp\n");
        return false;
    }
    const auto pid = inode ? findPidWithSocket("/proc", *inode) : std::nullopt;
    if (!pid) {
        say("未找到占用端口 " + std::to_string(port) + " 的进程\n");
        return false;
    }
    const std::string pidText = std::to_string(*pid);
    say("尝试终止占用端口 " + std::to_string(port) + " 的进程 (PID: " + pidText + ")\n");
    // A pidfd pins the process, so the checks and the signal concern one and the same process.
    const int pidfd = ::pidfd_open(*pid, 0);
    std::string failure = pidfd < 0 ? std::strerror(errno) : refusal(*pid);
    if (failure.empty()) failure = stopAndWait(pidfd, *pid);
    if (pidfd >= 0) ::close(pidfd);
    if (!failure.empty()) {
        say("终止进程失败: " + failure + "\n");
        return false;
    }
    say("成功终止进程 PID: " + pidText + "\n");
    return true;
}

}  // namespace platform
