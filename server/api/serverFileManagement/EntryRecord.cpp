/*
 * Formats stat data as the text and numbers of a listed entry, with makeEntry filling the record
 * from the other three functions.
 */
#include "api/serverFileManagement/EntryRecord.h"

#include <cstdio>

#include "core/LogLine.h"

namespace serverFileManagement {

std::string getPermissions(const struct stat& st) {
    char buf[8];
    // The mask drops the file type and the setuid, setgid and sticky bits, so 04755 gives "755"
    // and the text always fits.
    std::snprintf(buf, sizeof buf, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    return buf;
}

std::int64_t getFileSize(const struct stat& st, bool isDir) { return isDir ? 0 : static_cast<std::int64_t>(st.st_size); }

std::string modifiedAt(const struct timespec& t) {
    std::string out = core::logline::rfc3339(t.tv_sec);
    if (t.tv_nsec == 0) return out;
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%09ld", static_cast<long>(t.tv_nsec));
    // 250000000 ns gives ".250000000", trimmed to ".25"; the trimming ends at a nonzero digit
    // because zero nanoseconds returned earlier.
    std::string f(frac);
    while (f.back() == '0') f.pop_back();
    out.insert(19, f);  // after "YYYY-MM-DDTHH:MM:SS"
    return out;
}

ServerFileManagement_FileEntry makeEntry(std::string name, bool isDir, const struct stat& st, std::string path) {
    ServerFileManagement_FileEntry e;
    e.name = std::move(name);
    e.type = isDir ? "directory" : "file";
    e.is_dir = isDir;
    e.permissions = getPermissions(st);
    e.size = getFileSize(st, isDir);
    e.modified_at = modifiedAt(st.st_mtim);
    e.path = std::move(path);
    return e;
}

}  // namespace serverFileManagement
