#pragma once
// The title-bar page compiled into the program (generated from desktop/page/ by the build).
#include <string_view>

namespace desktop {

extern const std::string_view kPageHtml;
extern const std::string_view kPageScript;

}  // namespace desktop
