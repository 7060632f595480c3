/*
 * Turns a flat table of embedded files into GET routes and answers them from memory. Register
 * walks the tree from FolderName: readDir derives each level from the path prefixes, folders
 * recurse, and each file gets a handler with its content type and cache value worked out once at
 * registration. A request then only looks the path up again and copies the bytes into the answer.
 * The handlers refer to the EmbeddedFs without owning it, so it must outlive the router.
 */
#include "routers/EmbeddedFolder.h"

#include <map>

namespace routers {

namespace {

constexpr std::string_view kNoSuchPath = ": file does not exist";

// Answers the whole content of one embedded file, read from the table on every request, with
// its Cache-Control value when it has one.
void serveEmbeddedFile(http::Context& c, const EmbeddedFs& efs, const std::string& embedFilePath,
                       const std::string& contentType, std::string_view cacheControl) {
    auto content = efs.readFile(embedFilePath);
    // A failed lookup gives a bare 500; returning here also keeps Cache-Control off the error
    // answer.
    if (!content) {
        c.res.status = 500;
        c.res.body.clear();
        c.res.markWritten();
        return;
    }
    c.res.text(200, contentType, std::string(*content));
    if (!cacheControl.empty()) c.res.setHeader("Cache-Control", std::string(cacheControl));
}

std::string_view baseName(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view cacheControlFor(std::string_view routerPath) {
    if (routerPath.starts_with("/assets/")) return kImmutable;
    if (routerPath == "/index.html") return kRevalidate;
    return {};
}

utils::Result<std::vector<EmbeddedFs::DirEntry>> EmbeddedFs::readDir(std::string_view dir) const {
    std::string prefix(dir);
    // The slash keeps a sibling with a longer name out: "html/" does not match "html2/a.js".
    prefix += '/';
    std::map<std::string, bool, std::less<>> entries;  // name -> is a folder
    for (const auto& f : files_) {
        if (!f.path.starts_with(prefix)) continue;
        auto rest = f.path.substr(prefix.size());
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) {
            entries.emplace(std::string(rest), false);
        } else {
            // Many files below one folder collapse into one entry. Assigning, where the branch
            // above uses emplace, lets the folder win if a name occurs as both, whatever the table
            // order.
            entries[std::string(rest.substr(0, slash))] = true;
        }
    }
    // Folders have no rows of their own, so an empty one cannot be told from a missing one.
    if (entries.empty()) return utils::Error::plain("open " + std::string(dir) + std::string(kNoSuchPath));
    std::vector<DirEntry> out;
    out.reserve(entries.size());
    for (auto& [name, isDir] : entries) out.push_back({name, isDir});
    return out;
}

utils::Result<std::string_view> EmbeddedFs::readFile(std::string_view path) const {
    for (const auto& f : files_) {
        // The view points at the table's bytes; nothing is copied here.
        if (f.path == path) return f.data;
    }
    return utils::Error::plain("open " + std::string(path) + std::string(kNoSuchPath));
}

std::string embedFilePathJoin(std::string_view s1, std::string_view s2) {
    std::string out(s1);
    if (!out.empty() && out.back() != '/') out += '/';
    out += s2;
    return out;
}

std::string getContentType(std::string_view fileName) {
    std::string_view ext;
    // Scans backwards to the last dot of the final path segment: "app.min.js" gives ".js". A name
    // without a dot leaves ext empty, which ends in the octet-stream default.
    for (auto i = fileName.size(); i-- > 0;) {
        char ch = fileName[i];
        if (ch == '/' || ch == '\\') break;
        if (ch == '.') {
            ext = fileName.substr(i);
            break;
        }
    }
    static const std::map<std::string_view, std::string_view> kTypes = {
        {".js", "application/javascript"}, {".css", "text/css"},   {".gif", "image/gif"},
        {".jpg", "image/jpeg"},            {".jpeg", "image/jpeg"}, {".png", "image/png"},
        {".svg", "image/svg+xml"},         {".html", "text/html"},
    };
    auto it = kTypes.find(ext);
    return std::string(it == kTypes.end() ? std::string_view("application/octet-stream") : it->second);
}

utils::Error EmbeddedFolderCreateStaticRoutes::Register() const { return registerStaticFiles(FolderName); }

utils::Error EmbeddedFolderCreateStaticRoutes::registerStaticFiles(const std::string& rootPath) const {
    auto entries = Efs.readDir(rootPath);
    if (!entries) return entries.error();
    for (const auto& entry : *entries) {
        std::string embedFilePath = embedFilePathJoin(rootPath, entry.name);
        if (entry.isDir) {
            // The first error ends the whole walk; routes added before it stay on the router.
            if (auto err = registerStaticFiles(embedFilePath)) return err;
            continue;
        }
        // FolderName carries no trailing slash, so the cut leaves the leading one:
        // "html/assets/a.js" becomes "/assets/a.js".
        std::string routerPath = embedFilePath.substr(FolderName.size());
        // Capturing this reference instead of `this` lets the handlers outlive the registering
        // object, which may be a temporary.
        const EmbeddedFs& efs = Efs;
        std::string contentType = getContentType(baseName(embedFilePath));
        std::string_view cacheControl = cacheControlFor(routerPath);
        Router.handle("GET", routerPath, [&efs, embedFilePath, contentType, cacheControl](http::Context& c) {
            serveEmbeddedFile(c, efs, embedFilePath, contentType, cacheControl);
        });
    }
    return {};
}

http::Handler IndexPageHandler(const EmbeddedFs& efs, std::string indexPath) {
    return [&efs, indexPath = std::move(indexPath)](http::Context& c) {
        serveEmbeddedFile(c, efs, indexPath, "text/html; charset=utf-8", kRevalidate);
    };
}

}  // namespace routers
