// The bound on media work running at once: the turns themselves, and the transcode and HLS
// segment routes under it, with peers on distinct loopback addresses.
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "http/WorkerPool.h"
#include "media/Clips.h"
#include "media/MediaApi.h"
#include "media/MediaWorkLimitsOf.h"
#include "media/PeerConnection.h"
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
    return mediatest::mediaWorkLimits(total, perPeer, waiting, patience);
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

// A parked stream keeps its process: running and parked streams together stay within twice a
// peer's share for one peer and within twice the turns for all; beyond that a parked stream is
// stopped (its stop runs before the waiter's turn is given).
TEST(MediaWorkTurns, RunningAndParkedStreamsStayWithinTwiceTheTurns) {
    struct Case {
        const char* name;
        std::size_t peers;
    };
    for (const Case c : {Case{"one peer", 1}, Case{"many peers", 12}}) {
        MediaWorkLimits l = limits(3, 1, 1, 600s);
        l.idleYield = 1ms;
        MediaWork work(l);
        const std::size_t bound = c.peers == 1 ? 2 * l.perPeer : 2 * l.total;
        const std::size_t opened = 30;
        std::size_t stops = 0, most = 0;
        std::vector<std::shared_ptr<MediaWork::Stream>> streams;
        for (std::size_t i = 0; i < opened; ++i) {
            // each stream stalls at once: a new one parks an earlier one
            auto turn = work.take("10.0.0." + std::to_string(1 + i % c.peers));
            ASSERT_TRUE(turn) << c.name << ", stream " << i;
            streams.push_back(work.adopt(std::move(*turn), [&stops] { ++stops; }));
            most = std::max(most, work.running() + work.parked());
        }
        EXPECT_EQ(most, bound) << c.name;
        EXPECT_EQ(stops, opened - bound) << c.name << ": every other stream was stopped";
        for (auto& s : streams) work.drop(s);
        EXPECT_EQ(work.running() + work.parked(), 0u) << c.name;
    }
}

// The reader of a parked stream comes back: the stream takes a turn again, and it is never the
// one stopped to make that room. A later request that needs a stop stops another parked stream.
TEST(MediaWorkTurns, AReturningReaderIsNeverTheStreamStopped) {
    MediaWorkLimits l = limits(2, 1, 2, 600s);
    l.idleYield = 1ms;
    MediaWork work(l);
    std::map<std::string, bool> stopped;
    const auto open = [&](const std::string& name, const std::string& peer) {
        auto turn = work.take(peer);
        EXPECT_TRUE(turn) << name;
        return work.adopt(std::move(*turn), [&stopped, name] { stopped[name] = true; });
    };
    // Two turns: A and B start, then C and D take their turns; A and B are parked.
    auto a = open("A", "10.0.0.1"), b = open("B", "10.0.0.2"), c = open("C", "10.0.0.3"), d = open("D", "10.0.0.4");
    ASSERT_EQ(work.parked(), 2u);
    ASSERT_EQ(work.running(), 2u);

    EXPECT_TRUE((ReadOnce{work, *a}())) << "A's reader came back and reads again";
    EXPECT_TRUE(stopped.empty()) << "C parked in A's place: the parked streams stay two";
    EXPECT_EQ(work.parked(), 2u);
    EXPECT_EQ(work.running(), 2u);

    // E needs a turn: D parks, and B, parked longest, stops to keep the parked streams two.
    auto e = open("E", "10.0.0.5");
    EXPECT_TRUE(stopped["B"]);
    EXPECT_FALSE(stopped["A"] || stopped["C"] || stopped["D"]);
    EXPECT_EQ(work.parked(), 2u);
    for (const auto& s : {a, b, c, d, e}) work.drop(s);
    EXPECT_EQ(work.running() + work.parked(), 0u);
}

using mediatest::Head;
using mediatest::PeerConnection;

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
