// One HTTP/1.1 connection: reads requests with Beast, runs the handlers on the worker pool and
// writes the answers (text, file slices with sendfile, or chunked streams). Every step of a
// connection runs on the one I/O thread that owns its socket.
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include "http/HeaderParams.h"
#include "http/MultipartReader.h"
#include "http/OnWorker.h"
#include "http/OutgoingAnswer.h"
#include "http/RequestLog.h"
#include "http/SendFile.h"
#include "http/ServerShared.h"
#include "http/StdoutLog.h"
#include "http/UrlCoding.h"

namespace http {
namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

constexpr std::size_t kHeaderLimit = 256 * 1024;
constexpr std::size_t kBodyPiece = 64 * 1024;
constexpr std::size_t kStreamChunk = 64 * 1024;
constexpr std::size_t kFileChunk = 1 << 20;          // chunk size when a file goes out chunked
constexpr std::uint64_t kYieldEvery = 8ull << 20;   // let other connections of the thread run

std::string peerAddressOf(const tcp::socket& socket) {
    error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) return {};
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// Fills path and query from the target; false for a target that names no path.
bool splitTarget(Request& req) {
    std::string_view target = req.target;
    if (target == "*") {
        req.path = "*";
        return true;
    }
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.substr(0, scheme.size()) != scheme) continue;
        std::size_t slash = target.find('/', scheme.size());
        req.target = slash == std::string_view::npos ? "/" : std::string(target.substr(slash));
        target = req.target;
    }
    if (target.empty() || target.front() != '/') return false;
    std::size_t question = target.find('?');
    auto path = percentDecode(target.substr(0, question), false);
    if (!path) return false;
    req.path = std::move(*path);
    req.rawQuery = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
    return true;
}

// Runs the route; an exception escaping a handler becomes a 500 answer, and the server goes on.
void dispatchSafely(const Router& router, Context& c) {
    auto recover = [&](std::string_view what) {
        writeStdout(formatRecoveryReport(c.req, what));
        try {
            if (c.res.stream) c.res.stream->cancel();
        } catch (...) {
        }
        c.res = Response{};
        c.res.status = 500;
        c.res.markWritten();
    };
    try {
        router.dispatch(c);
    } catch (const std::exception& e) {
        recover(e.what());
    } catch (...) {
        recover("unknown exception");
    }
}

class Connection final : public ConnectionControl, public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, std::shared_ptr<ServerShared> shared)
        : socket_(std::move(socket)), shared_(std::move(shared)), peer_(peerAddressOf(socket_)) {}

    asio::awaitable<void> run() {
        auto self = shared_from_this();
        shared_->connections.add(self);
        try {
            while (co_await exchange()) {
            }
        } catch (const std::exception&) {
            // a cancelled or failed socket operation: the connection is over
        }
        close();
        shared_->connections.remove(this);
    }

    void stop() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            if (self->idle_) self->close();
            if (self->stream_) self->stream_->cancel();
        });
    }

    void forceClose() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            self->close();
            if (self->stream_) self->stream_->cancel();
        });
    }

