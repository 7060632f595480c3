#include "tray/TrayIndicator.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <iostream>
#include <string>

namespace {

// Whether an XEmbed tray (the system tray manager of the display's default screen) would show
// the fallback icon.
bool xembedTrayRuns() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
    return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

// Set while the library shows its fallback icon instead of a StatusNotifier item (gtk_main's
// thread only).
bool fellBack = false;

}  // namespace

extern "C" {

struct TrovixIndicator {
    AppIndicator parent;
};
struct TrovixIndicatorClass {
    AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(TrovixIndicator, trovix_indicator, APP_INDICATOR_TYPE)

// The library calls this when no StatusNotifier host takes the indicator: its fallback icon shows
// only in an XEmbed tray.
static GtkStatusIcon* trovix_indicator_fallback(AppIndicator* self) {
    GtkStatusIcon* icon = APP_INDICATOR_CLASS(trovix_indicator_parent_class)->fallback(self);
    fellBack = true;
    if (!xembedTrayRuns()) {
        std::cerr << "系统托盘不可用: 桌面没有状态通知区域 (StatusNotifierWatcher 或 XEmbed 托盘)；"
                     "关闭应用程序窗口即停止服务器，也可用 SIGTERM 停止"
                  << std::endl;
    }
    return icon;
}

// A StatusNotifier host came (back): the library drops its fallback icon.
static void trovix_indicator_unfallback(AppIndicator* self, GtkStatusIcon* icon) {
    fellBack = false;
    APP_INDICATOR_CLASS(trovix_indicator_parent_class)->unfallback(self, icon);
}

static void trovix_indicator_class_init(TrovixIndicatorClass* klass) {
    APP_INDICATOR_CLASS(klass)->fallback = trovix_indicator_fallback;
    APP_INDICATOR_CLASS(klass)->unfallback = trovix_indicator_unfallback;
}

static void trovix_indicator_init(TrovixIndicator*) {}

}  // extern "C"

namespace tray {

AppIndicator* newTrayIndicator(const char* id, const char* iconName) {
    return APP_INDICATOR(g_object_new(trovix_indicator_get_type(), "id", id, "category",
                                      "ApplicationStatus", "icon-name", iconName, nullptr));
}

bool TrayIconShown() { return !fellBack || xembedTrayRuns(); }

}  // namespace tray
