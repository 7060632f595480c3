/*
 * Parses a multipart/form-data body as it arrives, in pieces of any size, keeping plain fields in
 * memory and writing file parts to temporary files. feed() runs a state machine over `pending_`,
 * the bytes not yet settled: preamble, delimiter line, part headers, then body or skipped body,
 * and back to the delimiter line until the closing one. passThrough spares large pieces the copy
 * through `pending_`. After the last piece, finish() tells whether the closing delimiter was seen.
 * A failure is final, and the temporary files live no longer than the reader.
 */
#include "http/MultipartReader.h"

#include <fcntl.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "http/HeaderParams.h"

namespace http {
namespace {

constexpr std::size_t kMaxHeaderBlock = 16 * 1024;

// The last component of a client-supplied file name; clients may send whole paths.
std::string baseName(std::string_view name) {
    // Both separators count: `C:\docs\a.txt` and `../a.txt` give "a.txt".
    std::size_t cut = name.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

}  // namespace

// The line break before a boundary is part of the delimiter, so it never ends up in a part's
// content.
MultipartReader::MultipartReader(std::string boundary, std::filesystem::path tempDir,
                                 std::size_t maxFieldBytes, std::size_t maxParts)
    : delimiter_("\r\n--" + boundary),
      tempDir_(std::move(tempDir)),
      maxFieldBytes_(maxFieldBytes),
      maxParts_(maxParts),
      // The first delimiter may open the body without a line break before it.
      pending_("\r\n") {}

MultipartReader::~MultipartReader() {
    if (fileFd_ >= 0) ::close(fileFd_);
    std::error_code ec;
    // The error_code form does not throw, and a file that was already moved away is no error.
    for (const auto& path : tempFiles_) std::filesystem::remove(path, ec);
}

std::optional<std::string> MultipartReader::boundaryOf(std::string_view contentType) {
    HeaderValue v = parseHeaderValue(contentType);
    if (v.value != "multipart/form-data") return std::nullopt;
    auto it = v.params.find("boundary");
    if (it == v.params.end() || it->second.empty() || it->second.size() > 70) return std::nullopt;
    return it->second;
}

// Returns false so that callers can write `return fail(...)`. It clears `pending_`, so views into
// that buffer are invalid afterwards.
bool MultipartReader::fail(std::string message) {
    state_ = State::Failed;
    error_ = "multipart: " + std::move(message);
    pending_.clear();
    return false;
}

bool MultipartReader::feed(std::string_view data) {
    if (state_ == State::Failed) return false;
    if (state_ == State::Epilogue) return true;
    // True from passThrough means the piece was taken, even if writing it failed; the state tells
    // which.
    if ((state_ == State::Body || state_ == State::Skip) && passThrough(data)) return state_ != State::Failed;
    pending_.append(data);
    // With boundary "abc" the delimiter has 7 bytes, so up to 6 bytes at the end may be the start
    // of one and must wait for the next piece.
    const std::size_t keep = delimiter_.size() - 1;  // a delimiter may straddle two pieces
    for (;;) {
        switch (state_) {
        case State::Preamble: {
            std::size_t at = pending_.find(delimiter_);
            if (at == std::string::npos) {
                if (pending_.size() > keep) pending_.erase(0, pending_.size() - keep);
                return true;
            }
            pending_.erase(0, at + delimiter_.size());
            state_ = State::AfterDelimiter;
            break;
        }
        case State::AfterDelimiter: {
            // Two bytes are needed to tell the closing "--" from a line end.
            if (pending_.size() < 2) return true;
            if (pending_.compare(0, 2, "--") == 0) {
                state_ = State::Epilogue;
                pending_.clear();
                return true;
            }
            std::size_t i = 0;
            while (i < pending_.size() && (pending_[i] == ' ' || pending_[i] == '\t')) ++i;
            if (pending_.size() < i + 2) {
                // Bounds the blanks that may pad a boundary line; otherwise they could pile up in
                // the buffer without end.
                if (i > 256) return fail("malformed boundary line");
                return true;
            }
            if (pending_.compare(i, 2, "\r\n") != 0) return fail("malformed boundary line");
            pending_.erase(0, i + 2);
            state_ = State::Headers;
            break;
        }
        case State::Headers: {
            // A part without headers starts right with the empty line, which the search for two
            // line breaks in a row would miss.
            std::size_t end = pending_.compare(0, 2, "\r\n") == 0 ? 0 : pending_.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (pending_.size() > kMaxHeaderBlock) return fail("part header too large");
                return true;
            }
            std::size_t skip = end == 0 ? 2 : end + 4;
            if (end > kMaxHeaderBlock) return fail("part header too large");
            // The block is a view into `pending_`, so the erase has to wait until startPart is
            // done. startPart also sets the next state, Body or Skip.
            if (!startPart(std::string_view(pending_).substr(0, end))) return false;
            pending_.erase(0, skip);
            break;
        }
        case State::Body:
        case State::Skip: {
            std::size_t at = pending_.find(delimiter_);
            if (at == std::string::npos) {
                if (pending_.size() > keep) {
                    // With a 7-byte delimiter and 100 pending bytes, 94 are written and 6 kept.
                    std::size_t n = pending_.size() - keep;
                    if (!writeToPart(std::string_view(pending_).substr(0, n))) return false;
                    pending_.erase(0, n);
                }
                return true;
            }
            if (!writeToPart(std::string_view(pending_).substr(0, at)) || !endPart()) return false;
            pending_.erase(0, at + delimiter_.size());
            state_ = State::AfterDelimiter;
            break;
        }
        case State::Epilogue:
            pending_.clear();
            return true;
        case State::Failed:
            return false;
        }
    }
}

// Writes the kept tail and most of the piece straight to the part when no complete delimiter is in
// them. False means nothing was consumed and feed() must take the buffered way.
bool MultipartReader::passThrough(std::string_view data) {
    const std::size_t keep = delimiter_.size() - 1;
    // The piece must be longer than the tail to be kept, so that the new tail comes from it alone.
    if (data.size() <= keep || pending_.size() > keep) return false;
    // A delimiter that begins in the kept tail and ends in this piece.
    std::string seam = pending_;
    // A delimiter that starts in the tail reaches at most `keep` bytes into the piece, so this
    // much is enough to find it.
    seam.append(data.substr(0, keep));
    if (seam.find(delimiter_) != std::string::npos) return false;
    if (::memmem(data.data(), data.size(), delimiter_.data(), delimiter_.size()) != nullptr) return false;
    const std::size_t bulk = data.size() - keep;
    // The tail goes first, as it precedes the piece in the body. On failure `pending_` has been
    // cleared and stays so.
    if (writeToPart(pending_, data.substr(0, bulk))) pending_.assign(data.substr(bulk));
    return true;
}

bool MultipartReader::finish() {
    if (state_ == State::Failed) return false;
    // Without the closing delimiter the body was cut short, even if all parts so far look whole.
    if (state_ != State::Epilogue) return fail("unexpected end of body");
    return true;
}

bool MultipartReader::startPart(std::string_view block) {
    FormPart part;
    bool named = false, isFile = false;
    while (!block.empty()) {
        std::size_t eol = block.find("\r\n");
        std::string_view line = block.substr(0, eol);
        block = eol == std::string_view::npos ? std::string_view{} : block.substr(eol + 2);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return fail("malformed part header");
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        if (equalsIgnoreCase(name, "Content-Disposition")) {
            HeaderValue disposition = parseHeaderValue(value);
            if (disposition.value != "form-data") continue;
            if (auto it = disposition.params.find("name"); it != disposition.params.end()) {
                part.name = it->second;
                named = true;
            }
            if (auto it = disposition.params.find("filename"); it != disposition.params.end()) {
                part.fileName = baseName(it->second);
                // Kept apart from the name, since browsers send an empty filename when no file was
                // chosen; that is still a file part.
                isFile = true;
            }
        } else if (equalsIgnoreCase(name, "Content-Type")) {
            std::size_t start = value.find_first_not_of(" \t");
            part.contentType = start == std::string_view::npos ? "" : std::string(value.substr(start));
        }
    }
    if (!named) {  // not a form field: its content is skipped
        state_ = State::Skip;
        return true;
    }
    // Checked after the skip above, so unnamed parts do not count towards the limit.
    if (parts_.size() >= maxParts_) return fail("too many parts");
    if (isFile) {
        std::string pattern = (tempDir_ / "trovix-upload-XXXXXX").string();
        // mkostemp creates the file and replaces the X's in place, so `pattern` holds the real
        // path afterwards.
        fileFd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fileFd_ < 0) return fail(std::string("cannot create temporary file: ") + std::strerror(errno));
        part.tempFile = pattern;
        // Registered for the destructor, which removes the file even if a later part fails.
        tempFiles_.push_back(part.tempFile);
    }
    parts_.push_back(std::move(part));
    state_ = State::Body;
    return true;
}

