#pragma once
// libzip data sources over descriptors: the archive being written (a file this server created
// with O_EXCL, so libzip never writes by name), and entry contents opened only when libzip reads
// them (a large folder would otherwise need one open descriptor per file).
#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>

#include "api/serverFileManagement/FileId.h"
#include "http/UniqueFd.h"

namespace serverFileManagement {

// A writable source over `fd` (not taken over; it must outlive the source).
zip_source_t* archiveFdSource(int fd, zip_error_t* error);

// A readable source of the file `rel` below the folder `base` (shared by all entries), reached
// with the RESOLVE_* mode `resolve` when libzip opens it; the file must still be `expected` then.
zip_source_t* deferredFileSource(std::shared_ptr<const http::UniqueFd> base, std::string rel, std::uint64_t resolve, FileId expected,
                                 std::uint64_t size, zip_error_t* error);

}  // namespace serverFileManagement
