/*
 * Builds the list of roots from the configuration and decides by text which root a client path
 * belongs to. The clean roots must be computed before any lookup, since an entry with an empty one
 * matches no path. Validation maps the client path onto a real one, cleans it, then compares it
 * with each root in configured order, and the first match wins.
 */
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "core/Config.h"

namespace serverFileManagement {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

utils::Error invalidPath() { return utils::Error::plain(Err_ServerFileManagement_InvalidPath); }

}  // namespace

std::vector<ServerFileManagement_PathEntry> DefaultPathEntrySlc() {
    // Linux has no drive letters: the one file-system root takes their place.
    return {{"/", "/", ""}};
}

std::vector<ServerFileManagement_PathEntry> pathEntrySlc() {
    const auto cfg = core::GetConfig();
    if (cfg->serverFileManagement.rootPath.empty()) return DefaultPathEntrySlc();
    std::vector<ServerFileManagement_PathEntry> roots;
    for (const auto& p : cfg->serverFileManagement.rootPath) roots.push_back({p, p, ""});
    return roots;
}

ServerFileManagement newServerFileManagement() {
    ServerFileManagement sfm;
    sfm.RootPath = pathEntrySlc();
    sfm.preprocessRoots();
    return sfm;
}

void ServerFileManagement::preprocessRoots() {
    for (auto& r : RootPath) {
        // A root holding NUL cannot be opened; it keeps an empty clean form and matches nothing.
        if (r.RealPath.empty() || hasNul(r.RealPath)) {
            r.cleanRoot.clear();
            continue;
        }
        std::string clean = absolutePath(r.RealPath);
        r.cleanRoot = clean == "/" ? clean : clean + "/";
    }
}

std::string ServerFileManagement::convertVirtualPathToCleanRoot(std::string_view path) const {
    for (const auto& r : RootPath) {
        std::string_view v = r.VirtualPath;
        if (v.empty() || !startsWith(path, v)) continue;
        std::string_view rest = path.substr(v.size());
        // The match must end at a separator: root "/srv" takes "/srv/a" but not "/srvx".
        if (!rest.empty() && v.back() != '/' && rest.front() != '/') continue;
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        if (r.cleanRoot.empty()) return std::string(path);
        return r.cleanRoot + std::string(rest);
    }
    return std::string(path);
}

std::string ServerFileManagement::convertCleanRootToVirtualPath(std::string_view realPath) const {
    std::string clean = cleanPath(realPath);
    if (clean != "/") clean += '/';
    for (const auto& r : RootPath) {
        if (r.cleanRoot.empty() || !startsWith(clean, r.cleanRoot)) continue;
        // Joining cleans again, which drops the slash added for the comparison: "/srv" and "a/"
        // give "/srv/a".
        std::string joined = joinPath(r.VirtualPath, std::string_view(clean).substr(r.cleanRoot.size()));
        return joined;
    }
    return clean;
}

utils::Result<ValidPath> ServerFileManagement::GetValidatePath(std::string_view path) const {
    if (RootPath.empty()) return utils::Error::plain(Err_ServerFileManagement_NoRootPaths);
    // The empty path succeeds with root -1, so callers must test empty() before using the result
    // as a place on disk.
    if (path.empty()) return ValidPath{};
    if (hasNul(path)) return invalidPath();
    std::string mapped = convertVirtualPathToCleanRoot(path);
    if (mapped.empty() || mapped.front() != '/') return utils::Error::plain(Err_ServerFileManagement_NotAbsolutePath);
    ValidPath out;
    // Cleaning comes before the comparison, otherwise "/srv/../etc" would pass as lying below
    // "/srv/".
    out.real = cleanPath(mapped);
    // Both sides end in "/", so "/srv" matches its own root "/srv/" while "/srvx/" does not.
    const std::string withSlash = out.real == "/" ? out.real : out.real + "/";
    for (std::size_t i = 0; i < RootPath.size(); ++i) {
        const std::string& root = RootPath[i].cleanRoot;
        if (root.empty() || !startsWith(withSlash, root)) continue;
        out.root = static_cast<int>(i);
        // Cuts off the root and the added slash: "/srv/a/b/" below "/srv/" takes 9 - 5 - 1 = 3
        // characters, "a/b". Equal lengths mean the root itself, with an empty rel.
        out.rel = withSlash.size() > root.size() ? withSlash.substr(root.size(), withSlash.size() - root.size() - 1) : "";
        return out;
    }
    return invalidPath();
}

utils::Result<ValidPath> ServerFileManagement::validateJoined(const ValidPath& folder, std::string_view name) const {
    if (hasNul(name)) return invalidPath();
    // A name such as "../x" may leave the folder, but the joined path must still lie below a root.
    return GetValidatePath(joinPath(folder.real, name));
}

}  // namespace serverFileManagement
