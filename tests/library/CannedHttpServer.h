#pragma once
// A stand-in remote web server on 127.0.0.1 for the update check: it reads each request's head
// and writes the bytes that `answer(path)` gives, then closes the connection. An answer of
// std::nullopt keeps the connection open without a word until the server stops.
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace libtest {

class CannedHttpServer {
public:
    using Answer = std::function<std::optional<std::string>(const std::string& path)>;
    explicit CannedHttpServer(Answer answer);
    ~CannedHttpServer();
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    std::string url(const std::string& path) const;

private:
    void serve();
    Answer answer_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    unsigned short port_ = 0;
    std::thread thread_;
};

// "HTTP/1.1 <status>" with Content-Length and the body.
std::string httpAnswer(const std::string& status, const std::string& body, const std::string& extraHeaders = "");

}  // namespace libtest