private:
    enum class Body { Read, TooLarge, Broken };

    void close() {
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    // One request and its answer; false when the connection must close.
    asio::awaitable<bool> exchange() {
        bhttp::request_parser<bhttp::buffer_body> parser;
        parser.header_limit(kHeaderLimit);
        parser.body_limit(boost::none);  // limits are applied while reading, by kind of body
        idle_ = true;
        if (shared_->stopping) co_return false;
        auto [ec, n] = co_await bhttp::async_read_header(socket_, buffer_, parser, kTuple);
        idle_ = false;
        if (ec) {
            if (ec == bhttp::error::header_limit)
                co_await answerPlain(431, "431 Request Header Fields Too Large");
            else if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
                     ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
                co_await answerPlain(400, "400 Bad Request");
            co_return false;
        }

        RequestScope scope(shared_->connections);
        const auto started = std::chrono::steady_clock::now();
        Context ctx;
        Request& req = ctx.req;
        const auto& msg = parser.get();
        req.method.assign(msg.method_string());
        req.target.assign(msg.target());
        for (const auto& field : msg) req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        req.peerAddress = peer_;
        const unsigned version = msg.version();
        bool keepAlive = msg.keep_alive();
        if (!splitTarget(req)) {
            co_await answerPlain(400, "400 Bad Request");
            co_return false;
        }

        std::unique_ptr<MultipartReader> multipart;  // owns the uploaded temporary files until the end
        Body body = co_await readBody(parser, req, multipart);
        if (body == Body::Broken) co_return false;
        OutgoingAnswer answer;
        if (body == Body::TooLarge) {
            ctx.res.text(413, "text/plain; charset=utf-8", "413 Request Entity Too Large");
            answer = prepareAnswer(req, ctx.res, version, false);
        } else {
            co_await onWorker(shared_->workers, [&] {
                dispatchSafely(shared_->router, ctx);
                answer = prepareAnswer(req, ctx.res, version, keepAlive && !shared_->stopping);
            });
        }
        bool keep = co_await send(answer, ctx.res);
        if (shared_->options.logRequests)
            writeStdoutSoon(formatRequestLine(req, ctx.res.status, std::chrono::steady_clock::now() - started,
                                              clientIp(req, shared_->options.trustForwardedFrom127)));
        co_return keep;
    }

    asio::awaitable<Body> readBody(bhttp::request_parser<bhttp::buffer_body>& parser, Request& req,
                                   std::unique_ptr<MultipartReader>& multipart) {
        if (parser.is_done()) co_return Body::Read;
        const ServerOptions& opts = shared_->options;
        auto boundary = MultipartReader::boundaryOf(req.header("Content-Type"));
        if (!boundary) {
            auto length = parser.content_length();
            if (length && *length > opts.maxBodyBytes) co_return Body::TooLarge;
        }
        if (parser.get().version() >= 11 && equalsIgnoreCase(req.header("Expect"), "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(kContinue), kTuple);
            if (ec) co_return Body::Broken;
        }
        if (boundary) multipart = std::make_unique<MultipartReader>(*boundary, shared_->tempDir, opts.maxBodyBytes);

        std::vector<char> piece(kBodyPiece);
        auto& sink = parser.get().body();
        while (!parser.is_done()) {
            sink.data = piece.data();
            sink.size = piece.size();
            auto [ec, n] = co_await bhttp::async_read(socket_, buffer_, parser, kTuple);
            if (ec == bhttp::error::need_buffer) ec = {};
            if (ec) co_return Body::Broken;
            std::string_view got(piece.data(), piece.size() - sink.size);
            if (multipart) {
                multipart->feed(got);  // after a fault the rest is only drained
            } else {
                if (req.body.size() + got.size() > opts.maxBodyBytes) co_return Body::TooLarge;
                req.body.append(got);
            }
        }
        if (multipart) {
            if (multipart->finish())
                req.formParts = multipart->parts();
            else
                req.formError = multipart->error();
        }
        co_return Body::Read;
    }

    asio::awaitable<void> answerPlain(int status, const char* text) {
        Response res;
        res.text(status, "text/plain; charset=utf-8", text);
        OutgoingAnswer answer = prepareAnswer(Request{}, res, 11, false);
        co_await send(answer, res);
    }

    // Writes the answer; false when the connection must close.
    asio::awaitable<bool> send(OutgoingAnswer& answer, Response& res) {
        if (res.stream && answer.framing == Framing::None) res.stream->cancel();  // nothing will be read
        const bool chunked = answer.framing == Framing::Chunked;
        // (co_await is kept out of && and || chains: g++ 12 mishandles it there.)
        bool ok = true;
        if (!answer.sendsBody) {
            ok = co_await writeText(answer.head);
        } else if (answer.slice) {
            ok = co_await writeText(answer.head);
            if (ok) ok = co_await sendFileBody(*answer.slice, chunked);
        } else if (res.stream) {
            ok = co_await writeText(answer.head);
            if (ok) ok = co_await sendStreamBody(res.stream, chunked);
        } else if (chunked) {
            std::string size = chunkSizeLine(res.body.size());
            std::vector<asio::const_buffer> parts{asio::buffer(answer.head)};
            if (!res.body.empty())
                parts.insert(parts.end(), {asio::buffer(size), asio::buffer(res.body), asio::buffer(std::string_view("\r\n"))});
            parts.push_back(asio::buffer(std::string_view("0\r\n\r\n")));
            ok = co_await writeBuffers(parts);
        } else {
            std::array<asio::const_buffer, 2> parts{asio::buffer(answer.head), asio::buffer(res.body)};
            ok = co_await writeBuffers(parts);
        }
        co_return ok && answer.keepAlive;
    }

    template <class Buffers>
    asio::awaitable<bool> writeBuffers(const Buffers& buffers) {
        auto [ec, n] = co_await asio::async_write(socket_, buffers, kTuple);
        co_return !ec;
    }

    asio::awaitable<bool> writeText(std::string_view text) { co_return co_await writeBuffers(asio::buffer(text)); }

    asio::awaitable<bool> sendFileBody(const FileSlice& slice, bool chunked) {
        if (!chunked) co_return co_await sendFileBytes(slice.fd.get(), slice.offset, slice.length);
        std::uint64_t offset = slice.offset, left = slice.length;
        while (left > 0) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kFileChunk));
            const std::string sizeLine = chunkSizeLine(n);
            if (!co_await writeText(sizeLine)) co_return false;
            if (!co_await sendFileBytes(slice.fd.get(), offset, n)) co_return false;
            if (!co_await writeText("\r\n")) co_return false;
            offset += n;
            left -= n;
        }
        co_return co_await writeText("0\r\n\r\n");
    }

    asio::awaitable<bool> sendFileBytes(int fd, std::uint64_t offset, std::uint64_t length) {
        error_code ec;
        socket_.native_non_blocking(true, ec);
        std::uint64_t sinceYield = 0;
        while (length > 0) {
            SendFileResult r = sendFileSome(socket_.native_handle(), fd, offset,
                                            static_cast<std::size_t>(std::min<std::uint64_t>(length, kFileChunk)));
            if (r.sent > 0) {
                length -= r.sent;
                sinceYield += r.sent;
                if (sinceYield >= kYieldEvery) {
                    sinceYield = 0;
                    auto executor = socket_.get_executor();
                    co_await asio::post(executor, asio::use_awaitable);
                }
            } else if (r.wouldBlock) {
                auto [werr] = co_await socket_.async_wait(tcp::socket::wait_write, kTuple);
                if (werr) co_return false;
            } else {
                co_return false;  // peer gone, or the file shrank: the announced length cannot be kept
            }
        }
        co_return true;
    }

    asio::awaitable<bool> sendStreamBody(std::shared_ptr<StreamSource> source, bool chunked) {
        auto executor = socket_.get_executor();
        auto wake = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
        stream_ = shared_->pumps.start(std::move(source), kStreamChunk, [wake, executor] {
            asio::post(executor, [wake] { wake->cancel(); });
        });
        if (shared_->stopping) stream_->cancel();
        using namespace asio::experimental::awaitable_operators;
        auto outcome = co_await (pumpChunks(*stream_, *wake, chunked) || watchPeerGone());
        bool completed = outcome.index() == 0 && std::get<0>(outcome);
        if (!completed) stream_->cancel();
        stream_.reset();
        co_return completed;
    }

    asio::awaitable<bool> pumpChunks(ActiveStream& stream, asio::steady_timer& wake, bool chunked) {
        std::string chunk;
        for (;;) {
            switch (stream.pipe().take(chunk)) {
            case ChunkPipe::Take::Chunk: {
                bool ok;
                if (chunked) {
                    std::string size = chunkSizeLine(chunk.size());
                    std::array<asio::const_buffer, 3> parts{asio::buffer(size), asio::buffer(chunk),
                                                            asio::buffer(std::string_view("\r\n"))};
                    ok = co_await writeBuffers(parts);
                } else {
                    ok = co_await writeText(chunk);
                }
                if (!ok) co_return false;
                break;
            }
            case ChunkPipe::Take::Empty: {
                // Woken by the pump through a cancel of this timer; the check above and this
                // wait run in one step of the connection's thread, so no wake-up is lost in between.
                co_await wake.async_wait(kTuple);
                auto state = co_await asio::this_coro::cancellation_state;
                if (state.cancelled() != asio::cancellation_type::none) co_return false;
                break;
            }
            case ChunkPipe::Take::Finished:
                if (!chunked) co_return true;
                co_return co_await writeText("0\r\n\r\n");
            case ChunkPipe::Take::Failed:
            case ChunkPipe::Take::Closed:
                co_return false;
            }
        }
    }

    // Completes when the client closes its side while an answer streams.
    asio::awaitable<void> watchPeerGone() {
        for (;;) {
            auto [ec] = co_await socket_.async_wait(tcp::socket::wait_read, kTuple);
            if (ec) co_return;
            char probe;
            ssize_t n = ::recv(socket_.native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) co_return;
            if (n > 0) {
                // The client already sent its next request; a close can no longer be told apart.
                asio::steady_timer never(socket_.get_executor(), asio::steady_timer::time_point::max());
                co_await never.async_wait(kTuple);
                co_return;
            }
        }
    }

    tcp::socket socket_;
    std::shared_ptr<ServerShared> shared_;
    boost::beast::flat_buffer buffer_;
    std::string peer_;
    bool idle_ = true;                       // waiting for the next request
    std::shared_ptr<ActiveStream> stream_;   // the stream being sent, if any
};

}  // namespace

asio::awaitable<void> serveConnection(tcp::socket socket, std::shared_ptr<ServerShared> shared) {
    auto connection = std::make_shared<Connection>(std::move(socket), std::move(shared));
    co_await connection->run();
}

}  // namespace http
