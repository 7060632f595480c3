/*
 * Builds the tray menu and carries out its clicks. A click on GTK's thread only pushes an event
 * into a shared queue; the detached thread started by HandleEvents pops it and opens the browser,
 * starts the desktop program or shuts down, so slow work does not block the menu. CreateTrayMenu
 * has to run first, because it stores the address that both opening actions read without a lock.
 */
#include "tray/TrayMenu.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "core/Log.h"
#include "platform/Opener.h"
#include "tray/IconFolder.h"
#include "tray/TrayAddress.h"
#include "tray/TrayIndicator.h"
#include "tray/TrayWindows.h"

namespace tray {
namespace {

constexpr const char* kIconName = "trovix-server";

std::string& serverAddress() {
    static std::string address;
    return address;
}

// What a menu item's click queues: the shared queue and the item's event.
using Click = std::pair<std::shared_ptr<TrayEventQueue>, TrayEvent>;

void onActivate(GtkMenuItem*, gpointer data) {
    const auto* click = static_cast<Click*>(data);
    click->first->push(click->second);
}

// GLib calls this when the signal handler's closure goes away, so a Click lives as long as the
// connection that uses it.
void freeClick(gpointer data, GClosure*) { delete static_cast<Click*>(data); }

GtkWidget* addItem(GtkWidget* menu, const char* title, const char* tooltip,
                   const std::shared_ptr<TrayEventQueue>& events, TrayEvent event) {
    GtkWidget* item = gtk_menu_item_new_with_label(title);
    gtk_widget_set_tooltip_text(item, tooltip);
    // Each Click holds its own reference to the queue, so a click stays valid even after the
    // TrayMenu object is gone.
    g_signal_connect_data(item, "activate", G_CALLBACK(onActivate), new Click(events, event),
                          freeClick, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

}  // namespace

const std::string& ServerAddr() { return serverAddress(); }

TrayMenu CreateTrayMenu(std::string_view iconPng, const std::string& serverAddr) {
    TrayMenu menu;
    serverAddress() = serverAddr;
    const std::string themePath = MakeIconFolder(iconPng, kIconName);
    RemoveStaleIconFolders();
    AppIndicator* indicator = newTrayIndicator(kIconName, kIconName);
    // An empty path means that no icon folder was made; the menu is still built, without an icon
    // path.
    if (!themePath.empty()) {
        // When the library falls back to a status icon, it looks for its theme folder in the icon
        // theme's search path with a loop that, if the folder is missing, reads past the end of
        // the path list (it stops only at a set entry after the list's end). With the folder
        // listed beforehand, the loop stops at it.
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), themePath.c_str());
        app_indicator_set_icon_theme_path(indicator, themePath.c_str());
    }
    app_indicator_set_title(indicator, "Trovix Server");

    GtkWidget* shell = gtk_menu_new();
    menu.OpenWebUI = addItem(shell, "打开网页界面", "在浏览器中打开管理界面", menu.events,
                             TrayEvent::OpenWebUI);
    menu.OpenApp = addItem(shell, "打开应用程序", "启动桌面应用程序", menu.events,
                           TrayEvent::OpenApp);
    menu.Quit = addItem(shell, "退出", "停止服务器并退出程序", menu.events, TrayEvent::Quit);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), gtk_separator_menu_item_new());
    // Comes after the last append, since it shows only the children present at the time of the
    // call.
    gtk_widget_show_all(shell);
    app_indicator_set_menu(indicator, GTK_MENU(shell));
    // A new indicator is passive, that is hidden, until this call.
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return menu;
}

void TrayMenu::HandleEvents(std::function<void()> shutdownFunc) const {
    // Copies the queue pointer instead of capturing this, so the detached loop does not depend on
    // the TrayMenu's lifetime.
    std::thread([events = events, shutdownFunc = std::move(shutdownFunc)] {
        for (;;) {
            switch (events->pop()) {
                case TrayEvent::OpenWebUI:
                    OpenBrowser(webUiUrl(ServerAddr()));
                    break;
                case TrayEvent::OpenApp:
                    OpenAppClicked();
                    break;
                case TrayEvent::Quit:
                    std::cout << "正在退出..." << std::endl;
                    if (shutdownFunc) shutdownFunc();
                    // The quit is posted to the main loop because gtk_main_quit has to run on that
                    // loop's thread, not on this one. It is queued only after shutdownFunc has
                    // returned.
                    g_idle_add(+[](gpointer) -> gboolean {
                        gtk_main_quit();
                        return G_SOURCE_REMOVE;
                    }, nullptr);
                    // Ends the event thread: clicks queued after Quit are not handled.
                    return;
            }
        }
    }).detach();
}

void TrayMenu::OpenAppClicked() {
    std::error_code ec;
    // The link names the running binary whatever the working directory is: /opt/app/server leads
    // to /opt/app/trovix_desktop.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        core::LogErr("无法获取可执行文件路径" + ec.message());
        return;
    }
    const std::string shell = (self.parent_path() / "trovix_desktop").string();
    const std::string url = appUrl(ServerAddr());
    const std::string arg = "-url=" + url;
    // Also fails once closeAll() has begun, so a late click opens no window on a stopping server.
    if (auto err = trayWindows().open({shell, {arg}, nullptr})) {
        core::LogErr("无法启动应用程序: " + shell + " " + arg + ": " + err.text());
        return;
    }
    std::cout << "应用程序已启动，服务器地址: " << url << std::endl;
}

void OpenBrowser(const std::string& url) {
    if (auto err = platform::openWithDefaultApp(url)) {
        std::cout << "无法打开浏览器: " << err.text() << "\n" << std::flush;
    }
}

}  // namespace tray
