#include "processorsFFmpeg/MediaWork.h"

#include <algorithm>
#include <thread>
#include <tuple>
#include <utility>

#include "core/Log.h"
#include "http/StreamCut.h"
#include "http/WorkerPool.h"
#include "processorsFFmpeg/TranscodeMemory.h"
#include "response/Response.h"

namespace processorsFFmpeg {

namespace {

constexpr const char* kRetryAfterSeconds = "2";

// The source of a streamed answer, ended from whichever side comes first: the server stopping
// the stream takes it out and destroys it at once (its child killed and reaped), the client
// leaving cancels it, and the answer's end destroys it.
class SourceSlot {
public:
    explicit SourceSlot(std::shared_ptr<http::StreamSource> source) : source_(std::move(source)) {}
    std::shared_ptr<http::StreamSource> get() {
        std::lock_guard lock(mutex_);
        return source_;
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        if (source_) source_->cancel();
    }
    void end() {
        std::shared_ptr<http::StreamSource> ended;
        {
            std::lock_guard lock(mutex_);
            ended = std::move(source_);
        }
        if (ended) ended->cancel();  // a read that still holds it returns at once
    }

private:
    std::mutex mutex_;
    std::shared_ptr<http::StreamSource> source_;
};

// The streamed answer with the turn it runs under. The source is destroyed before the turn
// goes back, so a killed ffmpeg is reaped before its turn is free again. A stream stopped by the
// server ends as a failure: its answer must not look complete.
class TurnHeldSource : public http::StreamSource {
public:
    TurnHeldSource(MediaWork& work, MediaWork::Turn turn, std::shared_ptr<http::StreamSource> source)
        : work_(work), slot_(std::make_shared<SourceSlot>(std::move(source))) {
        stream_ = work_.adopt(std::move(turn), [slot = slot_] { slot->end(); });
    }
    ~TurnHeldSource() override {
        slot_->end();
        work_.drop(stream_);
    }

    std::size_t read(char* buf, std::size_t size) override {
        if (!work_.beginRead(*stream_)) throw http::StreamCut("media stream stopped");
        // A stream may be stopped at any time (its turn given to an address holding fewer).
        const auto source = slot_->get();
        if (!source) {
            work_.endRead(*stream_, true);
            throw http::StreamCut("media stream stopped");
        }
        std::size_t n = 0;
        try {
            n = source->read(buf, size);
        } catch (...) {
            work_.endRead(*stream_, true);
            throw;
        }
        // at 0 the source has ended its work (ffmpeg exited and reaped); a stream stopped during the
        // read ends cut, never as a finished answer
        if (!work_.endRead(*stream_, n == 0)) throw http::StreamCut("media stream stopped");
        return n;
    }
    void cancel() override {
        work_.cancel(*stream_);
        slot_->cancel();
    }

private:
    MediaWork& work_;
    std::shared_ptr<SourceSlot> slot_;
    std::shared_ptr<MediaWork::Stream> stream_;
};

}  // namespace

bool isMachineAddress(const std::string& peer) { return peer == "127.0.0.1" || peer == "::1" || peer.empty(); }

MediaWorkLimits MediaWorkLimits::fromCores(unsigned cores, std::uint64_t memory) {
    MediaWorkLimits limits;
    limits.memory = memory;
    limits.total = std::max(2u, cores);
    limits.perPeer = std::max<std::size_t>(1, limits.total / 4);
    limits.waiting = std::max<std::size_t>(1, limits.total / 2);
    limits.machineReserve = 1;
    limits.patience = std::chrono::seconds(3);
    limits.idleYield = std::chrono::seconds(1);
    return limits;
}

MediaWork::Turn::Turn(Turn&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), peer_(std::move(other.peer_)), bytes_(other.bytes_) {}

MediaWork::Turn& MediaWork::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        peer_ = std::move(other.peer_);
        bytes_ = other.bytes_;
    }
    return *this;
}

void MediaWork::Turn::release() {
    if (owner_) std::exchange(owner_, nullptr)->giveBack(peer_, bytes_);
}

