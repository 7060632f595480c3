#pragma once
// What the sanitizers (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer) leave behind
// in a program that a test starts, so the test fails with the report instead of passing unseen.
#include <string>
#include <vector>

namespace testsupport {

// Whether this build carries the sanitizers (its programs then run with them too): GCC says so by
// __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
inline constexpr bool kSanitizedBuild = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The status a sanitizer ends a started program with, whatever the options it inherits: given
// to the program by sanitizerEnvironment(); with abort_on_error the program ends by SIGABRT.
inline constexpr int kSanitizerExitCode = 86;

// `env` (NAME=value entries) with ASAN_OPTIONS and UBSAN_OPTIONS made to end a program with
// kSanitizerExitCode after a report.
std::vector<std::string> sanitizerEnvironment(std::vector<std::string> env);

// The output from the line where a sanitizer's report starts to the end; empty when none did.
std::string sanitizerReport(const std::string& output);

// Whether a program that ended with `status` (an exit code, or 128 + the signal) was ended by a
// sanitizer: only told apart in a sanitized build.
bool endedBySanitizer(int status);

}  // namespace testsupport
