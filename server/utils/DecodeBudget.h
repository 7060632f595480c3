#pragma once
// The memory that picture decodes may take at once, one budget for the whole process. A decode
// asks for what its picture will cost (reckoned from the picture's header) before any pixel is
// decoded; when the budget is spent it waits a little, then is refused with decodeBusy(), which
// the image route answers with 503 and Retry-After. A picture that alone costs more than the
// whole budget is refused outright.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "utils/Error.h"

namespace utils {

class DecodeBudget {
public:
    // Bytes taken from the budget; given back when destroyed.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();

    private:
        friend class DecodeBudget;
        Lease(DecodeBudget* owner, std::uint64_t bytes) : owner_(owner), bytes_(bytes) {}
        DecodeBudget* owner_;
        std::uint64_t bytes_;
    };

    DecodeBudget(std::uint64_t bytes, std::chrono::milliseconds patience) : limit_(bytes), patience_(patience) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // The process's budget: kSharedBytes (a progressive picture of the largest size decoded,
    // 100 megapixels, costs 600 MB), 3 s of patience.
    static constexpr std::uint64_t kSharedBytes = 768ull << 20;
    static DecodeBudget& shared();

    Result<Lease> take(std::uint64_t bytes);
    // A smaller or larger budget from now on (a machine with less memory; tests).
    void setLimit(std::uint64_t bytes);
    std::uint64_t inUse();

private:
    void giveBack(std::uint64_t bytes);

    std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    const std::chrono::milliseconds patience_;
};

// The error of a decode refused for want of memory now; it may succeed later.
const Error& decodeBusy();

}  // namespace utils
