#pragma once
// The address the window loads, taken from the command line.
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

inline constexpr std::string_view kDefaultUrl = "http://127.0.0.1:12345";

// Walks the arguments (without the program name) left to right: "-url" followed by a further
// argument gives that argument; an argument starting with "-url=" gives the rest. The first
// deciding argument wins; without one the default address is used. Nothing is checked or
// completed: the frame gets the text as it is.
std::string parseURLFromArgs(const std::vector<std::string_view>& args);

}  // namespace desktop
