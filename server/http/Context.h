#pragma once
// Plain request/response types of the HTTP layer. Nothing outside server/http includes Beast or
// Asio; handlers see only these types.
#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/UniqueFd.h"

namespace http {

struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;

// One part of a multipart/form-data body. File parts are streamed to a temporary file that is
// removed when the request ends.
struct FormPart {
    std::string name;
    std::string fileName;      // empty for a plain field
    std::string contentType;
    std::string value;         // the value of a plain field
    std::filesystem::path tempFile;  // the content of a file part
    std::uint64_t size = 0;
};

struct Request {
    std::string method;        // "GET", "POST", ...
    std::string target;        // as received: path and query
    std::string path;          // percent-decoded path ("+" stays "+")
    std::string rawQuery;      // the text after "?"
    Headers headers;
    std::string body;          // whole body for non-multipart requests (size-limited)
    std::vector<FormPart> formParts;  // multipart bodies
    std::string peerAddress;   // direct peer IP address, e.g. "127.0.0.1" or "::1"
    std::vector<std::pair<std::string, std::string>> pathParams;
    std::string formError;     // why a multipart body could not be read; "" when it was read whole
    // Set by the connection while the handler runs (see clientGone()).
    std::shared_ptr<const std::atomic<bool>> clientGoneFlag;

    std::string header(std::string_view name) const;          // first value or ""
    std::optional<std::string> cookie(std::string_view name) const;
    std::optional<std::string> query(std::string_view name) const;  // first decoded value
    std::string param(std::string_view name) const;           // path parameter or ""
    const FormPart* formPart(std::string_view name) const;
    // True once the client has closed or reset the connection while the handler runs, so long
    // work (a search over a whole disk) can stop early. Cheap enough to ask often. Never true
    // when the client already sent its next request on the connection, as a close can no longer
    // be told apart then.
    bool clientGone() const { return clientGoneFlag && clientGoneFlag->load(std::memory_order_relaxed); }
    // HEAD: only the answer's head goes out, so work that only makes its body (a transcode, a
    // key-frame scan) is not started.
    bool headOnly() const { return method == "HEAD"; }
};

// A source for long answers (a live transcode, a generated archive). read() may block; it is
// called off the API worker pool. It returns the number of bytes written into buf, 0 at the end.
// cancel() is called at once when the client goes away; the source must stop its work (kill its
// child process) and make any pending read() return.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    virtual std::size_t read(char* buf, std::size_t size) = 0;
    virtual void cancel() = 0;
};

// A regular file its handler opened and fstat'ed already (to choose its answer): the answer is
// sent from this descriptor, without opening or stat'ing the file again.
struct OpenedFile {
    UniqueFd fd;
    std::uint64_t size = 0;
    std::time_t mtime = 0;
};

struct FileBody {
    std::filesystem::path path;  // names the file (and its type, by extension)
    std::shared_ptr<OpenedFile> opened;  // when set, the file itself
    // When set, the answer honours Range, If-Modified-Since, If-None-Match etc. like a static
    // file server; Content-Type comes from the extension (else from the first bytes) unless a
    // header is set.
    bool conditional = true;
    // Without `conditional`: the slice sent, with the status and headers the handler set
    // (length unset: up to the end of the file).
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> length;
};

struct Response {
    int status = 200;
    // Content-Length, Connection and Transfer-Encoding are the server's; a handler may ask for
    // chunked transfer with "Transfer-Encoding: chunked" (any Content-Length is then dropped).
    Headers headers;
    std::string body;                      // used when neither file nor stream is set
    std::optional<FileBody> file;          // a file answer with byte ranges
    std::shared_ptr<StreamSource> stream;  // a streamed answer (chunked)

    void setHeader(std::string name, std::string value);
    void addHeader(std::string name, std::string value);
    void text(int status, std::string contentType, std::string body);
    void redirect(int status, std::string location);
    void sendFile(std::filesystem::path path, std::shared_ptr<OpenedFile> opened = nullptr);
    // Sends bytes [offset, offset + length) of a file as they are, with `status` and the headers
    // already set; no conditional or range handling.
    void sendFileRange(int status, std::filesystem::path path, std::uint64_t offset,
                       std::uint64_t length, std::shared_ptr<OpenedFile> opened = nullptr);
    void sendStream(int status, std::string contentType, std::shared_ptr<StreamSource> source);
    // The head that sendStream would give, for a HEAD request (Request::headOnly()): no source
    // is started, and no length is told, as the stream has none.
    void streamHead(int status, std::string contentType);
    bool isStreamHead() const { return streamHead_; }
    // For an answer that carries a stored or client-supplied file (a picture, a download): a
    // browser that opens it runs none of its script in this origin (an SVG or HTML file is
    // sandboxed) and takes its type as given.
    void sandboxContent();
    bool written() const { return written_; }
    void markWritten() { written_ = true; }

private:
    bool written_ = false;
    bool streamHead_ = false;
};

class Context;
using Handler = std::function<void(Context&)>;

// The per-request context handed to middleware and handlers.
class Context {
public:
    Request req;
    Response res;

    // Stops the handler chain: later middleware and the route handler do not run.
    void abort() { aborted_ = true; }
    bool aborted() const { return aborted_; }

    // Values stored by middleware for later handlers (e.g. the admin claims).
    void set(std::string key, std::any value) { values_[std::move(key)] = std::move(value); }
    const std::any* get(std::string_view key) const;

private:
    bool aborted_ = false;
    std::map<std::string, std::any, std::less<>> values_;
};

}  // namespace http
