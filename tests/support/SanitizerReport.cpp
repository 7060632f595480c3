/*
 * Makes a sanitizer's findings in a child program visible to the test that started it.
 * sanitizerEnvironment() prepares the child's environment before the start; sanitizerReport() and
 * endedBySanitizer() then judge its output and its status.
 */
#include "support/SanitizerReport.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace testsupport {

namespace {

// Text that only a sanitizer's report carries.
constexpr std::array<std::string_view, 5> kMarkers{
    "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: AddressSanitizer",
    "SUMMARY: UndefinedBehaviorSanitizer"};

}  // namespace

std::vector<std::string> sanitizerEnvironment(std::vector<std::string> env) {
    const std::string exitCode = "exitcode=" + std::to_string(kSanitizerExitCode);
    for (std::string_view name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const std::string prefix = std::string(name) + "=";
        bool found = false;
        for (auto& entry : env) {
            if (entry.rfind(prefix, 0) != 0) continue;
            // Appended last, to override an exitcode already there: "ASAN_OPTIONS=detect_leaks=1"
            // becomes "ASAN_OPTIONS=detect_leaks=1:exitcode=86".
            entry += (entry.size() > prefix.size() ? ":" : "") + exitCode;
            found = true;
        }
        if (!found) env.push_back(prefix + exitCode);
    }
    return env;
}

std::string sanitizerReport(const std::string& output) {
    std::size_t first = std::string::npos;
    // npos is the largest size_t, so a marker that is absent never wins the minimum.
    for (auto marker : kMarkers) first = std::min(first, output.find(marker));
    if (first == std::string::npos) return {};
    // Goes back to the start of the line, which keeps the source position printed before "runtime
    // error:".
    std::size_t lineStart = output.rfind('\n', first);
    return output.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
}

bool endedBySanitizer(int status) {
    return kSanitizedBuild && (status == kSanitizerExitCode || status == 128 + SIGABRT);
}

}  // namespace testsupport
