// One HTTP/1.1 connection: reads requests with Beast, runs the handlers on the worker pool and
// writes the answers (text, file slices with sendfile, or chunked streams). Every step of a
// connection runs on the one I/O thread that owns its socket.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "http/BodyPace.h"
#include "http/HeaderParams.h"
#include "http/MultipartReader.h"
#include "http/OnWorker.h"
#include "http/OutgoingAnswer.h"
#include "http/RequestLog.h"
#include "http/ProgressWatchdog.h"
#include "http/RequestParser.h"
#include "http/RequestTarget.h"
#include "http/SendFile.h"
#include "http/ServerShared.h"
#include "http/StdoutLog.h"

namespace http {
namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The read buffer holds a request head or a chunk header with its trailer, never a body.
constexpr std::size_t kReadBufferLimit = kRequestHeadLimit + 4 * 1024;
constexpr std::size_t kHeadRead = 64 * 1024;  // largest read of a request head (as Beast reads one)
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 1 << 20;
constexpr std::size_t kStreamChunk = 64 * 1024;
constexpr std::size_t kFileChunk = 1 << 20;          // chunk size when a file goes out chunked
constexpr std::size_t kBodyChunk = 256 * 1024;       // largest read of a body of known length
constexpr std::uint64_t kYieldEvery = 8ull << 20;   // let other connections of the thread run

// Runs a step of the route (middleware or handler); an exception escaping it becomes a 500
// answer, and the server goes on. False when it had to recover.
template <class Step>
bool runSafely(Context& c, Step step) {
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
        step();
        return true;
    } catch (const std::exception& e) {
        recover(e.what());
    } catch (...) {
        recover("unknown exception");
    }
    return false;
}

// What a readable socket tells of the client while its answer is made or sent.
enum class PeerSign { Nothing, Gone, Sent };

// Looks at the socket without taking a byte from it: Gone on an orderly close or a reset, Sent
// when the client already sent more (its next request), Nothing after a spurious wake-up.
PeerSign peekPeer(int fd) {
    char probe;
    ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return PeerSign::Sent;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return PeerSign::Gone;
    return PeerSign::Nothing;
}

// Whether the client closed its side or reset the connection, whatever it sent before that is
// still unread (where peeking would only see those bytes).
bool peerHungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// How often a client that sent more than its request is looked at for a close.
constexpr auto kHangUpCheck = std::chrono::milliseconds(200);

// The watch on the client while a handler runs on a worker (see Request::clientGone()).
struct ClientWatch {
    std::atomic<bool> gone{false};
    bool active = true;  // false once the handler ended; touched on the connection's thread only
};

// Tells the heap trimmer of a large request or answer as its exchange ends (the trim waits a
// moment, so it comes after both are freed).
struct LargeExchangeNote {
    MemoryReturn& memory;
    const Context& ctx;
    ~LargeExchangeNote() {
        if (std::max(ctx.req.body.capacity(), ctx.res.body.capacity()) >= MemoryReturn::kLargeBytes) memory.largeFreed();
    }
};

// Why a body was not read, as the status of the answer; 0 when it was read whole.
enum BodyOutcome : int { kBodyRead = 0, kBodyBroken = -1 };

class Connection final : public ConnectionControl, public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, std::shared_ptr<ServerShared> shared, std::string peer)
        : socket_(std::move(socket)),
          shared_(std::move(shared)),
          limits_(shared_->options.timeouts),
          watchdog_(socket_.get_executor()),
          peer_(std::move(peer)),
          answerWait_(socket_.get_executor()),
          hangUpCheck_(socket_.get_executor()) {}

    asio::awaitable<void> run() {
        auto self = shared_from_this();
        error_code ec;
        socket_.non_blocking(true, ec);  // the writes tried at once (writeBuffers) must never wait
        shared_->connections.add(self);
        asio::co_spawn(socket_.get_executor(), self->watchdog_.watch([self] { self->close(); }), asio::detached);
        // Nothing thrown for one connection may reach the I/O loop, which serves all the others.
        try {
            while (co_await exchange()) {
            }
        } catch (const std::exception& e) {
            writeStdout("connection from " + peer_ + " ended by an error: " + e.what() + "\n");
        } catch (...) {
            writeStdout("connection from " + peer_ + " ended by an unknown error\n");
        }
        close();
        watchdog_.stop();
        shared_->connections.remove(this);
        shared_->peers.release(peer_);
    }

    void stop() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            if (self->idle_) self->close();
            if (self->stream_) self->stream_->cancel();
            self->answerWait_.cancel();
        });
    }

    void forceClose() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            self->close();
            if (self->stream_) self->stream_->cancel();
            self->answerWait_.cancel();
        });
    }

