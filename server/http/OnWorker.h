#pragma once
// `co_await onWorker(pool, work)` runs `work` on the worker pool while the calling coroutine is
// suspended, then resumes the coroutine on its own executor; an exception thrown by `work` is
// rethrown there. A hand-over costs one small job object and one post back, no spawned coroutine.
#include <exception>
#include <utility>

#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http/WorkerPool.h"

namespace http {

namespace detail {

template <class Handler, class Work>
class WorkerJob final : public WorkerPool::Job {
public:
    WorkerJob(Handler handler, Work work) : handler_(std::move(handler)), work_(std::move(work)) {}

    void run() noexcept override {
        std::exception_ptr error;
        try {
            work_();
        } catch (...) {
            error = std::current_exception();
        }
        auto executor = boost::asio::get_associated_executor(handler_);
        Handler handler = std::move(handler_);
        delete this;
        boost::asio::post(executor, boost::asio::append(std::move(handler), error));
    }

private:
    Handler handler_;
    Work work_;
};

}  // namespace detail

template <class Work>
auto onWorker(WorkerPool& pool, Work work) {
    return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::exception_ptr)>(
        [&pool](auto handler, Work w) {
            pool.submit(*new detail::WorkerJob<decltype(handler), Work>(std::move(handler), std::move(w)));
        },
        boost::asio::use_awaitable, std::move(work));
}

}  // namespace http
