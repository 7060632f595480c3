/*
 * Builds HTTP/1.1 requests as text, sends them over one blocking IPv4 socket and parses the
 * answers. request() is send() followed by readResponse(); a test that watches an answer arrive
 * calls send(), readHead() and readSome() instead. The readers take their bytes from buffer_,
 * which fill() tops up from the socket, so whatever arrives beyond one line or body waits there
 * for the next read. Sending connects on demand, while readHead() needs a connection that is
 * already open.
 */
#include "support/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace testsupport {
namespace {

// The system's reason is added only when errno is set. The send and receive loops zero errno
// before each call, so a connection that the server simply closed is reported without a stale
// reason.
std::runtime_error failure(const std::string& what) {
    return std::runtime_error("http client: " + what + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

bool hasHeader(const http::Headers& h, const char* name) { return h.find(std::string_view(name)) != h.end(); }

// Only `value` is lowercased, so `token` must be given in lower case. It matches anywhere: "gzip,
// Chunked" contains "chunked".
bool containsNoCase(std::string value, std::string_view token) {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value.find(token) != std::string::npos;
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string{} : it->second;
}

// The value must not contain the boundary, which would end the part early.
MultipartBody& MultipartBody::field(const std::string& name, const std::string& value) {
    parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    return *this;
}

MultipartBody& MultipartBody::file(const std::string& name, const std::string& fileName, const std::string& content,
                                   const std::string& contentType) {
    parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName +
              "\"\r\nContent-Type: " + contentType + "\r\n\r\n" + content + "\r\n";
    return *this;
}

std::string MultipartBody::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

// The closing boundary goes on a copy, so parts_ stays open and more parts can be added after a
// call.
std::string MultipartBody::body() const { return parts_ + "--" + boundary_ + "--\r\n"; }

HttpClient::HttpClient(unsigned short port, std::string host) : port_(port), host_(std::move(host)) {}

HttpClient::~HttpClient() { close(); }

// Unread bytes are dropped with the socket, or they would be taken for the start of the next
// connection's answer.
void HttpClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

void HttpClient::connectIfNeeded() {
    if (fd_ >= 0) return;
    errno = 0;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw failure("socket");
    // The timeouts are set only on a new socket, so setTimeout() does not change a connection that
    // is already open. 1500 ms becomes 1 s and 500000 us.
    timeval tv{static_cast<time_t>(timeout_.count() / 1000), static_cast<suseconds_t>((timeout_.count() % 1000) * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    // inet_pton() takes numeric addresses only, so "localhost" is mapped by hand and any other
    // name fails.
    if (::inet_pton(AF_INET, host_ == "localhost" ? "127.0.0.1" : host_.c_str(), &addr.sin_addr) != 1) {
        close();
        throw failure("bad host " + host_);
    }
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Puts fd_ back to -1, so the next call tries a new connection instead of using the failed
        // socket.
        close();
        throw failure("connect to port " + std::to_string(port_));
    }
}

void HttpClient::send(const std::string& method, const std::string& target, const std::string& body,
                      const http::Headers& headers) {
    connectIfNeeded();
    std::string text = method + " " + target + " HTTP/1.1\r\n";
    if (!hasHeader(headers, "Host")) text += "Host: " + host_ + ":" + std::to_string(port_) + "\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    // A POST or PUT without a body still announces a length of 0. A length or transfer encoding
    // given by the caller is left alone, even if it does not match the body.
    if (!hasHeader(headers, "Content-Length") && !hasHeader(headers, "Transfer-Encoding") &&
        (!body.empty() || method == "POST" || method == "PUT"))
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!keepAlive_ && !hasHeader(headers, "Connection")) text += "Connection: close\r\n";
    text += "\r\n";
    text += body;
    sendRaw(text);
}

void HttpClient::sendRaw(const std::string& text) {
    connectIfNeeded();
    std::size_t sent = 0;
    while (sent < text.size()) {
        errno = 0;
        // The kernel may take only part of the text, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error here instead of a SIGPIPE that would end the test
        // program.
        ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw failure("send");
        sent += static_cast<std::size_t>(n);
    }
}

bool HttpClient::fill() {
    char buf[64 * 1024];
    for (;;) {
        errno = 0;
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // A read that outlasts the timeout lands here too, so false is left to mean only that the
        // server ended its stream.
        if (n < 0) throw failure("receive");
        if (n == 0) return false;
        buffer_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
}

std::string HttpClient::readLine() {
    std::size_t eol;
    // The search covers the whole buffer each time, because "\r" and "\n" may arrive in separate
    // reads.
    while ((eol = buffer_.find("\r\n")) == std::string::npos)
        if (!fill()) throw failure("connection closed in a header");
    std::string line = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 2);
    return line;
}

std::string HttpClient::readExactly(std::size_t n) {
    while (buffer_.size() < n)
        if (!fill()) throw failure("connection closed in a body");
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return out;
}

std::string HttpClient::readChunked() {
    std::string body;
    for (;;) {
        // stoul() stops at the first character that is no hex digit, so a chunk extension is
        // ignored: "1a;x=y" gives 26.
        std::size_t size = std::stoul(readLine(), nullptr, 16);
        if (size == 0) {
            // Trailer lines may follow the last chunk; they are read up to the empty line and
            // dropped.
            while (!readLine().empty()) {
            }
            return body;
        }
        body += readExactly(size);
        // The CRLF that closes the chunk's data is not counted in its size.
        readExactly(2);
    }
}

HttpResponse HttpClient::readHead() {
    if (fd_ < 0) throw failure("not connected");
    HttpResponse res;
    // Skips each interim "100 Continue" head, so the caller gets the head of the real answer.
    do {
        std::string statusLine = readLine();
        // "HTTP/1.1 200" is the shortest line accepted, at 12 characters; the status is the three
        // from index 9.
        if (statusLine.compare(0, 5, "HTTP/") != 0 || statusLine.size() < 12)
            throw failure("bad status line: " + statusLine);
        res.status = std::stoi(statusLine.substr(9, 3));
        res.headers.clear();
        for (std::string line = readLine(); !line.empty(); line = readLine()) {
            std::size_t colon = line.find(':');
            std::size_t start = line.find_first_not_of(" \t", colon + 1);
            res.headers.emplace(line.substr(0, colon), start == std::string::npos ? "" : line.substr(start));
        }
    } while (res.status == 100);
    return res;
}

std::string HttpClient::readSome() {
    // Bytes left over from readHead() are handed out first, without waiting on the socket.
    if (buffer_.empty() && fd_ >= 0 && !fill()) close();  // the peer closed: start afresh next time
    return std::exchange(buffer_, {});
}

HttpResponse HttpClient::readResponse(bool headRequest) {
    HttpResponse res = readHead();
    // These answers have no body whatever their headers say; reading one by its Content-Length
    // would wait for bytes that never come.
    bool bodyless = headRequest || res.status < 200 || res.status == 204 || res.status == 304;
    if (!bodyless) {
        // Chunked coding is checked first because it overrides a Content-Length.
        if (containsNoCase(res.header("Transfer-Encoding"), "chunked")) {
            res.body = readChunked();
        } else if (!res.header("Content-Length").empty()) {
            res.body = readExactly(std::stoull(res.header("Content-Length")));
        } else {
            // With neither header, the body runs until the server closes the connection.
            while (fill()) {
            }
            res.body = std::exchange(buffer_, {});
        }
    }
    if (!keepAlive_ || containsNoCase(res.header("Connection"), "close")) close();
    return res;
}

HttpResponse HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                                 const http::Headers& headers) {
    send(method, target, body, headers);
    // Only the sender knows that the answer to a HEAD has no body, so it is passed on here.
    return readResponse(method == "HEAD");
}

}  // namespace testsupport
