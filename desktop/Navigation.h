#pragma once
// What the window does with the page's navigations: pages of other sites, links of other
// schemes (the client's cloud play, mailto:, …) and new windows go to the desktop, while the page
// stays; responses the page cannot show, or that come as attachments, become downloads. Frames
// inside the page may show any site.
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace desktop {

// `home` is the address the window was started on: only the pages of its origin replace the
// page in the window.
void handleNavigations(WebKitWebView* view, const std::string& home);

}  // namespace desktop
