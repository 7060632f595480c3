// The bound on media work running at once: the turns themselves, and the transcode and HLS
// segment routes under it, with peers on distinct loopback addresses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "http/WorkerPool.h"
#include "media/Clips.h"
#include "media/MediaApi.h"
#include "processorsFFmpeg/MediaWork.h"
#include "support/Eventually.h"
#include "support/FunctionJob.h"

namespace {

using testsupport::eventually;
using testsupport::FunctionJob;
using namespace std::chrono_literals;
using processorsFFmpeg::MediaWork;
using processorsFFmpeg::MediaWorkLimits;

MediaWorkLimits limits(std::size_t total, std::size_t perPeer, std::size_t waiting, std::chrono::milliseconds patience) {
    MediaWorkLimits l;
    l.total = total;
    l.perPeer = perPeer;
    l.waiting = waiting;
    l.patience = patience;
    return l;
}

TEST(MediaWorkTurns, PeerAndTotalLimits) {
    MediaWork work(limits(3, 2, 1, 1ms));
    auto a1 = work.take("10.0.0.1"), a2 = work.take("10.0.0.1");
    ASSERT_TRUE(a1 && a2);
    EXPECT_FALSE(work.take("10.0.0.1")) << "over the peer's share";
    auto b1 = work.take("10.0.0.2");
    ASSERT_TRUE(b1);
    for (const char* peer : {"10.0.0.2", "10.0.0.3", "127.0.0.1"}) EXPECT_FALSE(work.take(peer)) << peer;
    EXPECT_EQ(work.running(), 3u);
    a1->release();
    EXPECT_TRUE(work.take("10.0.0.3"));  // taken and given back at once
    // The machine itself is bound by the total only.
    b1.reset();
    a2.reset();
    auto m1 = work.take("127.0.0.1"), m2 = work.take("127.0.0.1"), m3 = work.take("::1");
    EXPECT_TRUE(m1 && m2 && m3);
    EXPECT_EQ(work.running(), 3u);
}

TEST(MediaWorkTurns, AWaiterGetsTheFreedTurnAndTheWaitingRoomIsBounded) {
    MediaWork work(limits(1, 1, 1, 600s));
    auto held = work.take("10.0.0.1");
    ASSERT_TRUE(held);
    auto waiter = std::async(std::launch::async, [&] { return work.take("10.0.0.2").has_value(); });
    ASSERT_TRUE(eventually([&] { return work.waiting() == 1; }));
    EXPECT_FALSE(work.take("10.0.0.3")) << "the waiting room is full: refused at once";
    held->release();
    EXPECT_TRUE(waiter.get());
    EXPECT_EQ(work.running(), 0u);  // the waiter's turn went back when it was dropped
}

TEST(MediaWorkTurns, ARequestWaitingForATurnLeavesItsWorkerToOtherRequests) {
    MediaWork work(limits(1, 1, 1, 600s));
    auto held = work.take("10.0.0.1");
    ASSERT_TRUE(held);
    std::promise<bool> waited;
    std::promise<void> other;
    FunctionJob waiter([&] { waited.set_value(work.take("10.0.0.2").has_value()); });
    FunctionJob next([&] { other.set_value(); });
    http::WorkerPool pool(1);
    pool.submit(waiter);
    ASSERT_TRUE(eventually([&] { return work.waiting() == 1; }));
    pool.submit(next);
    EXPECT_EQ(other.get_future().wait_for(10s), std::future_status::ready) << "the other job ran while one waited";
    held->release();
    EXPECT_TRUE(waited.get_future().get());
}

TEST(MediaWorkTurns, LanPeersLeaveTheMachineItsTurn) {
    MediaWorkLimits l = limits(3, 3, 1, 1ms);
    l.machineReserve = 1;
    MediaWork work(l);
    auto a = work.take("10.0.0.1"), b = work.take("10.0.0.2");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(work.take("10.0.0.3")) << "the last turn is the machine's";
    auto m = work.take("127.0.0.1");
    EXPECT_TRUE(m);
    // Once the machine uses its turn, nothing more is kept for it.
    a.reset();
    EXPECT_TRUE(work.take("10.0.0.3"));
}

// A stream under a turn as the stream pump drives it: a read begins and ends.
struct ReadOnce {
    MediaWork& work;
    MediaWork::Stream& stream;
    bool operator()() const {
        if (!work.beginRead(stream)) return false;
        work.endRead(stream, false);
        return true;
    }
};

TEST(MediaWorkTurns, AStalledStreamGivesItsTurnToAWaiterAndTakesOneAgainLater) {
    MediaWorkLimits l = limits(1, 1, 2, 600s);
    l.idleYield = 20ms;
    {
        // While its source is being read the stream keeps its turn, however long the read takes.
        MediaWorkLimits impatient = l;
        impatient.patience = 200ms;
        MediaWork work(impatient);
        auto stream = work.adopt(*work.take("10.0.0.1"), [] {});
        ASSERT_TRUE(work.beginRead(*stream));
        EXPECT_FALSE(work.take("10.0.0.2"));
        EXPECT_EQ(work.parked(), 0u);
        work.drop(stream);
    }
    MediaWork work(l);
    auto stream = work.adopt(*work.take("10.0.0.1"), [] {});
    ASSERT_TRUE(work.beginRead(*stream));
    work.endRead(*stream, false);  // the reader took its bytes; from now on it takes nothing
    auto waiter = work.take("10.0.0.2");
    EXPECT_TRUE(waiter) << "the waiter got the stalled stream's turn";
    EXPECT_EQ(work.parked(), 1u);

    // The reader comes back: its stream waits for a turn, then holds one again.
    auto resumed = std::async(std::launch::async, ReadOnce{work, *stream});
    ASSERT_EQ(resumed.wait_for(50ms), std::future_status::timeout) << "no turn is free yet";
    waiter.reset();
    EXPECT_TRUE(resumed.get());
    EXPECT_EQ(work.parked(), 0u);
    EXPECT_EQ(work.running(), 1u);
    work.drop(stream);
    EXPECT_EQ(work.running(), 0u);
}

TEST(MediaWorkTurns, ParkedStreamsStayFewTheOneAwayLongestStops) {
    MediaWorkLimits l = limits(1, 1, 1, 600s);
    l.idleYield = 1ms;
    MediaWork work(l);
    bool stopped[3] = {false, false, false};
    std::vector<std::shared_ptr<MediaWork::Stream>> streams;
    for (int i = 0; i < 3; ++i) {
        // each take parks the stream before it
        auto turn = work.take("10.0.0." + std::to_string(i + 1));
        ASSERT_TRUE(turn) << i;
        streams.push_back(work.adopt(std::move(*turn), [&stopped, i] { stopped[i] = true; }));
    }
    EXPECT_EQ(work.parked(), 1u) << "as many parked streams as turns";
    EXPECT_TRUE(stopped[0]);
    EXPECT_FALSE(stopped[1] || stopped[2]);
    EXPECT_FALSE(work.beginRead(*streams[0])) << "a stopped stream takes no turn again";
    for (auto& s : streams) work.drop(s);
    EXPECT_EQ(work.running(), 0u);
    EXPECT_EQ(work.parked(), 0u);
}

// A request from a chosen loopback address: what the answer's head says.
struct Head {
    int status = 0;
    std::string retryAfter;
};

class PeerConnection {
public:
    PeerConnection(const char* from, unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            throw std::runtime_error("cannot connect from " + std::string(from));
    }
    ~PeerConnection() { ::close(fd_); }
    // Ends the connection; a read blocked on it returns.
    void hangUp() { ::shutdown(fd_, SHUT_RDWR); }

