#pragma once
// The web client's files are compiled into the program (a table generated from web/dist by
// scripts/embed-web.py) and published here as one GET route per file.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/Router.h"
#include "utils/Error.h"

namespace routers {

// One file of the built-in folder tree; `path` uses "/" and starts with the folder name, such
// as "html/assets/index-abc.js".
struct EmbeddedFile {
    std::string_view path;
    std::string_view data;
};

// A read-only folder tree over a table of files. Folders exist implicitly through the paths of
// the files below them.
class EmbeddedFs {
public:
    struct DirEntry {
        std::string name;
        bool isDir = false;
    };

    constexpr explicit EmbeddedFs(std::span<const EmbeddedFile> files) : files_(files) {}

    std::span<const EmbeddedFile> files() const { return files_; }
    // The entries directly inside `dir`, ordered by name; an error when `dir` holds nothing.
    utils::Result<std::vector<DirEntry>> readDir(std::string_view dir) const;
    // The whole content of the file at `path`; an error when no such file exists.
    utils::Result<std::string_view> readFile(std::string_view path) const;

private:
    std::span<const EmbeddedFile> files_;
};

// The program's built-in web client, folder "html" (defined by the generated source).
const EmbeddedFs& htmlFS();

// Publishes the folder `FolderName` of `Efs` on `Router`: a GET route per file, the route being
// the file's path without the folder name ("html/index.html" -> "/index.html").
struct EmbeddedFolderCreateStaticRoutes {
    http::Router& Router;
    const EmbeddedFs& Efs;
    std::string FolderName;

    utils::Error Register() const;

private:
    utils::Error registerStaticFiles(const std::string& rootPath) const;
};

// The folder path and the entry name joined by one "/" (embedded paths use "/" everywhere).
std::string embedFilePathJoin(std::string_view s1, std::string_view s2);

// The Content-Type for a file name, from its extension (exact, case-sensitive).
std::string getContentType(std::string_view fileName);

// Caching of the client's files: the build names every file under "assets/" after a hash of its
// content, so those never change under their name and are kept for a year; the page shell names
// the current ones and is checked again on every visit, so a new build shows at once.
inline constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";
inline constexpr std::string_view kRevalidate = "no-cache";

// The Cache-Control value of a published route ("/assets/index-abc.js", "/index.html"), or
// empty for files that carry none (the plain icons and downloads at the root).
std::string_view cacheControlFor(std::string_view routerPath);

// The handler of the index page "/": the bytes of `indexPath` (read anew for each request) as
// "text/html; charset=utf-8", never kept without asking again.
http::Handler IndexPageHandler(const EmbeddedFs& efs, std::string indexPath);

}  // namespace routers
