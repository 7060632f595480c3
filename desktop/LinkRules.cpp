#include "LinkRules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace desktop {

LinkTarget linkTarget(std::string_view uri, bool newWindow) {
    const auto colon = uri.find(':');
    std::string scheme(uri.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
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

std::string downloadFileName(std::string_view suggested) {
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
        suggested.remove_prefix(slash + 1);
    }
    std::string name;
    for (unsigned char c : suggested) {
        if (c >= 0x20 && c != 0x7F) name += static_cast<char>(c);
    }
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

std::string freeDownloadPath(const std::string& folder, const std::string& name,
                             const std::function<bool(const std::string&)>& taken) {
    // The extension is what follows the last dot, unless the dot opens the name (".bashrc").
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    std::string path = folder + "/" + name;
    for (int n = 1; taken(path); ++n) {
        path = folder + "/" + stem + " (" + std::to_string(n) + ")" + extension;
    }
    return path;
}

}  // namespace desktop
