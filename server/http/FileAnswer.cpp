/*
 * Settles how a stored file is answered: which status and headers go out, and which bytes of which
 * descriptor. prepareFileAnswer drives it: it opens the file or takes the handler's open one,
 * finds the type, then either clamps a fixed slice or goes through preconditions and the Range
 * header. The helpers write into the same Response, so their order matters: the ETag and
 * Last-Modified must be settled before they are compared or erased. A path that ends without file
 * bytes resets `res.file` and returns nothing.
 */
#include "http/FileAnswer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <variant>

#include "http/ContentType.h"
#include "http/HeaderParams.h"
#include "http/HttpDate.h"
#include "http/RangeHeader.h"

namespace http {
namespace {

bool has(const Headers& h, std::string_view name) { return h.find(name) != h.end(); }

std::string get(const Headers& h, std::string_view name) {
    auto it = h.find(name);
    return it == h.end() ? std::string{} : it->second;
}

// --- entity tags -------------------------------------------------------------------------

struct ETag {
    bool weak = false;
    // A view into the parsed text, which must outlive the tag.
    std::string_view opaque;  // with its quotes
};

std::optional<ETag> parseETag(std::string_view s) {
    s = trimBlanks(s);
    ETag tag;
    if (s.size() >= 2 && s.substr(0, 2) == "W/") {
        tag.weak = true;
        s.remove_prefix(2);
    }
    // The length check keeps a lone quote from passing as both the opening and the closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    tag.opaque = s;
    return tag;
}

// Whether a list such as `"a", W/"b"` (or "*") names `current`; `weak` chooses the comparison.
bool etagListMatches(std::string_view list, std::string_view current, bool weak) {
    // "*" stands for any current tag, so it matches as soon as the answer has one.
    if (trimBlanks(list) == "*") return !current.empty();
    auto cur = parseETag(current);
    if (!cur) return false;
    for (std::string_view item : splitList(list, ',')) {
        auto tag = parseETag(item);
        if (!tag || tag->opaque != cur->opaque) continue;
        // Strong comparison needs both tags strong: W/"a" against "a" matches for If-None-Match
        // but not for If-Match or If-Range.
        if (weak || (!tag->weak && !cur->weak)) return true;
    }
    return false;
}

enum class Precondition { Pass, NotModified, Failed };

// The tag conditions take precedence: a date header is looked at only when its tag counterpart is
// absent. An mtime of 0 or less counts as unknown and skips the date checks.
Precondition checkPreconditions(const Request& req, const Response& res, std::time_t mtime) {
    std::string etag = get(res.headers, "ETag");
    bool readOnly = req.method == "GET" || req.method == "HEAD";
    if (std::string im = req.header("If-Match"); !im.empty()) {
        if (!etagListMatches(im, etag, false)) return Precondition::Failed;
    } else if (auto ius = parseHttpDate(req.header("If-Unmodified-Since")); ius && mtime > 0) {
        if (mtime > *ius) return Precondition::Failed;
    }
    if (std::string inm = req.header("If-None-Match"); !inm.empty()) {
        if (etagListMatches(inm, etag, true)) return readOnly ? Precondition::NotModified : Precondition::Failed;
    } else if (auto ims = parseHttpDate(req.header("If-Modified-Since")); ims && readOnly && mtime > 0) {
        // Both sides are whole seconds, so a client that sends back the Last-Modified it was given
        // gets NotModified.
        if (mtime <= *ims) return Precondition::NotModified;
    }
    return Precondition::Pass;
}

// Turns the answer into a short plain-text one, dropping what described the file.
void answerPlain(Response& res, int status, std::string text) {
    for (const char* name : {"Content-Disposition", "Content-Range", "Last-Modified", "ETag",
                             "Content-Encoding", "Content-Length", "Accept-Ranges"})
        res.headers.erase(name);
    res.file.reset();
    res.status = status;
    res.body = std::move(text);
    if (res.body.empty()) {
        res.headers.erase("Content-Type");
        return;
    }
    res.setHeader("Content-Type", "text/plain; charset=utf-8");
}

std::string typeOf(int fd, const std::filesystem::path& path) {
    std::string type = contentTypeByExtension(path);
    if (!type.empty()) return type;
    char head[kSniffBytes];
    // pread leaves the descriptor's position alone. An empty file or a failed read is sniffed as
    // empty content.
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    return sniffContentType(std::string_view(head, n > 0 ? static_cast<std::size_t>(n) : 0));
}


// The file of the answer, opened and fstat'ed; nothing when it cannot be (the failure answered).
std::optional<OpenedFile> openAnswerFile(const FileBody& body, Response& res) {
    // The const of `body` covers the shared pointer, not the OpenedFile behind it, which is moved
    // from here; other holders of that pointer must not use its descriptor afterwards.
    if (body.opened) return std::move(*body.opened);
    // O_NONBLOCK: opening a FIFO must not hang the connection; regular files ignore it.
    UniqueFd fd(::open(body.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        int err = errno;
        if (err == EACCES || err == EPERM)
            answerPlain(res, 403, "403 Forbidden");
        else if (err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP || err == ENXIO)
            answerPlain(res, 404, "404 page not found");
        else
            answerPlain(res, 500, "500 Internal Server Error");
        return std::nullopt;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the check and the bytes sent concern the same file
    // even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {  // folders get no listing
        answerPlain(res, 404, "404 page not found");
        return std::nullopt;
    }
    return OpenedFile{std::move(fd), static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec};
}

}  // namespace

bool ifRangeHolds(const Request& req, const Response& res, std::time_t mtime) {
    std::string cond = req.header("If-Range");
    if (cond.empty()) return true;
    if (parseETag(cond)) return etagListMatches(cond, get(res.headers, "ETag"), false);
    auto date = parseHttpDate(cond);
    // The date must be equal, not merely later: a part is joined to bytes the client already has,
    // so it must come from the same state of the file.
    return date && mtime > 0 && *date == mtime;
}

std::optional<FileSlice> prepareFileAnswer(const Request& req, Response& res) {
    // `res.file` must be set. This is a copy because answerPlain and the 304 branch reset
    // `res.file`.
    const FileBody body = *res.file;
    res.sandboxContent();
    auto file = openAnswerFile(body, res);
    if (!file) return std::nullopt;
    UniqueFd fd = std::move(file->fd);
    const std::uint64_t size = file->size;
    const std::time_t mtime = file->mtime;
    if (!has(res.headers, "Content-Type")) res.setHeader("Content-Type", typeOf(fd.get(), body.path));

    if (!body.conditional) {
        // Clamping the offset first keeps `size - offset` from wrapping. For 100 bytes, offset 90
        // and length 50 give 90 and 10; offset 120 gives 100 and 0.
        std::uint64_t offset = std::min(body.offset, size);
        std::uint64_t length = std::min(body.length.value_or(size), size - offset);
        return FileSlice{std::move(fd), offset, length};
    }

    if (mtime > 0 && !has(res.headers, "Last-Modified")) res.setHeader("Last-Modified", formatHttpDate(mtime));
    switch (checkPreconditions(req, res, mtime)) {
    case Precondition::NotModified:
        for (const char* name : {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"})
            res.headers.erase(name);
        // The ETag is enough for the client to recognise its copy.
        if (has(res.headers, "ETag")) res.headers.erase("Last-Modified");
        res.status = 304;
        res.file.reset();
        res.body.clear();
        return std::nullopt;
    case Precondition::Failed:
        answerPlain(res, 412, "");
        return std::nullopt;
    case Precondition::Pass:
        break;
    }

    if (!has(res.headers, "Accept-Ranges")) res.setHeader("Accept-Ranges", "bytes");
    std::string range = req.header("Range");
    // An empty file has no satisfiable range, so a Range on it is ignored and the empty whole is
    // sent instead of a 416.
    bool rangeable = (req.method == "GET" || req.method == "HEAD") && !range.empty() && size > 0 &&
                     ifRangeHolds(req, res, mtime);
    RangeResult r = rangeable ? parseRange(range, size) : RangeResult{Whole{}};
    if (std::holds_alternative<Invalid>(r)) {
        answerPlain(res, 416, "416 Requested Range Not Satisfiable");
        // Has to follow answerPlain, which erases Content-Range.
        res.setHeader("Content-Range", "bytes */" + std::to_string(size));
        return std::nullopt;
    }
    if (auto* br = std::get_if<ByteRange>(&r)) {
        res.status = 206;
        // The last position is inclusive: start 0 and length 500 of 1234 bytes give "bytes
        // 0-499/1234".
        res.setHeader("Content-Range", "bytes " + std::to_string(br->start) + "-" +
                                           std::to_string(br->start + br->length - 1) + "/" + std::to_string(size));
        return FileSlice{std::move(fd), br->start, br->length};
    }
    return FileSlice{std::move(fd), 0, size};
}

}  // namespace http
