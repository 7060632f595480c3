#pragma once
// Freeing the server's port at start-up: test whether something listens on it and, when it is a
// trovix_server already running, stop that process. The listener is found in /proc/net/tcp{,6} (state
// LISTEN), its socket inode among the open files of /proc/<pid>/fd. Progress and failure lines go
// to standard output.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when a TCP connection to the port on the local machine succeeds within 3 seconds.
bool isPortInUse(int port);

// Finds the process listening on the port and ends it, but only when its program is named
// "trovix_server" and it is neither this process nor pid 1: SIGTERM first, which stops a server
// as its quit does (requests finish, the tray's windows close), and SIGKILL only when it is still
// running 6 seconds later (its 5 s shutdown limit and a second to end); the desktop windows that
// such a hung server started (its trovix_desktop children) are then closed too. True only when
// that process has ended; every other outcome prints its reason and gives false.
bool killProcessOnPort(int port);

// --- The parsing steps, pure functions over the text of /proc files ---

// Lines of a text: "\n" ends a line (which counts even when empty), "\r" is dropped anywhere,
// a non-empty remainder is a last line; undecodable UTF-8 bytes read as U+FFFD.
std::vector<std::string> splitLines(std::string_view text);
// Fields separated by runs of blanks and tabs (no empty fields).
std::vector<std::string_view> splitFields(std::string_view line);
// The socket inode of the first line of a /proc/net/tcp or tcp6 text that listens (state 0A) with
// a local address ending in ":" and the port as four hexadecimal digits.
std::optional<std::uint64_t> findListeningInode(std::string_view procNetTcp, int port);
// The lowest pid under `procRoot` with an open file "socket:[inode]".
std::optional<int> findPidWithSocket(const std::filesystem::path& procRoot, std::uint64_t inode);
// The parent's pid of a process, from its stat file.
std::optional<int> parentPid(const std::filesystem::path& procRoot, int pid);
// The program name of a process: the base name of its exe link, else its comm text.
std::string processName(const std::filesystem::path& procRoot, int pid);

}  // namespace platform
