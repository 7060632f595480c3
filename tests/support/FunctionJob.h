#pragma once
// A worker-pool job that runs a function.
#include <functional>
#include <utility>

#include "http/WorkerPool.h"

namespace testsupport {

class FunctionJob final : public http::WorkerPool::Job {
public:
    explicit FunctionJob(std::function<void()> f) : f_(std::move(f)) {}
    void run() noexcept override { f_(); }

private:
    std::function<void()> f_;
};

}  // namespace testsupport
