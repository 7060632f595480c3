/*
 * Builds the window around a web view and blocks in the GTK main loop until the window is
 * destroyed. Download and navigation handlers are connected before the address is loaded, so they
 * cover the first page too. The title bar wraps the view, and the resize edges wrap both.
 */
#include "DesktopWindow.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "AppIcon.h"
#include "Downloads.h"
#include "Navigation.h"
#include "ResizeEdges.h"
#include "TitleBar.h"

namespace desktop {
namespace {

void setIcon(GtkWindow* window) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kAppIconPng.data(),
                                                               kAppIconPng.size(), nullptr);
    // An icon that cannot be decoded is skipped and the window opens without it.
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    g_object_unref(stream);
}

}  // namespace

std::string runDesktopWindow(const std::string& url) {
    // Reports a missing display as text, where gtk_init would end the process.
    if (!gtk_init_check(nullptr, nullptr)) return "cannot open the display";

    saveDownloads(webkit_web_context_get_default());
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    const GdkRGBA background{0, 0, 0, 1.0 / 255.0};
    webkit_web_view_set_background_color(view, &background);
    handleNavigations(view, url);

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, "trovix_desktop");
    gtk_window_set_default_size(window, 1280, 800);
    gtk_window_set_decorated(window, FALSE);
    setIcon(window);
    const TitledPage page = withTitleBar(window, view);
    gtk_container_add(GTK_CONTAINER(window), withResizeEdges(window, page.widget, page.buttons));
    // Destroying the window ends gtk_main below, which lets this function return.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_uri(view, url.c_str());
    gtk_window_maximize(window);
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_main();
    return {};
}

}  // namespace desktop
