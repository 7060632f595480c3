#pragma once
// The static-file side of an answer: status, headers and byte range of `Response::file`, the
// way a file server answers (ranges, Last-Modified, conditional requests).
#include <cstdint>
#include <ctime>
#include <optional>

#include "http/Context.h"
#include "http/UniqueFd.h"

namespace http {

struct FileSlice {
    UniqueFd fd;  // opened close-on-exec
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Opens `res.file` and settles the answer for `req`: sets the status and the headers of the
// file (Content-Type, Last-Modified, Accept-Ranges, Content-Range). Gives the bytes to send, or
// nothing when the answer has no file body (304, 412, 416 and failures such as a missing file;
// these leave `res.file` empty and any text in `res.body`). Content-Length is the caller's.
// Every file answer is sandboxed (Response::sandboxContent): whatever a file holds, it was
// stored by someone, and the client's own files are not answered from disk.
std::optional<FileSlice> prepareFileAnswer(const Request& req, Response& res);

// If-Range: whether a Range still applies to the file last modified at `mtime` (the answer's
// ETag, if any, in `res`); true without If-Range. A stale validator asks for the whole file.
bool ifRangeHolds(const Request& req, const Response& res, std::time_t mtime);

}  // namespace http
