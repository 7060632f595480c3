#pragma once
// A small blocking HTTP/1.1 client over POSIX sockets for tests that talk to a real server on
// the loopback interface.
//
//   testsupport::HttpClient client(port);
//   auto res = client.request("POST", "/api/x", R"({"a":1})", {{"Content-Type", "application/json"}});
//   EXPECT_EQ(res.status, 200);
#include <chrono>
#include <string>

#include "http/Context.h"

namespace testsupport {

struct HttpResponse {
    int status = 0;
    http::Headers headers;
    std::string body;

    std::string header(const std::string& name) const;  // first value or ""
};

// A multipart/form-data body for upload tests.
class MultipartBody {
public:
    MultipartBody& field(const std::string& name, const std::string& value);
    MultipartBody& file(const std::string& name, const std::string& fileName, const std::string& content,
                        const std::string& contentType = "application/octet-stream");
    std::string contentType() const;  // with the boundary
    std::string body() const;         // the finished body

private:
    std::string boundary_ = "trovix-test-boundary-7MA4YWxkTrZu0gW";
    std::string parts_;
};

class HttpClient {
public:
    explicit HttpClient(unsigned short port, std::string host = "127.0.0.1");
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends one request and reads the whole answer. Throws std::runtime_error on a transport
    // failure. Without keep-alive every request uses a fresh connection (the default).
    HttpResponse request(const std::string& method, const std::string& target, const std::string& body = "",
                         const http::Headers& headers = {});

    // Reuse one connection between requests ("Connection: keep-alive").
    void setKeepAlive(bool on) { keepAlive_ = on; }
    // How long a read may wait before the request fails (default 10 s).
    void setTimeout(std::chrono::milliseconds t) { timeout_ = t; }

    // Lower-level steps, for tests that watch a connection in the middle of an answer.
    void send(const std::string& method, const std::string& target, const std::string& body = "",
              const http::Headers& headers = {});
    void sendRaw(const std::string& bytes);  // exactly these bytes, e.g. a malformed request
    HttpResponse readHead();          // status line and headers only
    std::string readSome();           // the next raw bytes; "" once the server closed (then closes too)
    HttpResponse readResponse(bool headRequest = false);
    void close();
    bool connected() const { return fd_ >= 0; }

private:
    void connectIfNeeded();
    bool fill();  // reads more bytes into buffer_; false at end of stream
    std::string readLine();
    std::string readExactly(std::size_t n);
    std::string readChunked();

    unsigned short port_;
    std::string host_;
    int fd_ = -1;
    bool keepAlive_ = false;
    std::chrono::milliseconds timeout_{10000};
    std::string buffer_;
};

}  // namespace testsupport
