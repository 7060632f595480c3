/*
 * Turns a handler's response into the text of its head plus what the sender must know to deliver
 * the body. prepareAnswer works in a fixed order (file, status, framing, keep-alive, small-file
 * read, header text) because each step reads what earlier ones settled. It edits the response on
 * the way: an out-of-range status is replaced, a small file lands in the body, and a missing
 * Content-Type may be filled in.
 */
#include "http/OutgoingAnswer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include <boost/beast/http/status.hpp>

#include "http/ContentType.h"
#include "http/HeaderParams.h"
#include "http/HttpDate.h"

namespace http {
namespace {

namespace bhttp = boost::beast::http;

// Up to this size a file is read and sent with its head in one write, which costs fewer system
// calls than the head followed by sendfile.
constexpr std::uint64_t kSmallFile = 64 * 1024;

// Covers repeated fields as well as comma lists, so a value of "keep-alive, Close" contains the
// token "close".
bool hasToken(const Headers& headers, std::string_view name, std::string_view token) {
    auto [begin, end] = headers.equal_range(name);
    for (auto it = begin; it != end; ++it)
        for (std::string_view item : splitList(it->second, ','))
            if (equalsIgnoreCase(item, token)) return true;
    return false;
}

bool isTokenChar(unsigned char c) {
    static constexpr std::string_view kSeparators = "\"(),/:;<=>?@[\\]{}";
    return c > 0x20 && c < 0x7F && kSeparators.find(static_cast<char>(c)) == std::string_view::npos;
}

// The empty check is needed because all_of is true for an empty range.
bool isFieldName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

// Header framing is the connection's business; handlers cannot set these.
bool isFramingField(std::string_view name) {
    return equalsIgnoreCase(name, "Connection") || equalsIgnoreCase(name, "Keep-Alive") ||
           equalsIgnoreCase(name, "Transfer-Encoding") || equalsIgnoreCase(name, "Content-Length");
}

void appendStatusLine(std::string& out, int status) {
    std::string_view reason = bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(status)));
    // A code without a registered reason, such as 299, goes out with an empty one; the space after
    // the code stays, as the status line requires it.
    if (reason == "<unknown-status>") reason = "";
    out.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reason).append("\r\n");
}

void appendField(std::string& out, std::string_view name, std::string_view value) {
    out.append(name).append(": ");
    // A line break in a value would let it forge further header lines.
    static constexpr std::string_view kBreaks("\r\n\0", 3);
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t stop = std::min(value.find_first_of(kBreaks, at), value.size());
        out.append(value.substr(at, stop - at));
        if (stop < value.size()) out.push_back(' ');
        // With no break left, stop equals value.size() and this steps past the end, which ends the
        // loop. Each break character becomes one space, so "a\r\nb" is written as "a", two spaces,
        // "b".
        at = stop + 1;
    }
    out.append("\r\n");
}

// The Date field's value, formatted once a second per thread.
std::string_view currentHttpDate() {
    thread_local std::time_t second = -1;
    thread_local std::string text;
    std::time_t now = std::time(nullptr);
    if (now != second) {
        text = formatHttpDate(now);
        second = now;
    }
    // The view refers to this thread's buffer, which a later call may rewrite, so it must be used
    // at once.
    return text;
}

// Reads the whole slice into `body`; false when the file ended early (it shrank since it was
// opened), leaving the slice to the sender, which then cuts the connection.
bool readWhole(const FileSlice& slice, std::string& body) {
    body.resize(static_cast<std::size_t>(slice.length));
    std::size_t got = 0;
    while (got < body.size()) {
        ssize_t n = ::pread(slice.fd.get(), body.data() + got, body.size() - got, static_cast<off_t>(slice.offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The slice is still what will be sent, so no half-filled body may stay behind.
            body.clear();
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

OutgoingAnswer prepareAnswer(const Request& req, Response& res, unsigned version, bool keepAlive) {
    OutgoingAnswer out;
    const bool head = req.method == "HEAD";
    if (res.file) out.slice = prepareFileAnswer(req, res);
    // The status line holds exactly three digits; 0 or 1000 becomes 500.
    if (res.status < 100 || res.status > 999) res.status = 500;
    const bool bodyless = res.status < 200 || res.status == 204 || res.status == 304;
    if (hasToken(res.headers, "Connection", "close")) keepAlive = false;
    const std::uint64_t length = out.slice ? out.slice->length : res.body.size();

    out.framing = Framing::Length;
    // A HEAD answer to a stream has no known length, so it gets no framing field; HEAD with an
    // ordinary body keeps Length and announces the size without sending it. Chunked needs HTTP/1.1
    // (version 11), so a stream to an older client ends by closing the connection.
    if (bodyless || ((res.stream || res.isStreamHead()) && head))
        out.framing = Framing::None;
    else if (res.stream)
        out.framing = version >= 11 ? Framing::Chunked : Framing::UntilClose;
    else if (hasToken(res.headers, "Transfer-Encoding", "chunked") && version >= 11 && !head)
        out.framing = Framing::Chunked;
    if (out.framing == Framing::UntilClose) keepAlive = false;
    out.keepAlive = keepAlive;
    out.sendsBody = out.framing != Framing::None && !head;
    // Dropping the slice makes res.body the source. If the read fails the slice stays, and the
    // length computed above still describes it.
    if (out.sendsBody && out.slice && out.slice->length <= kSmallFile && readWhole(*out.slice, res.body))
        out.slice.reset();
    // Runs after the read above so that small files are sniffed too; one still held as a slice is
    // not.
    if (!bodyless && !res.stream && !out.slice && !res.body.empty() && res.headers.find("Content-Type") == res.headers.end())
        res.setHeader("Content-Type", sniffContentType(res.body));

    std::string& text = out.head;
    text.reserve(256);
    appendStatusLine(text, res.status);
    // A handler's "Connection: close" was already honoured through keepAlive; the field itself is
    // skipped here and written once below.
    for (const auto& [name, value] : res.headers)
        if (isFieldName(name) && !isFramingField(name)) appendField(text, name, value);
    if (res.headers.find("Date") == res.headers.end()) appendField(text, "Date", currentHttpDate());
    if (out.framing == Framing::Length) appendField(text, "Content-Length", std::to_string(length));
    if (out.framing == Framing::Chunked) appendField(text, "Transfer-Encoding", "chunked");
    // HTTP/1.1 connections persist by default, so only closing is announced there; older versions
    // need keep-alive spelled out.
    if (!keepAlive)
        appendField(text, "Connection", "close");
    else if (version < 11)
        appendField(text, "Connection", "keep-alive");
    text += "\r\n";
    return out;
}

// 6699 gives "1a2b\r\n". Size 0 gives "0\r\n", which marks the last chunk, so an empty piece in
// mid-body must not be sent this way.
std::string chunkSizeLine(std::size_t size) {
    char line[24];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    return line;
}

}  // namespace http
