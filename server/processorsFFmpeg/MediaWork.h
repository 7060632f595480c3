#pragma once
// The bound on media work running at once: live transcodes, HLS segments and playlist scans,
// video thumbnails and poster frames, picture thumbnails. Each piece of work holds a turn while it
// runs; there are so many turns for the whole server and fewer for one peer address, so that one
// client cannot take the machine's cores and memory, and LAN peers leave a turn for the machine
// itself. A request that finds no turn waits a little (a bounded number of them at once; the
// worker pool is told of the wait and serves other requests meanwhile), then is turned away with
// 503 and Retry-After. While requests wait, a freed turn goes first to the machine itself, then
// to the address holding and asking least (turns, parked streams, waiting requests and requests
// of the last 10 s), then in the order asked; a request of an address holding less takes the
// place of a waiter of an address holding more when the waiting room is full, and one that found
// no turn in half its patience takes the turn of the address holding most (turns, parked streams
// and waiting requests; more than the asker with its request), whose newest stream stops (cut; a
// viewer of one film holds one and is never taken from).
//
// Live ffmpeg are bounded by memory too: a transcode counts what its ffmpeg will hold (estimated
// from its source) from before it starts until its process is gone, parked or not, against the
// memory that ffmpeg may use. When that is full, parked streams are stopped first; a request that
// still finds no room is refused like one without a turn, before any work.
//
// A streamed answer holds its turn only while its reader keeps taking bytes: a stream whose
// reader took nothing for a while (its ffmpeg is blocked on a full pipe and costs no CPU) gives
// its turn to a request that waits, and takes a turn again, waiting as long as it takes, when its
// reader comes back. A parked stream keeps its ffmpeg, so parked streams are bounded too: a peer
// parks at most its share of turns and the server at most its total, so at most twice the turns
// of ffmpeg live (twice its share for one peer). To park one more, the stream parked longest
// whose reader has not come back is stopped first (of the same peer when its share is full, else
// of the peer with the most parked streams): its ffmpeg is killed and reaped at once, and its
// answer ends as a failure (no end marker), so its player knows it was cut.
//
//   auto turn = processorsFFmpeg::admitMediaWork(c);   // answers 503 itself when refused
//   if (!turn) return;
//   ...start ffmpeg, set the streamed answer...
//   processorsFFmpeg::holdWhileStreaming(c, std::move(*turn));
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/Context.h"
#include "utils/Error.h"

namespace processorsFFmpeg {

struct MediaWorkLimits {
    std::size_t total = 0;    // turns of the whole server
    std::size_t perPeer = 0;  // turns of one peer address; the machine itself has only the total
    std::size_t waiting = 0;  // requests that may wait for a turn at once; more are refused at once
    std::size_t machineReserve = 0;  // of the total, turns that LAN peers leave to the machine
    std::chrono::milliseconds patience{0};  // how long one request waits
    // A stream whose reader took nothing for this long gives its turn to a waiting request;
    // 0: streams keep their turns.
    std::chrono::milliseconds idleYield{0};
    // Bytes that the live ffmpeg of transcodes may hold at once; 0: unbounded.
    std::uint64_t memory = 0;

    // total from the core count (at least 2), a quarter of it per peer (at least 1), half of it
    // waiting, one turn kept for the machine, 3 s of patience, a second of idleness, `memory` for
    // ffmpeg.
    static MediaWorkLimits fromCores(unsigned cores, std::uint64_t memory = 0);
};

class MediaWork {
public:
    // A turn; gives itself back when released or destroyed.
    class Turn {
    public:
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { release(); }
        void release();

    private:
        friend class MediaWork;
        Turn(MediaWork* owner, std::string peer, std::uint64_t bytes)
            : owner_(owner), peer_(std::move(peer)), bytes_(bytes) {}
        MediaWork* owner_ = nullptr;
        std::string peer_;
        std::uint64_t bytes_ = 0;  // ffmpeg memory counted with the turn
    };

