#pragma once
// libzip data sources over descriptors: the archive being written (a file this server created
// with O_EXCL, so libzip never writes by name), and entry contents opened only when libzip reads
// them (a large folder would otherwise need one open descriptor per file).
#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/serverFileManagement/FileId.h"
#include "http/UniqueFd.h"
#include "utils/Error.h"

namespace serverFileManagement {

// A writable source over `fd` (not taken over; it must outlive the source). An archive that
// ends with no entries is kept as a valid empty archive, not removed.
zip_source_t* archiveFdSource(int fd, zip_error_t* error);

// A file to pack: `rel` below the folder `base` (shared by all entries), reached with the
// RESOLVE_* mode `resolve` when libzip opens it; it must still be `expected` then. `entryName`
// and `shown` name it in a failure.
struct PackedFile {
    std::shared_ptr<const http::UniqueFd> base;
    std::string rel;
    std::uint64_t resolve;
    FileId expected;
    std::uint64_t size;
    std::string entryName;
    std::string shown;
};

// The entry whose file could not be read while libzip wrote the archive, and why.
struct EntryFailure {
    std::string entryName;
    utils::Error error;
};
using EntryFailureLog = std::shared_ptr<std::optional<EntryFailure>>;

// A readable source of `file`, opened only when libzip reads it; a failure to open or read it
// is written into `log`.
zip_source_t* deferredFileSource(PackedFile file, EntryFailureLog log, zip_error_t* error);

}  // namespace serverFileManagement
