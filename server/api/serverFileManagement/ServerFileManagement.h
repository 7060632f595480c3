#pragma once
// The file manager of one request: the roots built from the live configuration, the mapping of
// client paths onto real paths, and every operation on the owner's disk.
//
// Every path is checked twice. First as text (GetValidatePath): it must be absolute, hold no NUL
// and lie lexically below a root. Then on the disk: the file system is reached only from a
// descriptor of the root folder with openat2(RESOLVE_BENEATH), so neither ".." nor a symbolic
// link inside a root can lead an operation outside it. A path checked before a call's writes is
// reached that way again when it is used, and must still name what the check found.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

#include "api/serverFileManagement/FileId.h"
#include "http/Context.h"
#include "http/UniqueFd.h"
#include "utils/Error.h"

namespace serverFileManagement {

using http::UniqueFd;

// One root: the folder as configured, the name the client sees (the same text), and its
// normalised absolute form followed by one "/".
struct ServerFileManagement_PathEntry {
    std::string RealPath;
    std::string VirtualPath;
    std::string cleanRoot;
};

// One listed entry.
struct ServerFileManagement_FileEntry {
    std::string name;
    std::string type;  // "directory" or "file"
    bool is_dir = false;
    std::string permissions;  // "%03o" of the mode's nine permission bits
    std::int64_t size = 0;
    std::string modified_at;  // RFC 3339, local offset, fraction of a second when not zero
    std::string path;         // client path
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_FileEntry, (), (name, type, is_dir, permissions, size, modified_at, path))

// A path that passed the lexical validation: its normalised real form and its place below the
// root that takes it. The empty path (the list of roots) has no root.
struct ValidPath {
    std::string real;
    int root = -1;
    std::string rel;  // below the root, "" for the root itself
    bool empty() const { return root < 0; }
    bool isRoot() const { return root >= 0 && rel.empty(); }
};

// The folder that holds an entry (opened beneath the root, O_PATH) and the entry's name in it.
struct EntryRef {
    UniqueFd dir;
    std::string name;
};

// A file opened for a download, and the name it is offered under.
struct DownloadFile {
    UniqueFd fd;
    std::string name;
};

// Answer of the client-gone test handed to long walks: true ends the walk.
using StopTest = std::function<bool()>;

class ServerFileManagement {
public:
    std::vector<ServerFileManagement_PathEntry> RootPath;

    // ---- roots and validation (Roots.cpp) ----
    void preprocessRoots();
    utils::Result<ValidPath> GetValidatePath(std::string_view path) const;
    std::string convertVirtualPathToCleanRoot(std::string_view path) const;
    std::string convertCleanRootToVirtualPath(std::string_view realPath) const;
    // A name or relative path joined as text to a validated folder, validated again as a whole.
    utils::Result<ValidPath> validateJoined(const ValidPath& folder, std::string_view name) const;

    // ---- listing and search (Listing.cpp) ----
    utils::Result<std::vector<ServerFileManagement_FileEntry>> PathDir(std::string_view path) const;
    utils::Result<std::vector<ServerFileManagement_FileEntry>> SearchFiles(std::string_view path,
                                                                           std::string_view search,
                                                                           const StopTest& stopped = {}) const;

    // ---- single-item operations (FileOps.cpp, Permissions.cpp, Delete.cpp) ----
    utils::Error CreateFile(std::string_view name, std::string_view path) const;
    utils::Error CreateFolder(std::string_view name, std::string_view path, std::string_view permissions) const;
    utils::Result<std::string> OpenFile(std::string_view path) const;
    utils::Result<std::string> OpenFileToBase64(std::string_view path) const;
    utils::Error SaveFile(std::string_view path, std::string_view content) const;
    utils::Error RenameFile(std::string_view name, std::string_view path) const;
    utils::Error UploadFile(const http::FormPart& part, std::string_view filePath, std::string_view uploadPath) const;
    utils::Error PermissionsFile(const std::vector<std::string>& files, std::string_view permissions,
                                 bool recursive) const;
    utils::Error DeleteFile(const std::vector<std::string>& files) const;
    utils::Result<DownloadFile> OpenDownload(std::string_view path) const;

    // ---- several entries and archives (CopyMove.cpp, Pack.cpp, Unpack.cpp) ----
    utils::Error Copy(std::string_view path, const std::vector<std::string>& files) const;
    utils::Error Move(std::string_view path, const std::vector<std::string>& files) const;
    utils::Error CompressFile(std::string_view path, const std::vector<std::string>& files) const;
    utils::Error UnCompressFile(std::string_view file) const;

    // ---- reaching the disk beneath a root (Beneath.cpp) ----
    utils::Result<UniqueFd> openRoot(int root) const;
    // Opens the path itself, following links only while they stay beneath its root.
    utils::Result<UniqueFd> openBeneath(const ValidPath& p, int flags) const;
    // The folder holding the path and its last name; refused for a root itself.
    utils::Result<EntryRef> openEntry(const ValidPath& p) const;
    // The folder of `p` with every missing folder on the way made (mode 0755); the folders are
    // reached beneath the root.
    utils::Result<UniqueFd> makeFolders(const ValidPath& p) const;
    // Opens again a path that the checking pass found naming `id`, beneath its root as at first;
    // anything else there now (a link swapped in, another file) is refused with
    // "路径无效或超出允许范围". Checked paths are kept as paths, not as open descriptors, so a
    // selection of thousands of paths stays within the open-file limit.
    utils::Result<UniqueFd> reopenChecked(const ValidPath& p, FileId id, int flags) const;
    // The refusal of a link met at a path this server would write (it never writes through one):
    // a link leading out of its root, whether or not its target exists, is refused with
    // "路径无效或超出允许范围", any other fails as `op` on the path with the error `err`.
    utils::Error linkInTheWay(const std::string& realPath, std::string_view op, int err) const;
    // True when the path is one of the roots, by its text or, given its open descriptor, by
    // being the same folder as a root (a link to a root's own folder).
    bool isRootItself(const ValidPath& p, int fd = -1) const;
    // The RESOLVE_* mode of lookups below a root.
    std::uint64_t resolveFor(int root) const;
};

// The file manager for this request: the configured roots (or "/" when none is configured)
// with their clean forms computed.
ServerFileManagement newServerFileManagement();
std::vector<ServerFileManagement_PathEntry> pathEntrySlc();
std::vector<ServerFileManagement_PathEntry> DefaultPathEntrySlc();

}  // namespace serverFileManagement