private:
    void close() {
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    // One request and its answer; false when the connection must close.
    asio::awaitable<bool> exchange() {
        Context ctx;
        LargeExchangeNote note{shared_->memoryReturn, ctx};
        AnswerBudget::Lease answerLease(shared_->answerBudget, peer_);
        Request& req = ctx.req;
        RequestParser parser(req);
        parser.body_limit(boost::none);  // limits are applied while reading, by route
        idle_ = true;
        if (shared_->stopping) co_return false;
        if (served_ > 0 && buffer_.size() > 0) {
            // A pipelined request, already read: the thread's other connections get their turn
            // first, as they would while the head was read.
            co_await asio::post(socket_.get_executor(), asio::use_awaitable);
        } else if (served_ > 0) {
            // Kept alive: the idle limit runs until the next request begins. (A read rather than
            // a wait for readability, which would re-register the socket with epoll each time.)
            watchdog_.arm(limits_.idle);
            auto room = buffer_.prepare(boost::beast::read_size(buffer_, kHeadRead));
            auto [readError, n] = co_await socket_.async_read_some(room, kTuple);
            if (readError) co_return false;
            buffer_.commit(n);
        }
        watchdog_.arm(limits_.header);
        error_code ec = parseBufferedHead(parser);
        if (!ec && !parser.is_header_done())
            std::tie(ec, std::ignore) = co_await bhttp::async_read_header(socket_, buffer_, parser, kTuple);
        watchdog_.disarm();
        idle_ = false;
        ++served_;
        if (ec) {
            if (int status = failureStatus(ec); status != kBodyBroken) co_await answerPlain(status, statusLine(status));
            co_return false;
        }

        RequestScope scope(shared_->connections);
        const auto started = std::chrono::steady_clock::now();
        req.peerAddress = peer_;
        const unsigned version = parser.version();
        bool keepAlive = parser.keep_alive();
        if (!splitTarget(req)) {
            co_await answerPlain(400, statusLine(400));
            co_return false;
        }

        const Router::Match route = shared_->router.match(req);
        std::unique_ptr<MultipartReader> multipart;  // owns the uploaded temporary files until the end
        std::optional<std::uint64_t> announced;
        if (auto length = parser.content_length(); length && !parser.chunked()) announced = *length;
        BodyBudget::Lease bodyLease(shared_->bodyBudget, peer_, announced);
        // With a body to come, the access check runs before a byte of it is read.
        const bool checkFirst = !parser.is_done() && route.hasMiddleware();
        bool admitted = true;
        if (checkFirst)
            co_await onWorker(shared_->workers, [&] {
                admitted = runSafely(ctx, [&] { admitted = route.runMiddleware(ctx); }) && admitted;
            });
        int bodyOutcome = kBodyRead;
        if (admitted) bodyOutcome = co_await readBody(parser, req, route.options(), multipart, bodyLease);
        if (bodyOutcome == kBodyBroken) co_return false;

        OutgoingAnswer answer;
        if (!admitted || bodyOutcome != kBodyRead) {
            // The body was left unread (or only partly read): the connection cannot go on.
            if (admitted) ctx.res.text(bodyOutcome, "text/plain; charset=utf-8", statusLine(bodyOutcome));
            answer = prepareAnswer(req, ctx.res, version, false);
        } else {
            const bool served = co_await answerTurn(answerLease);
            // A route that can answer at once does so here: no hand-over to a worker and back
            // (when that answer throws, its 500 is the answer).
            bool quick = false;
            if (served && !runSafely(ctx, [&] { quick = route.answerWithoutWorker(ctx); })) quick = true;
            if (quick) {
                answerLease.hold(ctx.res.body.size());
                answer = prepareAnswer(req, ctx.res, version, keepAlive && !shared_->stopping);
            } else {
                auto watch = watchClient(req);
                co_await onWorker(shared_->workers, [&] {
                    // A handler that ran has its answer sent.
                    if (served) {
                        runSafely(ctx, [&] {
                            if (checkFirst || route.runMiddleware(ctx)) route.runHandler(ctx);
                        });
                        answerLease.hold(ctx.res.body.size());
                    } else {
                        answersWaiting(ctx.res);
                    }
                    answer = prepareAnswer(req, ctx.res, version, keepAlive && !shared_->stopping);
                });
                endClientWatch(*watch);
            }
        }
        bool keep = co_await send(answer, ctx.res);
        if (!admitted || bodyOutcome != kBodyRead) co_await lingerBeforeClose();
        if (shared_->options.logRequests)
            writeStdoutSoon(formatRequestLine(req, ctx.res.status, std::chrono::steady_clock::now() - started,
                                              clientIp(req, shared_->options.trustForwardedFrom127),
                                              std::exchange(answerCut_, false)));
        co_return keep;
    }

    // Parses what the buffer holds of a request head, as the head's read would before reading
    // more: a head that came whole is parsed without a round through the I/O loop. An error
    // other than "more is needed" is the request's fault.
    error_code parseBufferedHead(RequestParser& parser) {
        error_code ec;
        while (buffer_.size() > 0 && !parser.is_header_done()) {
            buffer_.consume(parser.put(buffer_.data(), ec));
            if (ec == bhttp::error::need_more) return {};
            if (ec) return ec;
        }
        return ec;
    }

    // Reads the body within the route's limits: a status (413, 415, 503) when it is refused,
    // kBodyBroken when the connection failed or the body fell behind its pace. The budget is
    // taken as the bytes arrive, never for the length the head announces.
    asio::awaitable<int> readBody(RequestParser& parser, Request& req, const RouteOptions& route,
                                  std::unique_ptr<MultipartReader>& multipart, BodyBudget::Lease& lease) {
        if (parser.is_done()) co_return kBodyRead;
        const ServerOptions& opts = shared_->options;
        const std::size_t fieldLimit = route.bodyLimit ? route.bodyLimit : opts.maxBodyBytes;
        auto boundary = MultipartReader::boundaryOf(req.header("Content-Type"));
        if (boundary && !route.acceptsUploads()) co_return 415;
        const std::uint64_t limit = boundary ? route.uploadLimit : fieldLimit;
        auto length = parser.content_length();
        if (length && *length > limit) co_return 413;
        // Room for the announced body, so that it is not copied as it grows; the pages are
        // touched (and the budget taken) only as its bytes arrive.
        if (length && !boundary) req.body.reserve(static_cast<std::size_t>(*length));
        if (parser.version() >= 11 && equalsIgnoreCase(req.header("Expect"), "100-continue")) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!co_await writeText(kContinue)) co_return kBodyBroken;
        }
        if (boundary) multipart = std::make_unique<MultipartReader>(*boundary, shared_->tempDir, fieldLimit);

        std::uint64_t received = 0;
        auto take = [&](std::string_view got) -> int {
            received += got.size();
            if (received > limit) return 413;
            if (multipart) {
                multipart->feed(got);  // after a fault the rest is only drained
            } else {
                if (!lease.growTo(req.body.size() + got.size())) return 503;
                req.body.append(got);
            }
            return kBodyRead;
        };
        int outcome;
        if (length && !parser.chunked())
            outcome = co_await readSizedBody(*length, take);
        else
            outcome = co_await readParsedBody(parser, take);
        if (outcome != kBodyRead) co_return outcome;
        if (multipart) {
            if (multipart->finish())
                req.formParts = multipart->parts();
            else
                req.formError = multipart->error();
        }
        co_return kBodyRead;
    }

    // A body of known length comes straight from the socket in large reads (an upload of
    // gigabytes would otherwise cost a parser pass and two copies per small read). Reads stop at
    // the body's end, so bytes of a next request stay for the next head's read.
    template <class Take>
    asio::awaitable<int> readSizedBody(std::uint64_t length, Take& take) {
        // What the read of the head brought in already.
        const std::size_t early = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), length));
        if (early > 0) {
            const int outcome = take(std::string_view(static_cast<const char*>(buffer_.data().data()), early));
            buffer_.consume(early);
            length -= early;
            if (outcome != kBodyRead) co_return outcome;
        }
        if (length == 0) co_return kBodyRead;
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBodyChunk));
        std::unique_ptr<char[]> chunk(new char[size]);
        BodyPace pace(limits_.bodyRateWindow, limits_.bodyMinRate);
        while (length > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, size));
            watchdog_.armAt(pace.deadline(limits_.bodyProgress));
            auto [ec, n] = co_await socket_.async_read_some(asio::buffer(chunk.get(), want), kTuple);
            watchdog_.disarm();
            if (ec || !pace.advance(n)) co_return kBodyBroken;
            length -= n;
            if (const int outcome = take(std::string_view(chunk.get(), n)); outcome != kBodyRead) co_return outcome;
        }
        co_return kBodyRead;
    }

    // A chunked body goes through the parser, which takes the chunk framing off.
    template <class Take>
    asio::awaitable<int> readParsedBody(RequestParser& parser, Take& take) {
        BodyPace pace(limits_.bodyRateWindow, limits_.bodyMinRate);
        while (!parser.is_done()) {
            watchdog_.armAt(pace.deadline(limits_.bodyProgress));
            auto [ec, n] = co_await bhttp::async_read_some(socket_, buffer_, parser, kTuple);
            watchdog_.disarm();
            if (ec) co_return failureStatus(ec);
            if (!pace.advance(n)) co_return kBodyBroken;
            std::string& got = parser.body();
            const int outcome = take(got);
            got.clear();
            if (outcome != kBodyRead) co_return outcome;
        }
        co_return kBodyRead;
    }

    // The answer to a request that could not be parsed (a head or trailer too large, a
    // malformed message); kBodyBroken when the peer went away or the socket failed.
    static int failureStatus(const error_code& ec) {
        if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) return 431;
        if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
            ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
            return 400;
        return kBodyBroken;
    }

    // Whether the request is served, by what its address's answers hold (see AnswerBudget); while
    // only the address's own running handlers stand in the way, waits for one of them to end,
    // without a worker.
    asio::awaitable<bool> answerTurn(AnswerBudget::Lease& lease) {
        auto executor = socket_.get_executor();
        auto wake = [weak = weak_from_this(), executor] {
            asio::post(executor, [weak] {
                if (auto self = weak.lock()) self->answerWait_.cancel();
            });
        };
        for (;;) {
            const auto turn = lease.take(wake);
            if (turn != AnswerBudget::Lease::Turn::Wait) co_return turn == AnswerBudget::Lease::Turn::Serve;
            if (shared_->stopping) co_return false;
            answerWait_.expires_at(asio::steady_timer::time_point::max());
            co_await answerWait_.async_wait(kTuple);
        }
    }

    // The answer, given before any handler runs, while the address's earlier answers wait for
    // their readers beyond its share: the client is asked to come back.
    static void answersWaiting(Response& res) {
        res = Response{};
        res.text(503, "text/plain; charset=utf-8", statusLine(503));
        res.setHeader("Retry-After", "2");
    }

    static const char* statusLine(int status) {
        switch (status) {
        case 400: return "400 Bad Request";
        case 431: return "431 Request Header Fields Too Large";
        case 413: return "413 Request Entity Too Large";
        case 415: return "415 Unsupported Media Type: this route takes no uploads";
        default: return "503 Service Unavailable";
        }
    }

    // After a refusal that left the request (or its body) unread: stop sending, and drop a little of what the
    // client still sends, so that the refusal reaches it before the close resets the connection.
    asio::awaitable<void> lingerBeforeClose() {
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        asio::steady_timer limit(socket_.get_executor(), kLingerTime);
        using namespace asio::experimental::awaitable_operators;
        co_await (discardInput(kLingerBytes) || limit.async_wait(kTuple));
    }

    asio::awaitable<void> discardInput(std::size_t atMost) {
        std::array<char, 16384> scrap;
        while (atMost > 0) {
            auto [ec, n] = co_await socket_.async_read_some(asio::buffer(scrap), kTuple);
            if (ec || n >= atMost) co_return;
            atMost -= n;
        }
    }

    asio::awaitable<void> answerPlain(int status, const char* text) {
        Response res;
        res.text(status, "text/plain; charset=utf-8", text);
        OutgoingAnswer answer = prepareAnswer(Request{}, res, 11, false);
        co_await send(answer, res);
        co_await lingerBeforeClose();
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

    // Writes every byte; each piece must go out within the write-progress limit.
    template <class Buffers>
    asio::awaitable<bool> writeBuffers(const Buffers& buffers) {
        boost::beast::buffers_suffix<Buffers> left(buffers);
        // What the socket takes at once goes without a round through the I/O loop (the socket is
        // non-blocking: this never waits).
        error_code now;
        left.consume(socket_.write_some(left, now));
        if (now && now != asio::error::would_block) co_return false;
        bool ok = true;
        while (ok && boost::beast::buffer_bytes(left) > 0) {
            watchdog_.arm(limits_.writeProgress);
            auto [ec, n] = co_await socket_.async_write_some(left, kTuple);
            ok = !ec;
            left.consume(n);
        }
        watchdog_.disarm();
        co_return ok;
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
        std::uint64_t sinceYield = 0;
        while (length > 0) {
            // as much as the socket takes, up to the next turn of the other connections
            SendFileResult r = sendFileSome(socket_.native_handle(), fd, offset,
                                            static_cast<std::size_t>(std::min(length, kYieldEvery - sinceYield)));
            if (r.sent > 0) {
                length -= r.sent;
                sinceYield += r.sent;
                if (sinceYield >= kYieldEvery) {
                    sinceYield = 0;
                    auto executor = socket_.get_executor();
                    co_await asio::post(executor, asio::use_awaitable);
                }
            } else if (r.wouldBlock) {
                watchdog_.arm(limits_.writeProgress);
                auto [werr] = co_await socket_.async_wait(tcp::socket::wait_write, kTuple);
                watchdog_.disarm();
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
                answerCut_ = true;
                co_return false;
            case ChunkPipe::Take::Closed:
                co_return false;
            }
        }
    }

    // While a handler runs the socket is otherwise idle: one wait on it learns when the client
    // closes or resets the connection, and the request's flag tells the handler. Once the client
    // sent bytes after its request, the socket's state is looked at from time to time instead.
    std::shared_ptr<ClientWatch> watchClient(Request& req) {
        auto watch = std::make_shared<ClientWatch>();
        req.clientGoneFlag = std::shared_ptr<const std::atomic<bool>>(watch, &watch->gone);
        if (buffer_.size() > 0)
            awaitHangUp(watch);
        else
            awaitClientSign(watch);
        return watch;
    }

    // The timer belongs to the connection: the end of the handler cancels through the slot the
    // last wait was bound to, also after that wait completed.
    void awaitHangUp(std::shared_ptr<ClientWatch> watch) {
        hangUpCheck_.expires_after(kHangUpCheck);
        auto onTime = [self = shared_from_this(), watch](error_code ec) mutable {
            if (ec || !watch->active) return;
            if (peerHungUp(self->socket_.native_handle()))
                watch->gone.store(true, std::memory_order_relaxed);
            else
                self->awaitHangUp(std::move(watch));
        };
        hangUpCheck_.async_wait(asio::bind_cancellation_slot(handlerEnded_.slot(), std::move(onTime)));
    }

    void awaitClientSign(std::shared_ptr<ClientWatch> watch) {
        auto onSign = [self = shared_from_this(), watch](error_code ec) mutable {
            if (!watch->active) return;  // the handler ended (the wait was cancelled, or woke late)
            // An error here means the socket was closed under the handler (a forced shutdown).
            switch (ec ? PeerSign::Gone : peekPeer(self->socket_.native_handle())) {
            case PeerSign::Gone: watch->gone.store(true, std::memory_order_relaxed); return;
            case PeerSign::Sent: self->awaitHangUp(std::move(watch)); return;
            case PeerSign::Nothing: self->awaitClientSign(std::move(watch)); return;
            }
        };
        socket_.async_wait(tcp::socket::wait_read, asio::bind_cancellation_slot(handlerEnded_.slot(), std::move(onSign)));
    }

    void endClientWatch(ClientWatch& watch) {
        watch.active = false;
        handlerEnded_.emit(asio::cancellation_type::terminal);
    }

    // Completes when the client closes its side while an answer streams.
    asio::awaitable<void> watchPeerGone() {
        for (;;) {
            auto [ec] = co_await socket_.async_wait(tcp::socket::wait_read, kTuple);
            if (ec) co_return;
            const PeerSign sign = peekPeer(socket_.native_handle());
            if (sign == PeerSign::Gone) co_return;
            if (sign == PeerSign::Sent) {
                // The client already sent its next request; a close can no longer be told apart.
                asio::steady_timer never(socket_.get_executor(), asio::steady_timer::time_point::max());
                co_await never.async_wait(kTuple);
                co_return;
            }
        }
    }

    tcp::socket socket_;
    std::shared_ptr<ServerShared> shared_;
    const ClientTimeouts limits_;
    ProgressWatchdog watchdog_;
    std::uint64_t served_ = 0;  // requests begun on this connection
    boost::beast::flat_buffer buffer_{kReadBufferLimit};
    std::string peer_;
    bool idle_ = true;                       // waiting for the next request
    std::shared_ptr<ActiveStream> stream_;   // the stream being sent, if any
    bool answerCut_ = false;                 // its source failed part-way: logged as cut
    asio::cancellation_signal handlerEnded_; // ends the client watch of a handler
    asio::steady_timer answerWait_;          // a request waiting for its address's running handlers
    asio::steady_timer hangUpCheck_;         // the next look for a close (see awaitHangUp)
};

}  // namespace

asio::awaitable<void> serveConnection(tcp::socket socket, std::shared_ptr<ServerShared> shared, std::string peer) {
    auto connection = std::make_shared<Connection>(std::move(socket), std::move(shared), std::move(peer));
    co_await connection->run();
}

}  // namespace http
