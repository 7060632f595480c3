#pragma once
// The administrator password checks run two at a time, whatever the number of requests. Each
// check costs a large, deliberate amount of CPU (PBKDF2); a flood of guesses must not take the
// request workers or the cores from every other route. At most four checks wait their turn:
// beyond that a check is refused at once, so a flood holds at most six request workers.
#include <functional>
#include <optional>
#include <string_view>

namespace utils {

// Whether `plain` matches `stored` (see VerifyAdminPassword), or nothing when too many checks
// are already running or waiting.
std::optional<bool> VerifyAdminPasswordPooled(std::string_view plain, std::string_view stored);

// Tests only: `gate` runs in every check that has its turn, before the check itself, so a test
// can hold the turns taken (an empty function ends that).
void setPasswordCheckGateForTests(std::function<void()> gate);

}  // namespace utils
