#pragma once
// The frameless window: a native title bar above a web view that shows the web client at top
// level, so that the server's cookies are first-party and its links and downloads behave as in
// a browser.
#include <string>

namespace desktop {

// Opens the window on `url` and runs until it is closed. Gives an error text when the window
// system cannot be started (no display), empty otherwise.
std::string runDesktopWindow(const std::string& url);

}  // namespace desktop
