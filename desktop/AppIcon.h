#pragma once
// The application icon (the web client's 256 × 256 PNG), compiled into the program by the build.
#include <string_view>

namespace desktop {

extern const std::string_view kAppIconPng;

}  // namespace desktop