bool MultipartReader::writeToPart(std::string_view data, std::string_view more) {
    if (state_ == State::Skip || (data.empty() && more.empty())) return true;
    // The current part is the last one: startPart adds it before the state becomes Body.
    FormPart& part = parts_.back();
    part.size += data.size() + more.size();
    if (fileFd_ < 0) {
        // The sum runs over all plain fields together, as startPart does not reset it; file parts
        // are not counted.
        fieldBytes_ += data.size() + more.size();
        if (fieldBytes_ > maxFieldBytes_) return fail("message too large");
        part.value.append(data).append(more);
        return true;
    }
    // Both pieces in one system call; a short write is finished piece by piece.
    iovec pieces[2] = {{const_cast<char*>(data.data()), data.size()}, {const_cast<char*>(more.data()), more.size()}};
    ssize_t n;
    do n = ::writev(fileFd_, pieces, 2);
    while (n < 0 && errno == EINTR);
    if (n < 0) return fail(std::string("cannot write temporary file: ") + std::strerror(errno));
    // If 6 and 994 bytes are given and 500 are written, `first` is 6, `more` loses 494, and
    // writeFile sends the remaining 500.
    const std::size_t first = std::min(static_cast<std::size_t>(n), data.size());
    data.remove_prefix(first);
    more.remove_prefix(static_cast<std::size_t>(n) - first);
    return writeFile(data) && writeFile(more);
}

bool MultipartReader::writeFile(std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fileFd_, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, so the loop cannot spin without progress.
        if (n <= 0) return fail(std::string("cannot write temporary file: ") + std::strerror(errno));
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool MultipartReader::endPart() {
    if (fileFd_ >= 0) {
        int rc = ::close(fileFd_);
        // Cleared before the result is checked, so the destructor does not close the descriptor
        // again. close() can report a write error that was delayed, hence the check.
        fileFd_ = -1;
        if (rc != 0) return fail(std::string("cannot write temporary file: ") + std::strerror(errno));
    }
    return true;
}

}  // namespace http
