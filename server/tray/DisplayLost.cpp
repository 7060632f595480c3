#include "tray/DisplayLost.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace tray {
namespace {

void (*onLoss)() = nullptr;

// Xlib ends the process when this handler returns: `stop` ends it first.
int displayLost(Display*) {
    onLoss();
    std::_Exit(1);
}

}  // namespace

void whenDisplayLost(void (*stop)()) {
    onLoss = stop;
    XSetIOErrorHandler(displayLost);
}

}  // namespace tray
