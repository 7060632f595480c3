#pragma once
// The application indicator of the tray mode. It tells the user when the desktop cannot show
// it: the indicator library finds no StatusNotifier host and falls back to an XEmbed status icon,
// and no XEmbed tray runs either (a GNOME desktop without the AppIndicator extension, a bare X
// server, Wayland without a StatusNotifier host).
#include <libayatana-appindicator/app-indicator.h>

namespace tray {

// Like app_indicator_new with the category "ApplicationStatus".
AppIndicator* newTrayIndicator(const char* id, const char* iconName);

// Whether the desktop shows the indicator: a StatusNotifier host took it, or the library's
// fallback icon has an XEmbed tray to show in. Runs on the thread of gtk_main.
bool TrayIconShown();

}  // namespace tray