MediaWork& MediaWork::server() {
    static MediaWork work(MediaWorkLimits::fromCores(std::thread::hardware_concurrency(),
                                                     ffmpegMemoryBudget(serverMemoryLimit())));
    return work;
}

bool MediaWork::memoryFits(std::uint64_t bytes) const {
    // One transcode larger than the whole bound still runs alone.
    return bytes == 0 || memoryLimit_ == 0 || memoryHeld_ == 0 || memoryHeld_ + bytes <= memoryLimit_;
}

bool MediaWork::fits(const std::string& peer, std::uint64_t bytes) const {
    if (running_ >= limits_.total || !memoryFits(bytes)) return false;
    if (isMachineAddress(peer)) return true;
    const std::size_t kept = machineRunning_ >= limits_.machineReserve ? 0 : limits_.machineReserve - machineRunning_;
    if (running_ + kept >= limits_.total) return false;
    auto it = perPeer_.find(peer);
    return it == perPeer_.end() || it->second < limits_.perPeer;
}

void MediaWork::count(const std::string& peer) {
    ++running_;
    if (isMachineAddress(peer)) ++machineRunning_;
    ++perPeer_[peer];
}

void MediaWork::uncount(const std::string& peer) {
    --running_;
    if (isMachineAddress(peer)) --machineRunning_;
    auto it = perPeer_.find(peer);
    if (--it->second == 0) perPeer_.erase(it);
}

std::size_t MediaWork::turnsOf(const std::string& peer) const {
    auto it = perPeer_.find(peer);
    return it == perPeer_.end() ? 0 : it->second;
}

std::size_t MediaWork::holding(const std::string& peer) const {
    const auto waiting = std::count_if(line_.begin(), line_.end(), [&](const Waiter& w) { return !w.refused && w.peer == peer; });
    const auto parked = std::count_if(streams_.begin(), streams_.end(), [&](const auto& s) {
        return isParked(*s) && !s->cancelled && s->peer == peer;
    });
    return turnsOf(peer) + static_cast<std::size_t>(parked + waiting);
}

std::size_t MediaWork::claim(const std::string& peer) const {
    auto asked = asks_.find(peer);
    return holding(peer) + (asked == asks_.end() ? 0 : asked->second.size());
}

void MediaWork::noteAsk(const std::string& peer, Clock::time_point now) {
    for (auto it = asks_.begin(); it != asks_.end();) {
        auto& times = it->second;
        while (!times.empty() && times.front() + kAskMemory < now) times.pop_front();
        it = times.empty() ? asks_.erase(it) : std::next(it);
    }
    asks_[peer].push_back(now);
}

bool MediaWork::before(const Waiter& a, const Waiter& b) const {
    const bool ma = isMachineAddress(a.peer), mb = isMachineAddress(b.peer);
    if (ma != mb) return ma;
    if (!ma) {
        const std::size_t ca = claim(a.peer), cb = claim(b.peer);
        if (ca != cb) return ca < cb;
    }
    return a.ticket < b.ticket;
}

bool MediaWork::firstInLine(const Waiter& me) const {
    for (const auto& w : line_) {
        if (&w == &me || w.refused) continue;
        // A waiter at its address's share cannot take a turn now: it holds nobody back.
        const bool couldTake = isMachineAddress(w.peer) || turnsOf(w.peer) < limits_.perPeer;
        if (couldTake && before(w, me)) return false;
    }
    return true;
}

bool MediaWork::enterWaitingRoom(const Waiter& me) {
    std::size_t waiting = 0;
    Waiter* last = nullptr;
    for (auto& w : line_) {
        if (&w == &me || w.refused) continue;
        ++waiting;
        if (!last || before(*last, w)) last = &w;
    }
    if (waiting < limits_.waiting) return true;
    // `me` asked last: it is served before another only for holding less (or being the machine).
    if (!last || !before(me, *last)) return false;
    last->refused = true;
    freed_.notify_all();
    return true;
}

void MediaWork::markGone(Stream& s) {
    if (s.gone) return;
    s.gone = true;
    memoryHeld_ -= s.bytes;
}

