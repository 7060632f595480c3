#pragma once
// The frameless window: our own title-bar page (served through the "trovix" URI scheme) with the
// web client in a frame below it.
#include <string>

namespace desktop {

// Opens the window on `url` and runs until it is closed. Gives an error text when the window
// system cannot be started (no display), empty otherwise.
std::string runDesktopWindow(const std::string& url);

}  // namespace desktop
