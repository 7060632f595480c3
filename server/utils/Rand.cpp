/*
 * Derives a number from the system clock.
 */
#include "utils/Rand.h"

#include <chrono>

namespace utils {

std::int64_t Rand_Intn(std::int64_t max) {
    if (max <= 0) return 0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const std::int64_t r = static_cast<std::int64_t>(ns) % max;
    // The remainder keeps the dividend's sign: before the epoch, -3 % 10 is -3, which becomes 7.
    return r < 0 ? r + max : r;
}

}  // namespace utils