    // A streamed answer under a turn (see holdWhileStreaming); its fields are the owner's,
    // guarded by its mutex.
    struct Stream {
        std::string peer;
        std::uint64_t bytes = 0;  // ffmpeg memory counted until its process is gone
        bool holding = true;     // has a turn (else parked, or done)
        bool reading = false;    // its source is being read right now
        bool returning = false;  // its reader came back and it waits for a turn: never stopped
        bool cancelled = false;  // takes no turn again: its reader left, it ended or it was stopped
        bool stopped = false;    // stopped by the server (its answer ends cut)
        bool gone = false;       // its source has ended its process (ended, or stopped and reaped)
        std::chrono::steady_clock::time_point lastTaken;  // when its reader last took bytes
        std::function<void()> stop;  // ends its source at once (kills and reaps its ffmpeg)
    };

    explicit MediaWork(MediaWorkLimits limits) : limits_(limits), memoryLimit_(limits.memory) {}
    MediaWork(const MediaWork&) = delete;
    MediaWork& operator=(const MediaWork&) = delete;

    // The server's bound, sized by the machine's cores.
    static MediaWork& server();

    // A turn for work asked by `peer` (an IP address as text) whose ffmpeg will hold `bytes`,
    // waiting up to the patience; nothing when the limits do not make room in time or too many
    // already wait.
    std::optional<Turn> take(const std::string& peer, std::uint64_t bytes = 0);
    // A turn for the server's own work (the import's poster frames): counted in the total, and
    // waited for as long as it takes.
    Turn takeForServer();

    // The stream side: `turn` passes to a stream whose source `stop` stops.
    std::shared_ptr<Stream> adopt(Turn turn, std::function<void()> stop);
    // Before each read of the stream's source: false when the stream was cancelled or stopped;
    // otherwise it holds a turn again (waiting as long as it takes when it had given its turn
    // away; it is never the stream stopped meanwhile).
    bool beginRead(Stream& s);
    // After each read; `ended` when the source is done: its turn goes back. False when the stream
    // was stopped meanwhile (its answer must end cut).
    bool endRead(Stream& s, bool ended);
    // Wakes a read waiting for a turn and keeps the stream from taking one again.
    void cancel(Stream& s);
    // The stream is gone: what it held goes back.
    void drop(const std::shared_ptr<Stream>& s);

