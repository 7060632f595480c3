#pragma once
// The bound on media work running at once: live transcodes, HLS segments, video thumbnails and
// poster frames, picture thumbnails. Each piece of work holds a turn while it runs; there are
// so many turns for the whole server and fewer for one peer address, so that one client cannot
// take the machine's cores and memory. A request that finds no turn waits a little (a bounded
// number of them at once: waiting holds a request worker), then is turned away with 503 and
// Retry-After; every other request keeps its workers.
//
//   auto turn = processorsFFmpeg::admitMediaWork(c);   // answers 503 itself when refused
//   if (!turn) return;
//   ...start ffmpeg, set the streamed answer...
//   processorsFFmpeg::holdWhileStreaming(c, std::move(*turn));
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/Context.h"

namespace processorsFFmpeg {

struct MediaWorkLimits {
    std::size_t total = 0;    // turns of the whole server
    std::size_t perPeer = 0;  // turns of one peer address; the machine itself has only the total
    std::size_t waiting = 0;  // requests that may wait for a turn at once; more are refused at once
    std::chrono::milliseconds patience{0};  // how long one request waits

    // total from the core count (at least 2), a quarter of it per peer (at least 1), half of it
    // waiting, 3 s of patience.
    static MediaWorkLimits fromCores(unsigned cores);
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
        Turn(MediaWork* owner, std::string peer) : owner_(owner), peer_(std::move(peer)) {}
        MediaWork* owner_ = nullptr;
        std::string peer_;
    };

    explicit MediaWork(MediaWorkLimits limits) : limits_(limits) {}
    MediaWork(const MediaWork&) = delete;
    MediaWork& operator=(const MediaWork&) = delete;

    // The server's bound, sized by the machine's cores.
    static MediaWork& server();

    // A turn for work asked by `peer` (an IP address as text), waiting up to the patience;
    // nothing when the limits do not make room in time or too many already wait.
    std::optional<Turn> take(const std::string& peer);
    // A turn for the server's own work (the import's poster frames): counted in the total, and
    // waited for as long as it takes.
    Turn takeForServer();

    const MediaWorkLimits& limits() const { return limits_; }
    std::size_t running();
    std::size_t waiting();

private:
    bool fits(const std::string& peer) const;  // with mutex_ held
    Turn grant(const std::string& peer);       // with mutex_ held
    void giveBack(const std::string& peer);

    const MediaWorkLimits limits_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t running_ = 0;
    std::size_t waiting_ = 0;
    std::unordered_map<std::string, std::size_t> perPeer_;
};

// A turn for the request's peer from the server's bound; when there is none, answers 503 with
// Retry-After on `c` and gives nothing.
std::optional<MediaWork::Turn> admitMediaWork(http::Context& c);

// Keeps the turn for as long as the streamed answer set on `c` runs (given back when the stream
// ends or is dropped, after its source is gone). Without a streamed answer it is given back now.
void holdWhileStreaming(http::Context& c, MediaWork::Turn turn);

}  // namespace processorsFFmpeg
