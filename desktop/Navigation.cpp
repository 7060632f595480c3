#include "Navigation.h"

#include <webkit2/webkit2.h>

#include <iostream>
#include <string_view>

#include "LinkRules.h"
#include "platform/Detached.h"

namespace desktop {
namespace {

// `gio open` starts the handler the desktop registered for the link's scheme.
void handToDesktop(const char* uri) {
    if (auto err = platform::startDetached({"gio", {"open", "--", uri}, nullptr})) {
        std::cerr << "无法打开链接: " << uri << ": " << err.text() << std::endl;
    }
}

bool isAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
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
            if (target == LinkTarget::Desktop) handToDesktop(uri);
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
                    handToDesktop(uri);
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
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (linkTarget(uri, true) == LinkTarget::Desktop) handToDesktop(uri);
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