    const MediaWorkLimits& limits() const { return limits_; }
    // Another bound on ffmpeg memory from now on (a machine whose memory changed; tests).
    void setMemoryLimit(std::uint64_t bytes);
    // ffmpeg memory counted now.
    std::uint64_t memoryHeld();
    std::size_t running();
    std::size_t waiting();
    // Streams without a turn whose source still has its process.
    std::size_t parked();
    // Streams holding a turn whose reader took nothing for the idle time: their turns may go.
    std::size_t stalled();

private:
    using Clock = std::chrono::steady_clock;
    // A request waiting in take().
    struct Waiter {
        std::string peer;
        std::uint64_t ticket = 0;
        bool refused = false;  // its place went to a waiter of an address holding less
    };
    bool fits(const std::string& peer, std::uint64_t bytes) const;  // with mutex_ held
    bool memoryFits(std::uint64_t bytes) const;                      // with mutex_ held
    std::size_t turnsOf(const std::string& peer) const;  // with mutex_ held
    // What `peer` holds and asks for now: its turns, its parked streams not yet given up and its
    // requests waiting for a turn (with mutex_ held). A viewer of one film holds one.
    std::size_t holding(const std::string& peer) const;
    // What `peer` holds and asks: holding() and the requests it made in the last kAskMemory
    // (with mutex_ held).
    std::size_t claim(const std::string& peer) const;
    // Counts a request of `peer`, forgetting those older than kAskMemory (with mutex_ held).
    void noteAsk(const std::string& peer, Clock::time_point now);
    static constexpr std::chrono::seconds kAskMemory{10};
    // Whether `a` is served before `b` (with mutex_ held).
    bool before(const Waiter& a, const Waiter& b) const;
    // Whether no waiter that could take a turn now is served before `me` (with mutex_ held).
    bool firstInLine(const Waiter& me) const;
    // Makes `me` one of the waiters within the waiting room, in place of the waiter served last
    // when that one is of an address holding more; false when there is no place for it.
    bool enterWaitingRoom(const Waiter& me);
    // The process of `s` is gone: its ffmpeg memory goes back (with mutex_ held).
    void markGone(Stream& s);
    void count(const std::string& peer);       // with mutex_ held
    void uncount(const std::string& peer);     // with mutex_ held
    void giveBack(const std::string& peer, std::uint64_t bytes);
    // Without a turn, and its process still there (counted against the parked bound).
    static bool isParked(const Stream& s) { return !s.holding && !s.gone; }
    // May be stopped to keep the parked streams within their bound.
    static bool isStoppable(const Stream& s) { return !s.holding && !s.cancelled && !s.returning; }
    std::size_t parkedShare(const std::string& peer) const;
    // When a stream holding a turn counts as stalled (past `now`: not yet).
    Clock::time_point stallsAt(const Stream& s, Clock::time_point now) const;
    // Parked streams of one peer (or all), `self` left out; with mutex_ held.
    std::size_t countParked(const std::string* peer, const Stream* self) const;
    // Waits (with mutex_ held) until `peer` fits or `deadline` passes, taking the turn of a
    // stream whose reader stalled when that makes room. `self` is the parked stream that waits
    // for a turn again, if it is one. False when the deadline passed or `self` was cancelled.
    // `me` is the request's place among the waiters (none for streams and the server's work).
    bool waitForRoom(std::unique_lock<std::mutex>& lock, const std::string& peer, std::uint64_t bytes,
                     Clock::time_point deadline, Stream* self, Waiter* me);
    // One step towards room for `peer` (with mutex_ held): parks a stalled stream whose turn makes
    // room, or, when parking it would pass the parked bound, names the parked stream to stop first.
    // When no stream has stalled yet, lowers `wakeAt` to when one may have.
    struct Step {
        bool parked = false;
        std::shared_ptr<Stream> toStop;
    };
    Step makeRoom(const std::string& peer, const Stream* self, Clock::time_point now, Clock::time_point& wakeAt);
    // The parked stream to stop so that `bytes` of ffmpeg memory fit (the one away longest of the
    // address with most parked streams); nullptr when none may stop. With mutex_ held.
    std::shared_ptr<Stream> stopForMemory(const Stream* self) const;
    // The stream whose turn goes to `peer` when it waited long: the newest stream of the address
    // holding most (holding()), when that is more than `peer` holds with its request, so that it
    // still holds as much after; nullptr when there is none. With mutex_ held.
    std::shared_ptr<Stream> stopForFewer(const std::string& peer) const;
    // Whether one more parked stream of `peer` needs a stop first (`needed`), and the parked
    // stream to stop then (nullptr when none may stop); with mutex_ held, `self` left out.
    std::shared_ptr<Stream> stopToPark(const std::string& peer, const Stream* self, bool& needed) const;
    // Stops `s` (unlocking meanwhile); it counts as parked until its process is gone.
    void stopParked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Stream>& s, const char* why);

    const MediaWorkLimits limits_;
    std::uint64_t memoryLimit_;
    std::uint64_t memoryHeld_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::list<Waiter> line_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> asks_;  // recent requests of each peer
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t running_ = 0;
    std::size_t machineRunning_ = 0;
    std::unordered_map<std::string, std::size_t> perPeer_;
    std::list<std::shared_ptr<Stream>> streams_;
};

// The machine itself (loopback, or the server's own work ""): it stands for the people at the
// machine or behind a reverse proxy, bound by the total only and served first.
bool isMachineAddress(const std::string& peer);

// The error of work refused for want of a turn; answerMediaBusy answers it.
const utils::Error& mediaBusy();
// 503 with Retry-After: no turn now.
void answerMediaBusy(http::Context& c);

// A turn for the request's peer from the server's bound, for work whose ffmpeg will hold `bytes`;
// when there is none, answers 503 with Retry-After on `c` and gives nothing.
std::optional<MediaWork::Turn> admitMediaWork(http::Context& c, std::uint64_t bytes = 0);

// Keeps the turn for as long as the streamed answer set on `c` runs and its reader keeps reading
// (see above; given back when the stream ends or is dropped, after its source is gone). Without a
// streamed answer it is given back now.
void holdWhileStreaming(http::Context& c, MediaWork::Turn turn);

}  // namespace processorsFFmpeg
