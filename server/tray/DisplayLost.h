#pragma once
// What the tray does when its X display goes away (the user's session ended, the X server
// stopped): the window system cannot go on, and Xlib would end the process with status 1.

namespace tray {

// From now on, a lost display runs `stop` on the thread that noticed it (the thread of
// gtk_main); `stop` ends the process.
void whenDisplayLost(void (*stop)());

}  // namespace tray
