#pragma once
// Zero-copy sending of file bytes to a socket.
#include <cstddef>
#include <cstdint>

namespace http {

struct SendFileResult {
    std::size_t sent = 0;     // bytes written this call
    bool wouldBlock = false;  // the socket is full: wait until it is writable
    int error = 0;            // errno of a failure; EIO when the file ended early
};

// One sendfile(2) call from `offset` (advanced by what was sent) on a non-blocking socket. A
// closed peer gives EPIPE as an error, never the SIGPIPE signal that would end the process.
SendFileResult sendFileSome(int socket, int file, std::uint64_t& offset, std::size_t count);

}  // namespace http
