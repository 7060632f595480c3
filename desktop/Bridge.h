#pragma once
// The calls our own title-bar page may make into the native window. The list is fixed and
// harmless on purpose: nothing here opens, runs or reads anything.
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

enum class BridgeCall { Minimise, ToggleMaximise, IsMaximised, Quit, GetURL, Greet };

// The call named by the page's message, or nothing for any other name.
std::optional<BridgeCall> parseBridgeCall(std::string_view name);

// The greeting the page may ask for by name.
std::string greet(std::string_view name);

// A JavaScript string literal (double-quoted) holding `text`, safe to splice into a script.
std::string jsStringLiteral(std::string_view text);

}  // namespace desktop
