/*
 * Adapts two kinds of file to libzip through callbacks: an archive written via a descriptor that
 * is already open, and an entry's content read on demand. Each factory allocates a state object
 * and hands it to libzip, which passes it back with every command. A command that fails stores its
 * error in that state and returns -1; libzip then fetches the error with ZIP_SOURCE_ERROR. The
 * free command ends the state's life, so nothing may use it afterwards.
 */
#include "api/serverFileManagement/ZipSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "api/serverFileManagement/Beneath.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/SysError.h"
#include "http/UniqueFd.h"

namespace serverFileManagement {
namespace {

// State of the archive source. The descriptor is borrowed and is not closed here. Reads and writes
// keep their own positions because pread and pwrite leave the descriptor's shared offset alone.
struct ArchiveFd {
    int fd;
    zip_error_t error;
    zip_uint64_t readPos = 0;
    zip_uint64_t writePos = 0;
    // The furthest offset written since writing began. It can lie beyond writePos once libzip
    // seeks back to rewrite earlier bytes.
    zip_uint64_t writeEnd = 0;
};

// Reads errno, so it must run straight after the failing call, before anything else can change it.
zip_int64_t ioError(zip_error_t* e, int code) {
    zip_error_set(e, code, errno);
    return -1;
}

// libzip removes an archive that ends with no entries (a pack of empty folders only); it is
// written instead as the end-of-central-directory record alone, the valid empty archive.
zip_int64_t writeEmptyArchive(int fd, zip_error_t* e) {
    // The four signature bytes are given and the other 18 are zero-filled by the initializer,
    // which makes a record with zero entries and no comment.
    static constexpr char kEmpty[22] = {'P', 'K', 5, 6};
    // Cutting the file first matters: older bytes beyond the 22 written would otherwise stay
    // behind the record.
    if (::ftruncate(fd, 0) != 0) return ioError(e, ZIP_ER_WRITE);
    if (::pwrite(fd, kEmpty, sizeof kEmpty, 0) != static_cast<ssize_t>(sizeof kEmpty)) return ioError(e, ZIP_ER_WRITE);
    return 0;
}

zip_int64_t archiveCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* a = static_cast<ArchiveFd*>(state);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    // The size is asked of the file each time, since writing through this same source changes it.
    case ZIP_SOURCE_STAT: {
        struct stat st {};
        if (::fstat(a->fd, &st) != 0) return ioError(&a->error, ZIP_ER_READ);
        auto* zst = static_cast<zip_stat_t*>(data);
        zip_stat_init(zst);
        zst->size = static_cast<zip_uint64_t>(st.st_size);
        zst->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        a->readPos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        ssize_t n = ::pread(a->fd, data, len, static_cast<off_t>(a->readPos));
        if (n < 0) return ioError(&a->error, ZIP_ER_READ);
        a->readPos += static_cast<zip_uint64_t>(n);
        return n;
    }
    case ZIP_SOURCE_SEEK: {
        struct stat st {};
        if (::fstat(a->fd, &st) != 0) return ioError(&a->error, ZIP_ER_SEEK);
        // The helper turns libzip's seek request into an absolute offset and refuses one outside
        // the file. With 100 bytes and readPos 40, moving -10 from the current position gives 30,
        // and -22 from the end gives 78.
        zip_int64_t pos = zip_source_seek_compute_offset(a->readPos, static_cast<zip_uint64_t>(st.st_size), data, len, &a->error);
        if (pos < 0) return -1;
        a->readPos = static_cast<zip_uint64_t>(pos);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(a->readPos);
    case ZIP_SOURCE_BEGIN_WRITE:
        // Writing happens in place: the former contents are gone from here on, and a later
        // rollback has nothing to bring back.
        if (::ftruncate(a->fd, 0) != 0) return ioError(&a->error, ZIP_ER_WRITE);
        a->writePos = a->writeEnd = 0;
        return 0;
    case ZIP_SOURCE_WRITE: {
        const char* p = static_cast<const char*>(data);
        zip_uint64_t left = len;
        // pwrite may take only part of the data. If it accepts 6 of 10 bytes, p and writePos move
        // by 6 and the loop goes on with the remaining 4.
        while (left > 0) {
            ssize_t n = ::pwrite(a->fd, p, left, static_cast<off_t>(a->writePos));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return ioError(&a->error, ZIP_ER_WRITE);
            p += n;
            left -= static_cast<zip_uint64_t>(n);
            a->writePos += static_cast<zip_uint64_t>(n);
        }
        // Only a write past the old end moves the end. After 100 bytes, a seek to 20 and a write
        // of 8, writePos is 28 and writeEnd stays 100.
        if (a->writePos > a->writeEnd) a->writeEnd = a->writePos;
        return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        zip_int64_t pos = zip_source_seek_compute_offset(a->writePos, a->writeEnd, data, len, &a->error);
        if (pos < 0) return -1;
        a->writePos = static_cast<zip_uint64_t>(pos);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(a->writePos);
    case ZIP_SOURCE_COMMIT_WRITE:
        // Uses the end and not writePos, which would cut off the tail if the last write was a
        // rewrite further up.
        if (::ftruncate(a->fd, static_cast<off_t>(a->writeEnd)) != 0) return ioError(&a->error, ZIP_ER_WRITE);
        return 0;
    case ZIP_SOURCE_REMOVE:
        return writeEmptyArchive(a->fd, &a->error);
    // Closing does nothing because the caller owns the descriptor.
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&a->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&a->error);
        delete a;
        return 0;
    default:
        zip_error_set(&a->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// State of one entry to pack. The descriptor is held only between the open and close commands, so
// the number of entries does not set the number of open files.
struct DeferredFile {
    PackedFile file;
    EntryFailureLog log;
    http::UniqueFd fd;
    zip_error_t error;

    // Reports a failure twice: as a code for libzip, and in the shared log with the entry's name
    // and the detailed error, which outlives this state. The log pointer must not be null, and a
    // later failure replaces an earlier one.
    zip_int64_t fail(int code, utils::Error why) {
        zip_error_set(&error, code, errno);
        *log = EntryFailure{file.entryName, std::move(why)};
        return -1;
    }
};

zip_int64_t deferredCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* f = static_cast<DeferredFile*>(state);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    case ZIP_SOURCE_STAT: {
        auto* zst = static_cast<zip_stat_t*>(data);
        zip_stat_init(zst);
        // Answered from the recorded size, so libzip can ask before the file is opened.
        zst->size = f->file.size;
        zst->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN: {
        const PackedFile& file = f->file;
        // O_NONBLOCK keeps the open from hanging if the path has become a FIFO without a writer;
        // the type can only be checked once the file is open.
        f->fd = http::UniqueFd(openWithinRoot(file.base->get(), file.rel.c_str(), O_RDONLY | O_NONBLOCK, file.resolve));
        if (!f->fd) return f->fail(ZIP_ER_OPEN, sysError("open", file.shown, errno));
        struct stat st {};
        // Replaced since the folder was read (by a link, a FIFO, another file): not packed.
        if (::fstat(f->fd.get(), &st) != 0 || idOf(st) != file.expected || !S_ISREG(st.st_mode)) {
            f->fd.reset();
            return f->fail(ZIP_ER_CHANGED, withDetail(Err_PackedFileChanged, file.shown));
        }
        return 0;
    }
    case ZIP_SOURCE_READ: {
        ssize_t n;
        // A read broken off by a signal is repeated. A short count is passed on as it is, and 0
        // tells libzip the content has ended.
        do n = ::read(f->fd.get(), data, len);
        while (n < 0 && errno == EINTR);
        if (n < 0) return f->fail(ZIP_ER_READ, sysError("read", f->file.shown, errno));
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        f->fd.reset();
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&f->error);
        delete f;
        return 0;
    default:
        zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

// On success the source owns the state and releases it on the free command. If creation fails,
// libzip has not taken it, so it is released here, and `error` holds the reason.
zip_source_t* archiveFdSource(int fd, zip_error_t* error) {
    auto* a = new ArchiveFd{fd, {}};
    zip_error_init(&a->error);
    zip_source_t* src = zip_source_function_create(archiveCallback, a, error);
    if (!src) {
        zip_error_fini(&a->error);
        delete a;
    }
    return src;
}

// Opens nothing yet: the descriptor starts empty. Ownership of the state follows the same rule as
// in archiveFdSource.
zip_source_t* deferredFileSource(PackedFile file, EntryFailureLog log, zip_error_t* error) {
    auto* f = new DeferredFile{std::move(file), std::move(log), {}, {}};
    zip_error_init(&f->error);
    zip_source_t* src = zip_source_function_create(deferredCallback, f, error);
    if (!src) {
        zip_error_fini(&f->error);
        delete f;
    }
    return src;
}

}  // namespace serverFileManagement
