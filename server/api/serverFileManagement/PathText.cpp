/*
 * Brings path strings into one normal form by splitting at "/" and resolving dots as text, without
 * looking a path up on disk. cleanPath does the work; joinPath and absolutePath build a string and
 * pass it on. baseName and parentPath only cut at the last slash, so they need cleaned input.
 */
#include "api/serverFileManagement/PathText.h"

#include <unistd.h>

#include <vector>

namespace serverFileManagement {

std::string cleanPath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." cancels the folder before it. With none left it is dropped from an absolute
            // path and kept in a relative one: "/a/../../b" gives "/b", "a/../../b" gives "../b".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out.append(parts[k]);
    }
    return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
    if (a.empty() && b.empty()) return "";
    std::string joined(a);
    // An absolute b stays below a: "/srv" and "/etc" give "/srv/etc".
    if (!a.empty() && !b.empty()) joined += '/';
    joined.append(b);
    return cleanPath(joined);
}

std::string baseName(std::string_view p) {
    if (p == "/") return "/";
    std::size_t slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string parentPath(std::string_view p) {
    std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(p.substr(0, slash));
}

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

std::string absolutePath(std::string_view path) {
    if (!path.empty() && path.front() == '/') return cleanPath(path);
    char buf[4096];
    std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    return joinPath(cwd, path);
}

}  // namespace serverFileManagement
