#pragma once
// What the window does with the page's navigations: links of other schemes (the client's cloud
// play, mailto:, …) and new windows go to the desktop, while the page stays; responses the page
// cannot show, or that come as attachments, become downloads.
typedef struct _WebKitWebView WebKitWebView;

namespace desktop {

void handleNavigations(WebKitWebView* view);

}  // namespace desktop
