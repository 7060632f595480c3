#include "Navigation.h"

#include <webkit2/webkit2.h>

#include <sys/wait.h>

#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

#include "LinkRules.h"
#include "platform/Detached.h"

namespace desktop {
namespace {

// A link handed to the desktop, with a reference on the window's view, and what failed.
struct HandedOn {
    WebKitWebView* view;
    std::string uri;
    std::string failure;
};

// The offered address, clicked in the dialog, loads in the window as the page's own link would:
// a download lands in the download folder.
gboolean onOfferedLink(GtkLabel*, gchar* uri, gpointer view) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    return TRUE;
}

// A failure is told in a dialog over the window, and on standard error.
void tellFailure(const HandedOn& handed) {
    std::cerr << "无法打开链接: " << handed.uri << ": " << handed.failure << std::endl;
    const char* page = webkit_web_view_get_uri(handed.view);
    const LinkFailure text = handOnFailure(handed.uri, handed.failure, page ? page : "");
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(handed.view));
    GtkWidget* dialog = gtk_message_dialog_new(
        gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
        GTK_BUTTONS_NONE, "%s", text.message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.detail.c_str());
    if (!text.offered.empty()) {
        gchar* markup = g_markup_printf_escaped("云播插件下载地址：<a href=\"%s\">%s</a>",
                                                text.offered.c_str(), text.offered.c_str());
        GtkWidget* offer = gtk_label_new(nullptr);
        gtk_label_set_markup(GTK_LABEL(offer), markup);
        g_free(markup);
        gtk_label_set_xalign(GTK_LABEL(offer), 0);
        g_signal_connect_object(offer, "activate-link", G_CALLBACK(onOfferedLink), handed.view,
                                GConnectFlags{});
        gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                           offer, FALSE, FALSE, 0);
        gtk_widget_show(offer);
    }
    gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_window_set_title(GTK_WINDOW(dialog), text.title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

// Runs on the window's thread.
gboolean settle(gpointer data) {
    const std::unique_ptr<HandedOn> handed(static_cast<HandedOn*>(data));
    if (!handed->failure.empty()) tellFailure(*handed);
    g_object_unref(handed->view);
    return G_SOURCE_REMOVE;
}

// `gio open` starts the handler the desktop registered for the link's scheme, and fails when
// there is none. It may take its time (a handler started through D-Bus): its status is awaited
// on a thread of its own.
void handToDesktop(WebKitWebView* view, const char* uri) {
    auto* handed = new HandedOn{WEBKIT_WEB_VIEW(g_object_ref(view)), uri, {}};
    auto started = platform::startDetachedChild({"gio", {"open", "--", uri}, nullptr});
    if (!started) {
        handed->failure = started.error().text();
        settle(handed);
        return;
    }
    std::thread([child = std::move(*started), handed]() mutable {
        const auto status = child.wait(std::chrono::milliseconds(-1));
        if (!status) {
            handed->failure = "no exit status";
        } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            handed->failure = platform::describeWaitStatus(*status);
        }
        g_idle_add(settle, handed);
    }).detach();
}

bool isAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer home) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const LinkTarget target =
                linkTarget(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
            if (target == LinkTarget::Window) return FALSE;
            // The page stays as it is.
            webkit_policy_decision_ignore(decision);
            if (target == LinkTarget::Desktop) handToDesktop(view, uri);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // A page of another site opens in the user's browser instead of replacing the
            // client. This is decided on the answer, not on the link: only here does WebKit tell
            // the page's own navigations from those of its frames, which may show any site.
            if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                const char* uri =
                    webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
                if (otherSite(uri, static_cast<const char*>(home))) {
                    webkit_policy_decision_ignore(decision);
                    handToDesktop(view, uri);
                    return TRUE;
                }
            }
            if (webkit_response_policy_decision_is_mime_type_supported(response) &&
                !isAttachment(webkit_response_policy_decision_get_response(response))) {
                return FALSE;
            }
            webkit_policy_decision_download(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// The page's window.open asks for a new view, without a policy decision first: the address
// goes where a new window's link would, and the page gets no window.
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (linkTarget(uri, true) == LinkTarget::Desktop) handToDesktop(view, uri);
    return nullptr;
}

}  // namespace

void handleNavigations(WebKitWebView* view, const std::string& home) {
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(onDecidePolicy),
                          g_strdup(home.c_str()), +[](gpointer text, GClosure*) { g_free(text); },
                          GConnectFlags{});
    g_signal_connect(view, "create", G_CALLBACK(onCreate), nullptr);
}

}  // namespace desktop
