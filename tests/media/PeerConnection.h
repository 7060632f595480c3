#pragma once
// A raw HTTP/1.1 connection from a chosen loopback address (127.0.0.x), for tests where the
// server tells peers apart, and for readers that pause: it reads a chunked body as far as asked
// and tells a body that ended with its end marker from one that was cut.
#include <cstddef>
#include <string>

namespace mediatest {

// What an answer's head says.
struct Head {
    int status = 0;
    std::string retryAfter;
};

class PeerConnection {
public:
    // `receiveBuffer` (bytes, 0 for the system's) is set before connecting, so that a reader
    // that pauses holds little in its socket.
    PeerConnection(const char* from, unsigned short port, int receiveBuffer = 0);
    ~PeerConnection();
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    // Ends the connection; a read blocked on it returns.
    void hangUp();
    // A GET of `target`; `after` goes in the same write right behind it (the start of a next
    // request, pipelined).
    void send(const std::string& target, const std::string& after = "");
    Head readHead();

    enum class BodyRead { Enough, Ended, Cut };
    // Appends the chunked body's bytes to `body` until it holds at least `enough` bytes
    // (Enough), the end marker came (Ended), or the connection ended before it (Cut).
    BodyRead readChunkedBody(std::string& body, std::size_t enough);

private:
    bool fill();  // reads more bytes into raw_; false when the connection ended
    int fd_;
    std::string raw_;             // bytes read and not yet parsed
    std::size_t chunkLeft_ = 0;   // bytes left of the current chunk, with its line end
};

}  // namespace mediatest
