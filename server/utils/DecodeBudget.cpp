#include "utils/DecodeBudget.h"

#include <utility>

namespace utils {

DecodeBudget::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), bytes_(other.bytes_) {}

DecodeBudget::Lease::~Lease() {
    if (owner_) owner_->giveBack(bytes_);
}

DecodeBudget& DecodeBudget::shared() {
    static DecodeBudget budget(kSharedBytes, std::chrono::seconds(3));
    return budget;
}

Result<DecodeBudget::Lease> DecodeBudget::take(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    if (bytes > limit_)
        return Error::plain("image: decoding would take " + std::to_string(bytes >> 20) + " MiB, more than the " +
                            std::to_string(limit_ >> 20) + " MiB that picture decodes may use");
    if (!freed_.wait_for(lock, patience_, [&] { return used_ + bytes <= limit_; })) return decodeBusy();
    used_ += bytes;
    return Lease(this, bytes);
}

void DecodeBudget::setLimit(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        limit_ = bytes;
    }
    freed_.notify_all();
}

std::uint64_t DecodeBudget::inUse() {
    std::lock_guard lock(mutex_);
    return used_;
}

void DecodeBudget::giveBack(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    freed_.notify_all();
}

const Error& decodeBusy() {
    static const Error busy = Error::plain("image: too many pictures are being decoded, try again shortly");
    return busy;
}

}  // namespace utils