    void send(const std::string& target) {
        const std::string req = "GET " + target + " HTTP/1.1\r\nHost: test\r\n\r\n";
        if (::write(fd_, req.data(), req.size()) != static_cast<ssize_t>(req.size())) throw std::runtime_error("write");
    }
    Head readHead() {
        std::string got;
        char buf[4096];
        while (got.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("connection closed before the head");
            got.append(buf, static_cast<std::size_t>(n));
        }
        Head head;
        head.status = std::stoi(got.substr(9, 3));
        if (auto at = got.find("\r\nRetry-After: "); at != std::string::npos)
            head.retryAfter = got.substr(at + 15, got.find("\r\n", at + 15) - at - 15);
        return head;
    }

private:
    int fd_;
};

class MediaWorkRoutes : public mediatest::MediaApiTest {};

TEST_P(MediaWorkRoutes, OnePeerRunsItsShareTheRestIsTurnedAway) {
    // An ffmpeg that starts its output and then stays: each one is a "sleep" child while it runs.
    localTool("ffmpeg", "[ \"$1\" = -version ] && exit 0\nprintf 'ftyp'\nexec sleep 60");
    const std::string ep = addEpisode(addResource({}), mediatest::Clips::get().mpeg4Mkv().string(), 1);
    const MediaWorkLimits& l = MediaWork::server().limits();
    for (const std::string& target : {"/api/video/mp4/" + ep + "/v.mp4", "/api/hls_video/" + ep + "/0.000/2.000"}) {
        // More requests at once than the peer's share, the waiting room and one more.
        const std::size_t asked = l.perPeer + l.waiting + 1;
        std::vector<std::unique_ptr<PeerConnection>> conns;
        for (std::size_t i = 0; i < asked; ++i) {
            conns.push_back(std::make_unique<PeerConnection>("127.0.0.2", server().port()));
            conns.back()->send(target);
        }
        std::size_t ok = 0, busy = 0;
        for (auto& c : conns) {
            const Head head = c->readHead();
            if (head.status == 200) ++ok;
            if (head.status == 503 && head.retryAfter == "2") ++busy;
        }
        EXPECT_EQ(ok, l.perPeer) << target;
        EXPECT_EQ(busy, asked - l.perPeer) << target;
        EXPECT_TRUE(eventually([&] { return mediatest::childrenNamed("sleep") == static_cast<int>(l.perPeer); }))
            << target << ": " << mediatest::childrenNamed("sleep");

        // Another peer has a share of its own.
        PeerConnection other("127.0.0.3", server().port());
        other.send(target);
        EXPECT_EQ(other.readHead().status, 200) << target;

        conns.clear();
        EXPECT_TRUE(eventually([&] { return MediaWork::server().running() == 1; })) << target;
    }
    EXPECT_TRUE(eventually([&] { return MediaWork::server().running() == 0; }));
    EXPECT_TRUE(eventually([] { return mediatest::childrenNamed("sleep") == 0; }));
    std::filesystem::remove_all(server().dir() / "ffmpeg");
}

TEST_P(MediaWorkRoutes, UnreadTranscodesLeaveTurnsToAnotherPeerAndTheMachine) {
    // An ffmpeg whose output never ends: a reader that takes nothing soon has it blocked.
    localTool("ffmpeg", "[ \"$1\" = -version ] && exit 0\nexec cat /dev/zero");
    const std::string target = "/api/video/mp4/" + addEpisode(addResource({}), mediatest::Clips::get().mpeg4Mkv().string(), 1) + "/v.mp4";
    const MediaWorkLimits& l = MediaWork::server().limits();
    // Peers that each open their share of transcodes and read none, as many as there are turns.
    std::vector<std::unique_ptr<PeerConnection>> unread;
    for (std::size_t peer = 0; peer * l.perPeer < l.total; ++peer) {
        for (std::size_t i = 0; i < l.perPeer; ++i) {
            unread.push_back(std::make_unique<PeerConnection>(("127.0.0." + std::to_string(2 + peer)).c_str(), server().port()));
            unread.back()->send(target);
            (void)unread.back()->readHead();  // whatever it is: the point is what comes after
        }
    }
    for (const char* from : {"127.0.0.100", "127.0.0.1"}) {
        PeerConnection player(from, server().port());
        player.send(target);
        EXPECT_EQ(player.readHead().status, 200) << from << " started a transcode within the patience";
    }
    unread.clear();
    EXPECT_TRUE(eventually([&] { return MediaWork::server().running() == 0 && MediaWork::server().parked() == 0; }));
    EXPECT_TRUE(eventually([] { return mediatest::childrenNamed("cat") == 0; }));
    std::filesystem::remove_all(server().dir() / "ffmpeg");
}

TEST_P(MediaWorkRoutes, PlaylistScansOfOnePeerRunWithinItsShare) {
    // A key-frame scan that stays until it is stopped.
    localTool("ffprobe", "[ \"$1\" = -version ] && exit 0\nexec sleep 60");
    const MediaWorkLimits& l = MediaWork::server().limits();
    const std::size_t asked = 16;
    std::vector<std::unique_ptr<PeerConnection>> conns;
    std::vector<std::future<int>> statuses;
    for (std::size_t i = 0; i < asked; ++i) {
        const auto video = server().dir() / ("scan" + std::to_string(i) + ".mkv");
        std::filesystem::copy_file(mediatest::Clips::get().mpeg4Mkv(), video);
        conns.push_back(std::make_unique<PeerConnection>("127.0.0.2", server().port()));
        conns.back()->send("/api/video/m3u8/" + addEpisode(addResource({}), video.string(), 1) + "/v.m3u8");
        statuses.push_back(std::async(std::launch::async, [c = conns.back().get()] {
            try {
                return c->readHead().status;
            } catch (const std::exception&) {
                return 0;  // hung up by the test
            }
        }));
    }
    // All but the peer's share are turned away (at once, or after waiting for a turn).
    const auto answered = [&] {
        std::size_t n = 0;
        for (auto& s : statuses) n += s.wait_for(0s) == std::future_status::ready;
        return n;
    };
    EXPECT_TRUE(eventually([&] { return answered() == asked - l.perPeer; }, 30s)) << answered();
    for (auto& s : statuses)
        if (s.wait_for(0s) == std::future_status::ready) { EXPECT_EQ(s.get(), 503); }
    EXPECT_EQ(mediatest::childrenNamed("sleep"), static_cast<int>(l.perPeer));
    for (auto& c : conns) c->hangUp();
    EXPECT_TRUE(eventually([] { return MediaWork::server().running() == 0; }));
    EXPECT_TRUE(eventually([] { return mediatest::childrenNamed("sleep") == 0; }));
    std::filesystem::remove_all(server().dir() / "ffmpeg");
}

TROVIX_DB_ENGINES(MediaWorkRoutes);

}  // namespace
