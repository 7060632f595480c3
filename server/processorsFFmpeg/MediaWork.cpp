#include "processorsFFmpeg/MediaWork.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/Log.h"
#include "http/StreamCut.h"
#include "http/WorkerPool.h"
#include "response/Response.h"

namespace processorsFFmpeg {

namespace {

// The administrator on this machine, or a reverse proxy in front of the server: one address
// that stands for many people, so it is bound by the total only.
bool isMachineItself(const std::string& peer) { return peer == "127.0.0.1" || peer == "::1" || peer.empty(); }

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
        // Only a parked stream is ever stopped, never one being read: the source is still here.
        const auto source = slot_->get();
        std::size_t n = 0;
        try {
            n = source->read(buf, size);
        } catch (...) {
            work_.endRead(*stream_, true);
            throw;
        }
        work_.endRead(*stream_, n == 0);  // at 0 the source has ended its work (ffmpeg exited and reaped)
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

MediaWorkLimits MediaWorkLimits::fromCores(unsigned cores) {
    MediaWorkLimits limits;
    limits.total = std::max(2u, cores);
    limits.perPeer = std::max<std::size_t>(1, limits.total / 4);
    limits.waiting = std::max<std::size_t>(1, limits.total / 2);
    limits.machineReserve = 1;
    limits.patience = std::chrono::seconds(3);
    limits.idleYield = std::chrono::seconds(1);
    return limits;
}

MediaWork::Turn::Turn(Turn&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), peer_(std::move(other.peer_)) {}

MediaWork::Turn& MediaWork::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        peer_ = std::move(other.peer_);
    }
    return *this;
}

void MediaWork::Turn::release() {
    if (owner_) std::exchange(owner_, nullptr)->giveBack(peer_);
}

MediaWork& MediaWork::server() {
    static MediaWork work(MediaWorkLimits::fromCores(std::thread::hardware_concurrency()));
    return work;
}

bool MediaWork::fits(const std::string& peer) const {
    if (running_ >= limits_.total) return false;
    if (isMachineItself(peer)) return true;
    const std::size_t kept = machineRunning_ >= limits_.machineReserve ? 0 : limits_.machineReserve - machineRunning_;
    if (running_ + kept >= limits_.total) return false;
    auto it = perPeer_.find(peer);
    return it == perPeer_.end() || it->second < limits_.perPeer;
}

void MediaWork::count(const std::string& peer) {
    ++running_;
    if (isMachineItself(peer)) ++machineRunning_;
    ++perPeer_[peer];
}

void MediaWork::uncount(const std::string& peer) {
    --running_;
    if (isMachineItself(peer)) --machineRunning_;
    auto it = perPeer_.find(peer);
    if (--it->second == 0) perPeer_.erase(it);
}

std::size_t MediaWork::parkedShare(const std::string& peer) const {
    return isMachineItself(peer) ? limits_.total : limits_.perPeer;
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
        const bool room = fits(peer);  // its turn may not make room for this peer (another peer's share)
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

void MediaWork::stopParked(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Stream>& s) {
    s->cancelled = true;  // still counted as parked until its process is gone
    lock.unlock();
    core::Log(core::LogLevel::Info, "media stream of " + s->peer + " stopped: parked streams at their bound");
    if (s->stop) s->stop();
    lock.lock();
    s->gone = true;
    freed_.notify_all();
}

bool MediaWork::waitForRoom(std::unique_lock<std::mutex>& lock, const std::string& peer, Clock::time_point deadline,
                            Stream* self) {
    std::optional<http::BlockingWait> declared;  // a request worker that waits lets the pool serve others
    for (;;) {
        if (self && self->cancelled) return false;
        if (fits(peer)) return true;
        const auto now = Clock::now();
        auto wakeAt = deadline;
        const Step step = makeRoom(peer, self, now, wakeAt);
        if (step.parked) {
            freed_.notify_all();  // the parked stream's peer may fit again for other waiters too
            continue;
        }
        if (step.toStop) {
            stopParked(lock, step.toStop);
            continue;
        }
        if (now >= deadline) return false;
        if (!declared) declared.emplace();
        if (wakeAt == Clock::time_point::max())
            freed_.wait(lock);
        else
            freed_.wait_until(lock, wakeAt);
    }
}

std::optional<MediaWork::Turn> MediaWork::take(const std::string& peer) {
    std::unique_lock lock(mutex_);
    if (!fits(peer)) {
        if (waiting_ >= limits_.waiting) return std::nullopt;
        ++waiting_;
        const bool room = waitForRoom(lock, peer, Clock::now() + limits_.patience, nullptr);
        --waiting_;
        if (!room) return std::nullopt;
    }
    count(peer);
    return Turn(this, peer);
}

MediaWork::Turn MediaWork::takeForServer() {
    std::unique_lock lock(mutex_);
    (void)waitForRoom(lock, "", Clock::time_point::max(), nullptr);  // without an end, it ends with room
    count("");
    return Turn(this, "");
}

std::shared_ptr<MediaWork::Stream> MediaWork::adopt(Turn turn, std::function<void()> stop) {
    auto s = std::make_shared<Stream>();
    s->peer = turn.peer_;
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
        const bool room = waitForRoom(lock, s.peer, Clock::time_point::max(), &s);
        s.returning = false;
        if (!room) return false;
        count(s.peer);
        s.holding = true;
    }
    s.reading = true;
    return true;
}

void MediaWork::endRead(Stream& s, bool ended) {
    {
        std::lock_guard lock(mutex_);
        s.reading = false;
        s.lastTaken = Clock::now();
        if (!ended) return;
        if (s.holding) uncount(s.peer);
        s.holding = false;
        s.cancelled = true;  // done: takes no turn again
        s.gone = true;
    }
    freed_.notify_all();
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
        s->gone = true;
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
    return waiting_;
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

void MediaWork::giveBack(const std::string& peer) {
    {
        std::lock_guard lock(mutex_);
        uncount(peer);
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

std::optional<MediaWork::Turn> admitMediaWork(http::Context& c) {
    auto turn = MediaWork::server().take(c.req.peerAddress);
    if (!turn) answerMediaBusy(c);
    return turn;
}

void holdWhileStreaming(http::Context& c, MediaWork::Turn turn) {
    if (c.res.stream) c.res.stream = std::make_shared<TurnHeldSource>(MediaWork::server(), std::move(turn), c.res.stream);
}

}  // namespace processorsFFmpeg