std::size_t MediaWork::parkedShare(const std::string& peer) const {
    return isMachineAddress(peer) ? limits_.total : limits_.perPeer;
}

MediaWork::Clock::time_point MediaWork::stallsAt(const Stream& s, Clock::time_point now) const {
    // A stream being read may stall at any moment: look again within a fraction of the time.
    return s.reading ? now + limits_.idleYield / 4 : s.lastTaken + limits_.idleYield;
}

std::size_t MediaWork::countParked(const std::string* peer, const Stream* self) const {
    return static_cast<std::size_t>(std::count_if(streams_.begin(), streams_.end(), [&](const auto& s) {
        return s.get() != self && isParked(*s) && (!peer || s->peer == *peer);
    }));
}

std::shared_ptr<MediaWork::Stream> MediaWork::stopToPark(const std::string& peer, const Stream* self, bool& needed) const {
    const bool peerFull = countParked(&peer, self) >= parkedShare(peer);
    needed = peerFull || countParked(nullptr, self) >= limits_.total;
    if (!needed) return nullptr;
    // From the peer itself when its share is full, else from the peer with the most parked
    // streams; of those, the one whose reader has been away longest.
    std::unordered_map<std::string, std::size_t> parkedOf;
    for (const auto& s : streams_)
        if (s.get() != self && isParked(*s)) ++parkedOf[s->peer];
    std::shared_ptr<Stream> chosen;
    for (const auto& s : streams_) {
        if (!isStoppable(*s) || s.get() == self || (peerFull && s->peer != peer)) continue;
        if (chosen) {
            const std::size_t mine = parkedOf[s->peer], theirs = parkedOf[chosen->peer];
            if (mine < theirs || (mine == theirs && s->lastTaken >= chosen->lastTaken)) continue;
        }
        chosen = s;
    }
    return chosen;
}

MediaWork::Step MediaWork::makeRoom(const std::string& peer, const Stream* self, Clock::time_point now,
                                    Clock::time_point& wakeAt) {
    Step step;
    if (limits_.idleYield.count() <= 0) return step;
    std::vector<std::shared_ptr<Stream>> stalled;
    for (const auto& s : streams_) {
        if (!s->holding || s->cancelled) continue;
        const auto stalledAt = stallsAt(*s, now);
        if (stalledAt <= now)
            stalled.push_back(s);
        else
            wakeAt = std::min(wakeAt, stalledAt);
    }
    std::sort(stalled.begin(), stalled.end(), [](const auto& a, const auto& b) { return a->lastTaken < b->lastTaken; });
    // The stream stalled longest that parks within the bound; else a stop that makes the bound
    // take one more.
    for (const auto& s : stalled) {
        uncount(s->peer);
        const bool room = fits(peer, 0);  // its turn may not make room for this peer (another peer's share)
        count(s->peer);
        if (!room) continue;
        bool needed = false;
        auto toStop = stopToPark(s->peer, self, needed);
        if (!needed) {
            uncount(s->peer);
            s->holding = false;
            step.parked = true;
            return step;
        }
        if (!step.toStop) step.toStop = std::move(toStop);
    }
    return step;
}

void MediaWork::stopParked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Stream>& s, const char* why) {
    s->cancelled = true;  // still counted as parked until its process is gone
    s->stopped = true;
    lock.unlock();
    core::Log(core::LogLevel::Info, "media stream of " + s->peer + " stopped: " + why);
    if (s->stop) s->stop();
    lock.lock();
    markGone(*s);
    freed_.notify_all();
}

std::shared_ptr<MediaWork::Stream> MediaWork::stopForMemory(const Stream* self) const {
    // Parked streams first, then streams whose reader stalled (their turn would go to the next
    // request anyway); of those, the address holding most, and its stream away longest.
    const auto now = Clock::now();
    auto stalled = [&](const Stream& s) {
        return s.holding && !s.cancelled && limits_.idleYield.count() > 0 && stallsAt(s, now) <= now;
    };
    std::shared_ptr<Stream> chosen;
    auto rank = [&](const Stream& s) { return std::make_tuple(isStoppable(s), claim(s.peer)); };
    for (const auto& s : streams_) {
        if (s.get() == self || s->gone || !(isStoppable(*s) || stalled(*s))) continue;
        if (chosen) {
            const auto mine = rank(*s), theirs = rank(*chosen);
            if (mine < theirs || (mine == theirs && s->lastTaken >= chosen->lastTaken)) continue;
        }
        chosen = s;
    }
    return chosen;
}

