#pragma once
// The open connections of a server and how many of them are inside a request; shutdown uses it
// to stop idle connections and to wait for running requests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace http {

class ConnectionControl {
public:
    virtual ~ConnectionControl() = default;
    virtual void stop() = 0;        // shutdown began: close when idle, end streams at once
    virtual void forceClose() = 0;  // the shutdown limit passed: close whatever runs
};

class ConnectionRegistry {
public:
    void add(const std::shared_ptr<ConnectionControl>& c);
    void remove(const ConnectionControl* c);
    std::vector<std::shared_ptr<ConnectionControl>> snapshot();

    void beginRequest();
    void endRequest();
    // Waits until no request runs (true) or the deadline passes (false).
    bool waitUntilNoRequest(std::chrono::steady_clock::time_point deadline);
    // Waits until every connection has ended (true) or the deadline passes (false).
    bool waitUntilEmpty(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<const ConnectionControl*, std::weak_ptr<ConnectionControl>> connections_;
    std::atomic<std::size_t> requests_{0};  // counted without the mutex: it changes twice a request
};

// Counts one request for its lifetime.
class RequestScope {
public:
    explicit RequestScope(ConnectionRegistry& r) : registry_(r) { registry_.beginRequest(); }
    ~RequestScope() { registry_.endRequest(); }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    ConnectionRegistry& registry_;
};

}  // namespace http
