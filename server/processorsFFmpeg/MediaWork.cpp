#include "processorsFFmpeg/MediaWork.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include "response/Response.h"

namespace processorsFFmpeg {

namespace {

// The administrator on this machine, or a reverse proxy in front of the server: one address
// that stands for many people, so it is bound by the total only.
bool isMachineItself(const std::string& peer) { return peer == "127.0.0.1" || peer == "::1" || peer.empty(); }

constexpr const char* kRetryAfterSeconds = "2";

// The streamed answer with the turn it runs under. The source is destroyed before the turn
// (members go in reverse order), so a killed ffmpeg is reaped before its turn is free again.
class TurnHeldSource : public http::StreamSource {
public:
    TurnHeldSource(MediaWork::Turn turn, std::shared_ptr<http::StreamSource> source)
        : turn_(std::move(turn)), source_(std::move(source)) {}

    std::size_t read(char* buf, std::size_t size) override {
        const std::size_t n = source_->read(buf, size);
        if (n == 0) turn_.release();  // the source has ended its work (ffmpeg exited and reaped)
        return n;
    }
    void cancel() override { source_->cancel(); }

private:
    MediaWork::Turn turn_;
    std::shared_ptr<http::StreamSource> source_;
};

}  // namespace

MediaWorkLimits MediaWorkLimits::fromCores(unsigned cores) {
    MediaWorkLimits limits;
    limits.total = std::max(2u, cores);
    limits.perPeer = std::max<std::size_t>(1, limits.total / 4);
    limits.waiting = std::max<std::size_t>(1, limits.total / 2);
    limits.patience = std::chrono::seconds(3);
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
    auto it = perPeer_.find(peer);
    return it == perPeer_.end() || it->second < limits_.perPeer;
}

MediaWork::Turn MediaWork::grant(const std::string& peer) {
    ++running_;
    ++perPeer_[peer];
    return Turn(this, peer);
}

std::optional<MediaWork::Turn> MediaWork::take(const std::string& peer) {
    std::unique_lock lock(mutex_);
    if (!fits(peer)) {
        if (waiting_ >= limits_.waiting) return std::nullopt;
        ++waiting_;
        const bool room = freed_.wait_for(lock, limits_.patience, [&] { return fits(peer); });
        --waiting_;
        if (!room) return std::nullopt;
    }
    return grant(peer);
}

MediaWork::Turn MediaWork::takeForServer() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return running_ < limits_.total; });
    return grant("");
}

std::size_t MediaWork::running() {
    std::lock_guard lock(mutex_);
    return running_;
}

std::size_t MediaWork::waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void MediaWork::giveBack(const std::string& peer) {
    {
        std::lock_guard lock(mutex_);
        --running_;
        auto it = perPeer_.find(peer);
        if (--it->second == 0) perPeer_.erase(it);
    }
    freed_.notify_all();
}

std::optional<MediaWork::Turn> admitMediaWork(http::Context& c) {
    auto turn = MediaWork::server().take(c.req.peerAddress);
    if (!turn) {
        c.res.setHeader("Retry-After", kRetryAfterSeconds);
        response::JSON(503, {{"error", "媒体处理繁忙，请稍后再试"}}, c);
    }
    return turn;
}

void holdWhileStreaming(http::Context& c, MediaWork::Turn turn) {
    if (c.res.stream) c.res.stream = std::make_shared<TurnHeldSource>(std::move(turn), c.res.stream);
}

}  // namespace processorsFFmpeg