std::shared_ptr<MediaWork::Stream> MediaWork::stopForFewer(const std::string& peer) const {
    if (isMachineAddress(peer)) return nullptr;  // the machine has its own reserve
    const std::size_t mine = holding(peer);         // the asking request included
    std::shared_ptr<Stream> chosen;
    std::size_t most = 0;
    // Streams are kept in the order they began: the last one seen of a peer is its newest.
    for (const auto& s : streams_) {
        if (!s->holding || s->cancelled || isMachineAddress(s->peer)) continue;
        const std::size_t held = holding(s->peer);
        // Only from an address that would still hold at least as many after it.
        if (held <= mine || held < most) continue;
        most = held;
        chosen = s;
    }
    return chosen;
}

bool MediaWork::waitForRoom(std::unique_lock<std::mutex>& lock, const std::string& peer, std::uint64_t bytes,
                            Clock::time_point deadline, Stream* self, Waiter* me) {
    std::optional<http::BlockingWait> declared;  // a request worker that waits lets the pool serve others
    for (;;) {
        if ((self && self->cancelled) || (me && me->refused)) return false;
        // Only the request served next makes room; the others wait for it.
        const bool first = !me || firstInLine(*me);
        if (first && fits(peer, bytes)) return true;
        const auto now = Clock::now();
        auto wakeAt = deadline;
        if (first && !memoryFits(bytes)) {
            if (auto toStop = stopForMemory(self)) {
                if (toStop->holding) {  // a stalled stream: its turn goes back as it stops
                    uncount(toStop->peer);
                    toStop->holding = false;
                }
                stopParked(lock, toStop, "ffmpeg memory at its bound");
                continue;
            }
            if (limits_.idleYield.count() > 0) wakeAt = std::min(wakeAt, now + limits_.idleYield / 4);
        } else if (first) {
            const Step step = makeRoom(peer, self, now, wakeAt);
            if (step.parked) {
                freed_.notify_all();  // the parked stream's peer may fit again for other waiters too
                continue;
            }
            if (step.toStop) {
                stopParked(lock, step.toStop, "parked streams at their bound");
                continue;
            }
            // No turn came in half its patience: a request of an address holding fewer takes
            // the turn of the address holding most.
            if (me && deadline != Clock::time_point::max()) {
                const auto preemptAt = deadline - limits_.patience / 2;
                if (now < preemptAt) {
                    wakeAt = std::min(wakeAt, preemptAt);
                } else if (auto toStop = stopForFewer(peer)) {
                    uncount(toStop->peer);
                    toStop->holding = false;
                    stopParked(lock, toStop, "its turn went to an address holding fewer");
                    continue;
                }
            }
        }
        if (now >= deadline) return false;
        if (!declared) declared.emplace();
        if (wakeAt == Clock::time_point::max())
            freed_.wait(lock);
        else
            freed_.wait_until(lock, wakeAt);
    }
}

std::optional<MediaWork::Turn> MediaWork::take(const std::string& peer, std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    noteAsk(peer, Clock::now());
    auto me = line_.insert(line_.end(), Waiter{peer, nextTicket_++});
    bool room = fits(peer, bytes) && firstInLine(*me);
    if (!room && enterWaitingRoom(*me))
        room = waitForRoom(lock, peer, bytes, Clock::now() + limits_.patience, nullptr, &*me);
    line_.erase(me);
    freed_.notify_all();  // another waiter may be served next now
    if (!room) return std::nullopt;
    count(peer);
    memoryHeld_ += bytes;
    return Turn(this, peer, bytes);
}

