/*
 * Decides from text alone where an address opens, what to say when it cannot be opened, and which
 * name a download gets. Addresses are first reduced to a lower-case scheme, and web addresses
 * further to a normalised origin, so that two spellings of one server compare equal. Nothing here
 * keeps state; the check for existing files is passed in by the caller.
 */
#include "LinkRules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace desktop {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower;
}

std::string schemeOf(std::string_view uri) {
    const auto colon = uri.find(':');
    // Without a colon the scheme is empty, which linkTarget treats as an address of the page
    // itself.
    return lowerCase(uri.substr(0, colon == std::string_view::npos ? 0 : colon));
}

}  // namespace

std::string originOf(std::string_view uri) {
    const std::string scheme = schemeOf(uri);
    if (scheme != "http" && scheme != "https") return {};
    std::string_view rest = uri.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return {};
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // An IPv6 host is bracketed, and its colons are not the port's.
    const auto hostEnd = authority.starts_with('[') ? authority.find(']') : 0;
    if (hostEnd == std::string_view::npos) return {};
    // The search starts at the closing bracket: in "[::1]:8080" that is position 4, so the colon
    // found is the port's at position 5.
    const auto colon = authority.find(':', hostEnd);
    const std::string_view host = authority.substr(0, colon);
    std::string_view port =
        colon == std::string_view::npos ? std::string_view{} : authority.substr(colon + 1);
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (host.empty() || !std::all_of(port.begin(), port.end(), digit)) return {};
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    if (port.empty()) port = scheme == "http" ? "80" : "443";
    return scheme + "://" + lowerCase(host) + ":" + std::string(port);
}

LinkTarget linkTarget(std::string_view uri, bool newWindow) {
    const std::string scheme = schemeOf(uri);
    // WebKit hands over absolute addresses: one without a scheme is the page's own.
    if (scheme.empty() || scheme == "http" || scheme == "https") {
        return newWindow ? LinkTarget::Desktop : LinkTarget::Window;
    }
    static constexpr std::array<std::string_view, 3> browsers{"about", "data", "blob"};
    if (std::find(browsers.begin(), browsers.end(), scheme) != browsers.end()) {
        return newWindow ? LinkTarget::Nowhere : LinkTarget::Window;
    }
    return LinkTarget::Desktop;
}

LinkFailure handOnFailure(std::string_view uri, std::string_view cause, std::string_view page) {
    if (schemeOf(uri) == "trovixvideoplay") {
        // When the page has no web origin there is no server to offer a download from, so the
        // offered address stays empty.
        const std::string server = originOf(page);
        return {"云播插件未安装", "无法打开云播放器，请确保已正确安装并配置了相关组件。",
                "没有程序处理云播链接：云播插件未安装。请下载并安装云播插件后再试。",
                server.empty() ? std::string{} : server + "/video_caller.zip"};
    }
    return {"无法打开链接", "无法打开链接", std::string(uri) + "\n" + std::string(cause), {}};
}

bool otherSite(std::string_view uri, std::string_view home) {
    const std::string scheme = schemeOf(uri);
    if (scheme != "http" && scheme != "https") return false;
    const std::string origin = originOf(uri);
    // A web address whose origin cannot be parsed counts as another site, so it does not replace
    // the client.
    return origin.empty() || origin != originOf(home);
}

std::string downloadFileName(std::string_view suggested) {
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
        suggested.remove_prefix(slash + 1);
    }
    std::string name;
    for (unsigned char c : suggested) {
        if (c >= 0x20 && c != 0x7F) name += static_cast<char>(c);
    }
    // "." and ".." name folders and could not be written as files.
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

std::string freeDownloadPath(const std::string& folder, const std::string& name,
                             const std::function<bool(const std::string&)>& taken) {
    // The extension is what follows the last dot, unless the dot opens the name (".bashrc").
    const auto dot = name.rfind('.');
    // "a.tar.gz" splits into "a.tar" and ".gz", so its second copy is "a.tar (1).gz", while
    // ".bashrc" becomes ".bashrc (1)".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    std::string path = folder + "/" + name;
    // The plain name is tried first; the loop ends when taken() returns false.
    for (int n = 1; taken(path); ++n) {
        path = folder + "/" + stem + " (" + std::to_string(n) + ")" + extension;
    }
    return path;
}

}  // namespace desktop
