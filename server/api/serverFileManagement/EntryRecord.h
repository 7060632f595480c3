#pragma once
// The listed record of one entry from its file information.
#include <sys/stat.h>

#include <string>

#include "api/serverFileManagement/ServerFileManagement.h"

namespace serverFileManagement {

std::string getPermissions(const struct stat& st);
std::int64_t getFileSize(const struct stat& st, bool isDir);
// RFC 3339 in local time; the fraction of a second follows the seconds when it is not zero.
std::string modifiedAt(const struct timespec& t);
ServerFileManagement_FileEntry makeEntry(std::string name, bool isDir, const struct stat& st, std::string path);

}  // namespace serverFileManagement