MediaWork::Turn MediaWork::takeForServer() {
    std::unique_lock lock(mutex_);
    (void)waitForRoom(lock, "", 0, Clock::time_point::max(), nullptr, nullptr);  // without an end, it ends with room
    count("");
    return Turn(this, "", 0);
}

std::shared_ptr<MediaWork::Stream> MediaWork::adopt(Turn turn, std::function<void()> stop) {
    auto s = std::make_shared<Stream>();
    s->peer = turn.peer_;
    s->bytes = turn.bytes_;  // counted until its process is gone
    s->stop = std::move(stop);
    s->lastTaken = Clock::now();
    std::lock_guard lock(mutex_);
    turn.owner_ = nullptr;  // its count passes to the stream
    streams_.push_back(s);
    return s;
}

bool MediaWork::beginRead(Stream& s) {
    std::unique_lock lock(mutex_);
    if (s.cancelled) return false;
    if (!s.holding) {
        s.returning = true;
        const bool room = waitForRoom(lock, s.peer, 0, Clock::time_point::max(), &s, nullptr);
        s.returning = false;
        if (!room) return false;
        count(s.peer);
        s.holding = true;
    }
    s.reading = true;
    return true;
}

bool MediaWork::endRead(Stream& s, bool ended) {
    {
        std::lock_guard lock(mutex_);
        s.reading = false;
        s.lastTaken = Clock::now();
        if (s.stopped) return false;
        if (!ended) return true;
        if (s.holding) uncount(s.peer);
        s.holding = false;
        s.cancelled = true;  // done: takes no turn again
        markGone(s);
    }
    freed_.notify_all();
    return true;
}

void MediaWork::cancel(Stream& s) {
    {
        std::lock_guard lock(mutex_);
        s.cancelled = true;
    }
    freed_.notify_all();
}

void MediaWork::drop(const std::shared_ptr<Stream>& s) {
    {
        std::lock_guard lock(mutex_);
        if (s->holding) uncount(s->peer);
        s->holding = false;
        s->cancelled = true;
        markGone(*s);
        streams_.remove(s);
    }
    freed_.notify_all();
}

std::size_t MediaWork::running() {
    std::lock_guard lock(mutex_);
    return running_;
}

std::size_t MediaWork::waiting() {
    std::lock_guard lock(mutex_);
    return line_.size();
}

void MediaWork::setMemoryLimit(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        memoryLimit_ = bytes;
    }
    freed_.notify_all();
}

std::uint64_t MediaWork::memoryHeld() {
    std::lock_guard lock(mutex_);
    return memoryHeld_;
}

std::size_t MediaWork::stalled() {
    std::lock_guard lock(mutex_);
    if (limits_.idleYield.count() <= 0) return 0;
    const auto now = Clock::now();
    return static_cast<std::size_t>(std::count_if(streams_.begin(), streams_.end(), [&](const auto& s) {
        return s->holding && !s->cancelled && stallsAt(*s, now) <= now;
    }));
}

std::size_t MediaWork::parked() {
    std::lock_guard lock(mutex_);
    return countParked(nullptr, nullptr);
}

void MediaWork::giveBack(const std::string& peer, std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        uncount(peer);
        memoryHeld_ -= bytes;
    }
    freed_.notify_all();
}

const utils::Error& mediaBusy() {
    static const utils::Error busy = utils::Error::plain("媒体处理繁忙，请稍后再试");
    return busy;
}

void answerMediaBusy(http::Context& c) {
    c.res.setHeader("Retry-After", kRetryAfterSeconds);
    response::JSON(503, {{"error", mediaBusy().text()}}, c);
}

std::optional<MediaWork::Turn> admitMediaWork(http::Context& c, std::uint64_t bytes) {
    auto turn = MediaWork::server().take(c.req.peerAddress, bytes);
    if (!turn) answerMediaBusy(c);
    return turn;
}

void holdWhileStreaming(http::Context& c, MediaWork::Turn turn) {
    if (c.res.stream) c.res.stream = std::make_shared<TurnHeldSource>(MediaWork::server(), std::move(turn), c.res.stream);
}

}  // namespace processorsFFmpeg
