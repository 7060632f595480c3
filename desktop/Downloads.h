#pragma once
// Downloads started in the window (a response the page cannot show, or one sent as an
// attachment): saved in the user's XDG download folder under a name not yet taken, and announced
// by a desktop notification naming the file.
typedef struct _WebKitWebContext WebKitWebContext;

namespace desktop {

void saveDownloads(WebKitWebContext* context);

}  // namespace desktop
