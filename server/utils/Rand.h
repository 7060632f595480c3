#pragma once
// A number below a bound taken from the clock, for choices that serve no security purpose
// (such as picking a cover picture).
#include <cstdint>

namespace utils {

// The current wall-clock time in nanoseconds modulo `max`; 0 when `max` is 0 or less.
std::int64_t Rand_Intn(std::int64_t max);

}  // namespace utils
