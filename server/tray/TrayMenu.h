#pragma once
// The notification-area menu of the tray mode: "打开网页界面", "打开应用程序", "退出" and a
// separator, shown through an application indicator (StatusNotifierItem with a D-Bus menu).
// Everything here that touches the window system runs on the thread of gtk_main.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tray/TrayEvents.h"

typedef struct _GtkWidget GtkWidget;

namespace tray {

// The server address "host:port" the menu was made for; written once before any click.
const std::string& ServerAddr();

struct TrayMenu {
    GtkWidget* OpenWebUI = nullptr;
    GtkWidget* OpenApp = nullptr;
    GtkWidget* Quit = nullptr;
    std::shared_ptr<TrayEventQueue> events = std::make_shared<TrayEventQueue>();

    // Starts the menu's event loop on a thread of its own and returns at once. Quit prints
    // "正在退出...", runs `shutdownFunc` (may be empty) and ends the window system's main loop.
    void HandleEvents(std::function<void()> shutdownFunc) const;
    // Starts trovix_desktop beside this program on the server's address, without waiting; the
    // window closes when the tray stops (trayWindows()).
    static void OpenAppClicked();
};

// Sets the icon (PNG bytes, written to a private folder the indicator reads; the folders of
// copies that no longer run are removed), the title "Trovix Server" and the server address; adds
// the three items and the separator.
TrayMenu CreateTrayMenu(std::string_view iconPng, const std::string& serverAddr);

// Opens the URL with the desktop's default handler, without waiting; a failure prints
// "无法打开浏览器: <cause>".
void OpenBrowser(const std::string& url);

}  // namespace tray
