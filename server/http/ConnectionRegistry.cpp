/*
 * Keeps weak references to connections under one mutex and counts running requests in an atomic
 * beside it. Removing a connection and ending the last request both signal the same condition
 * variable, on which the two wait functions block, each with its own condition. Every beginRequest
 * needs one endRequest, or the count never returns to zero.
 */
#include "http/ConnectionRegistry.h"

namespace http {

void ConnectionRegistry::add(const std::shared_ptr<ConnectionControl>& c) {
    std::lock_guard lock(mutex_);
    connections_[c.get()] = c;
}

void ConnectionRegistry::remove(const ConnectionControl* c) {
    {
        std::lock_guard lock(mutex_);
        connections_.erase(c);
    }
    changed_.notify_all();
}

std::vector<std::shared_ptr<ConnectionControl>> ConnectionRegistry::snapshot() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<ConnectionControl>> out;
    // Connections already being destroyed fail to lock and are left out.
    for (auto& [key, weak] : connections_)
        if (auto c = weak.lock()) out.push_back(std::move(c));
    return out;
}

void ConnectionRegistry::beginRequest() { requests_.fetch_add(1, std::memory_order_relaxed); }

void ConnectionRegistry::endRequest() {
    // fetch_sub returns the old count: 1 means zero now, while going from 2 to 1 wakes nobody.
    if (requests_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Passing through the mutex orders this wake-up after a waiter's check of the count.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

bool ConnectionRegistry::waitUntilNoRequest(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return requests_.load(std::memory_order_acquire) == 0; });
}

bool ConnectionRegistry::waitUntilEmpty(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return connections_.empty(); });
}

}  // namespace http
