#include "DesktopWindow.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "Bridge.h"
#include "PageAssets.h"

namespace desktop {
namespace {

constexpr const char* kScheme = "trovix";
constexpr const char* kPageUri = "trovix://app/index.html";
// The bridge lives in a script world of its own: the frame's site runs in the page world and
// cannot see it, and the title-bar script is injected into our top frame only.
constexpr const char* kWorld = "trovix";
constexpr const char* kHandler = "trovix";
// Title-bar geometry of the page: 20 px high, three 45 px buttons at the right.
constexpr int kTitleBarHeight = 20;
constexpr int kButtonsWidth = 3 * 45;

struct App {
    std::string url;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool maximised = false;
};

void runInWorld(App& app, const std::string& script) {
    webkit_web_view_evaluate_javascript(app.view, script.c_str(), -1, kWorld, nullptr, nullptr,
                                        nullptr, nullptr);
}

void reply(App& app, int id, const std::string& jsValue) {
    runInWorld(app, "trovixReply(" + std::to_string(id) + "," + jsValue + ")");
}

std::string stringProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        text = raw;
        g_free(raw);
    }
    g_object_unref(value);
    return text;
}

void onBridgeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    App& app = *static_cast<App*>(data);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(message)) return;
    JSCValue* idValue = jsc_value_object_get_property(message, "id");
    const int id = jsc_value_is_number(idValue) ? jsc_value_to_int32(idValue) : 0;
    g_object_unref(idValue);
    const auto call = parseBridgeCall(stringProperty(message, "call"));
    if (!call) return;
    switch (*call) {
        case BridgeCall::Minimise:
            gtk_window_iconify(app.window);
            return reply(app, id, "null");
        case BridgeCall::ToggleMaximise:
            if (gtk_window_is_maximized(app.window)) {
                gtk_window_unmaximize(app.window);
            } else {
                gtk_window_maximize(app.window);
            }
            return reply(app, id, "null");
        case BridgeCall::IsMaximised:
            return reply(app, id, gtk_window_is_maximized(app.window) ? "true" : "false");
        case BridgeCall::Quit:
            gtk_widget_destroy(GTK_WIDGET(app.window));
            return;
        case BridgeCall::GetURL:
            return reply(app, id, jsStringLiteral(app.url));
        case BridgeCall::Greet:
            return reply(app, id, jsStringLiteral(greet(stringProperty(message, "arg"))));
    }
}

// Serves the title-bar page; every other path of the scheme is not found.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
    if (std::string_view(webkit_uri_scheme_request_get_path(request)) != "/index.html") {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(kPageHtml.data(),
                                                               kPageHtml.size(), nullptr);
    webkit_uri_scheme_request_finish(request, stream, kPageHtml.size(), "text/html");
    g_object_unref(stream);
}

// A press on the title bar outside its buttons moves the window, as a system title bar would.
gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    App& app = *static_cast<App*>(data);
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(app.view));
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || event->y >= kTitleBarHeight ||
        event->x >= width - kButtonsWidth) {
        return FALSE;
    }
    gtk_window_begin_move_drag(app.window, static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return TRUE;
}

// Tells the page the window's state; the window manager may change it at any time.
void showMaximised(App& app) {
    runInWorld(app, std::string("window.trovixMaximisedChanged && trovixMaximisedChanged(") +
                        (app.maximised ? "true" : "false") + ")");
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    App& app = *static_cast<App*>(data);
    const bool maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (maximised != app.maximised) {
        app.maximised = maximised;
        showMaximised(app);
    }
    return FALSE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) showMaximised(*static_cast<App*>(data));
}

WebKitUserContentManager* makeContentManager(App& app) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const std::string script(kPageScript);
    const char* const allowList[] = {"trovix://app/*", nullptr};
    WebKitUserScript* userScript = webkit_user_script_new_for_world(
        script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, allowList, nullptr);
    webkit_user_content_manager_add_script(manager, userScript);
    webkit_user_script_unref(userScript);
    g_signal_connect(manager, "script-message-received::trovix", G_CALLBACK(onBridgeMessage), &app);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
    return manager;
}

}  // namespace

std::string runDesktopWindow(const std::string& url) {
    if (!gtk_init_check(nullptr, nullptr)) return "cannot open the display";

    App app{url};
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), kScheme,
                                           onSchemeRequest, nullptr, nullptr);
    app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                            makeContentManager(app), nullptr));
    const GdkRGBA background{0, 0, 0, 1.0 / 255.0};
    webkit_web_view_set_background_color(app.view, &background);

    app.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(app.window, "trovix_desktop");
    gtk_window_set_default_size(app.window, 1280, 800);
    gtk_window_set_decorated(app.window, FALSE);
    gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
    g_signal_connect(app.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(app.window, "window-state-event", G_CALLBACK(onWindowState), &app);
    g_signal_connect(app.view, "button-press-event", G_CALLBACK(onButtonPress), &app);
    g_signal_connect(app.view, "load-changed", G_CALLBACK(onLoadChanged), &app);

    webkit_web_view_load_uri(app.view, kPageUri);
    gtk_window_maximize(app.window);
    gtk_widget_show_all(GTK_WIDGET(app.window));
    gtk_main();
    return {};
}

}  // namespace desktop
