#pragma once
// What the window does with an address the page navigates to, and how a download is named. No
// window system here: the tests use these directly.
#include <functional>
#include <string>
#include <string_view>

namespace desktop {

enum class LinkTarget { Window, Desktop, Nowhere };

// Where a navigation to `uri` goes. The window shows web pages (http, https) and the browser's
// own about:, data: and blob: addresses; any other scheme (trovixvideoplay:, mailto:, magnet:,
// file:, …) goes to the desktop's handler for it. A new window (`newWindow`) of a web page opens
// in the user's browser; one of the browser's own addresses opens nowhere. Which sites may
// replace the page is `otherSite`'s concern.
LinkTarget linkTarget(std::string_view uri, bool newWindow);

// What the window tells the user when the desktop could not open a link it handed on: a title, a
// message, a detail and an address to offer. A cloud-play link (trovixvideoplay:) fails when the
// video caller is not installed: the offered address is its download on the server of `page`, the
// page the window shows (the page's own cloud-play prompt may have been turned off by "不再提示").
// Any other link is named with the desktop's `cause`, and nothing is offered.
struct LinkFailure {
    std::string title, message, detail, offered;
};
LinkFailure handOnFailure(std::string_view uri, std::string_view cause, std::string_view page);

// Whether `uri` is a web page of another origin than `home`, the address the window was started
// on: such a page opens in the user's browser instead of replacing the client in the window.
bool otherSite(std::string_view uri, std::string_view home);

// The origin of an http or https address as "scheme://host:port", scheme and host in lower case
// and the port always given; empty for any other address.
std::string originOf(std::string_view uri);

// The file name a download is saved under: the last path segment of the name the server
// suggests, so that it can never leave the download folder; "download" when nothing usable
// remains. Control characters are dropped.
std::string downloadFileName(std::string_view suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext", … in `folder` for which `taken` is
// false.
std::string freeDownloadPath(const std::string& folder, const std::string& name,
                             const std::function<bool(const std::string&)>& taken);

}  // namespace desktop
