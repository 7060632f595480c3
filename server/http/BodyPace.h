#pragma once
// Internal to the HTTP layer: the pace a request body must keep. Over each window it must bring
// at least minRate × window bytes; one that falls short is cut off at the window's end, also when
// it trickles a byte now and then and so never stalls long enough for the progress limit.
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace http {

class BodyPace {
public:
    using clock = std::chrono::steady_clock;

    BodyPace(std::chrono::milliseconds window, std::size_t minRate)
        : window_(window),
          need_(static_cast<std::uint64_t>(minRate) * static_cast<std::uint64_t>(window.count()) / 1000),
          windowEnd_(clock::now() + window) {}

    // When the next read must have ended: `progress` from now, or sooner, the end of a window
    // still short of its bytes.
    clock::time_point deadline(clock::duration progress) const {
        const clock::time_point limit = clock::now() + progress;
        return got_ < need_ ? std::min(limit, windowEnd_) : limit;
    }

    // Counts bytes that arrived; false when a window ended short of its bytes.
    bool advance(std::size_t n) {
        got_ += n;
        const clock::time_point now = clock::now();
        if (now < windowEnd_) return true;
        if (got_ < need_) return false;
        got_ = 0;
        windowEnd_ = now + window_;
        return true;
    }

private:
    const clock::duration window_;
    const std::uint64_t need_;  // bytes each window must bring
    clock::time_point windowEnd_;
    std::uint64_t got_ = 0;  // in the current window
};

}  // namespace http
