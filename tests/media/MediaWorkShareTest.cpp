// Who is served first when media turns are contended, and the memory bound of live ffmpeg: the
// turns themselves, and the server's memory as its memory group and the machine tell it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "media/Clips.h"
#include "media/MediaWorkLimitsOf.h"
#include "processorsFFmpeg/MediaWork.h"
#include "processorsFFmpeg/TranscodeMemory.h"
#include "support/Eventually.h"

namespace {

using namespace std::chrono_literals;
using processorsFFmpeg::MediaWork;
using processorsFFmpeg::MediaWorkLimits;

// Every turn open to one address: only the contention between addresses decides.
MediaWorkLimits contended(std::size_t total, std::size_t waiting, std::chrono::milliseconds patience) {
    return mediatest::mediaWorkLimits(total, total, waiting, patience);
}

TEST(MediaWorkShare, AnAddressHoldingLessTakesTheWaitingPlaceOfOneHoldingMoreAndIsServedFirst) {
    MediaWork work(contended(3, 2, 30s));
    auto a1 = work.take("10.0.0.1"), a2 = work.take("10.0.0.1"), b1 = work.take("10.0.0.2");
    ASSERT_TRUE(a1 && a2 && b1);
    auto a3 = std::async(std::launch::async, [&] { return work.take("10.0.0.1"); });
    ASSERT_TRUE(testsupport::eventually([&] { return work.waiting() == 1; }));
    auto b2 = std::async(std::launch::async, [&] { return work.take("10.0.0.2"); });
    ASSERT_TRUE(testsupport::eventually([&] { return work.waiting() == 2; }));

    // The waiting room is full: the newcomer holding nothing takes the place of the waiter of the
    // address holding most, which is told to come back at once.
    auto v = std::async(std::launch::async, [&] { return work.take("10.0.0.3"); });
    ASSERT_TRUE(testsupport::eventually([&] { return a3.wait_for(0s) == std::future_status::ready; }))
        << "the waiter of the address holding most keeps its place";
    EXPECT_FALSE(a3.get()) << "its place went to an address holding nothing";
    ASSERT_TRUE(testsupport::eventually([&] { return work.waiting() == 2; }));

    // A freed turn goes to the address holding least, not to the one that waited longer.
    a1->release();
    auto vTurn = v.get();
    EXPECT_TRUE(vTurn);
    EXPECT_EQ(work.waiting(), 1u) << "the address holding one turn still waits";
    a2->release();
    EXPECT_TRUE(b2.get());
}

TEST(MediaWorkShare, AnAddressHoldingNoneTakesTheTurnOfTheAddressHoldingMostWithinItsPatience) {
    MediaWork work(contended(3, 2, 400ms));  // streams never stall here: no turn comes by itself
    std::vector<std::string> stopped;
    auto open = [&](const std::string& name, const std::string& peer) {
        return work.adopt(*work.take(peer), [&stopped, name] { stopped.push_back(name); });
    };
    auto a1 = open("A1", "10.0.0.1"), a2 = open("A2", "10.0.0.1"), b1 = open("B1", "10.0.0.2");
    EXPECT_FALSE(work.take("10.0.0.2")) << "one turn less than the address holding most: no turn taken from it";
    EXPECT_TRUE(stopped.empty());
    EXPECT_TRUE(work.take("10.0.0.3")) << "an address holding none gets a turn within its patience";
    EXPECT_EQ(stopped, std::vector<std::string>{"A2"}) << "the newest stream of the address holding most stops";
    EXPECT_FALSE(work.beginRead(*a2));
    for (const auto& s : {a1, a2, b1}) work.drop(s);
    EXPECT_EQ(work.running(), 0u);
}

TEST(MediaWorkShare, AnAddressHoldingNoneTakesTheTurnOfOneThatKeepsOrAsksMoreThanOneFilm) {
    // 10.0.0.1 and 10.0.0.2 hold one turn each, their streams read on; 10.0.0.1 besides keeps an
    // earlier stream that nobody reads, or asks for another film meanwhile. 10.0.0.3 holds none.
    struct Case {
        const char* name;
        bool keepsAnUnreadStream;  // else asks for another film while it waits
    };
    for (const Case& c : {Case{"an unread stream kept", true}, Case{"another film asked", false}}) {
        SCOPED_TRACE(c.name);
        MediaWorkLimits l = contended(2, 3, 10s);
        l.idleYield = 50ms;  // a stream not being read stalls soon
        MediaWork work(l);
        std::vector<std::string> stopped;  // read once the turn of 10.0.0.3 is back
        auto open = [&](const std::string& name, MediaWork::Turn turn) {
            return work.adopt(std::move(turn), [&stopped, name] { stopped.push_back(name); });
        };
        std::vector<std::shared_ptr<MediaWork::Stream>> streams;
        if (c.keepsAnUnreadStream) streams.push_back(open("A-unread", *work.take("10.0.0.1")));
        streams.push_back(open("B", *work.take("10.0.0.2")));
        ASSERT_TRUE(work.beginRead(*streams.back()));
        // The unread stream gives its turn to the next film of its own address.
        streams.push_back(open("A", *work.take("10.0.0.1")));
        ASSERT_TRUE(work.beginRead(*streams.back()));
        ASSERT_EQ(work.running(), 2u);
        ASSERT_EQ(work.parked(), c.keepsAnUnreadStream ? 1u : 0u);

        auto newcomer = std::async(std::launch::async, [&] { return work.take("10.0.0.3"); });
        std::future<std::optional<MediaWork::Turn>> anotherFilm;
        if (!c.keepsAnUnreadStream) {
            ASSERT_TRUE(testsupport::eventually([&] { return work.waiting() == 1; }));
            anotherFilm = std::async(std::launch::async, [&] { return work.take("10.0.0.1"); });
        }
        auto turn = newcomer.get();
        EXPECT_TRUE(turn) << "an address holding none gets a turn within its patience";
        EXPECT_EQ(stopped, std::vector<std::string>{"A"}) << "the film read on of the address holding more stops; "
                                                              "the viewer of one film is never cut";
        for (const auto& s : streams) work.drop(s);
        if (anotherFilm.valid()) {
            EXPECT_TRUE(anotherFilm.get()) << "its own request is served once a turn is free";
        }
        turn.reset();
        EXPECT_EQ(work.running(), 0u);
    }
}

TEST(MediaWorkShare, TranscodesStayWithinTheMemoryForFfmpegStoppingAStalledOneFirst) {
    MediaWorkLimits l = contended(4, 2, 300ms);
    l.idleYield = 20ms;
    l.memory = 100;
    MediaWork work(l);
    bool stopped = false;
    auto first = work.adopt(*work.take("10.0.0.1", 60), [&] { stopped = true; });
    EXPECT_EQ(work.memoryHeld(), 60u);

    // Its reader reads on: nothing may stop, and the next transcode is refused before any work.
    ASSERT_TRUE(work.beginRead(*first));
    EXPECT_FALSE(work.take("10.0.0.2", 60)) << "no memory for its ffmpeg";
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(work.take("10.0.0.2")) << "work without ffmpeg memory still has turns";
    work.endRead(*first, false);

    // Its reader stopped taking bytes: its stream stops so the new one fits.
    auto second = work.take("10.0.0.2", 60);
    EXPECT_TRUE(second);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(work.beginRead(*first)) << "a stopped stream takes no turn again";
    EXPECT_EQ(work.memoryHeld(), 60u);
    work.drop(first);
    second.reset();
    EXPECT_EQ(work.memoryHeld(), 0u);
    EXPECT_EQ(work.running(), 0u);
    EXPECT_TRUE(work.take("10.0.0.3", 500)) << "one transcode larger than the bound runs alone";
}

TEST(MediaWorkShare, TheEstimateGrowsWithThePictureAndTheCodecsFrames) {
    using processorsFFmpeg::transcodeMemoryEstimate;
    const auto hd = transcodeMemoryEstimate(1920, 1080, "mpeg4"), uhd = transcodeMemoryEstimate(3840, 2160, "mpeg4");
    EXPECT_GT(uhd, 2 * hd);
    EXPECT_GT(transcodeMemoryEstimate(1920, 1080, "hevc"), hd);
    EXPECT_EQ(transcodeMemoryEstimate(0, 0, ""), hd) << "an unknown size counts as 1080p";
}

// A /proc and a /sys/fs/cgroup made of files.
struct FakeSystem {
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("trovix-memory-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FakeSystem() { std::filesystem::remove_all(root); }
    ~FakeSystem() { std::filesystem::remove_all(root); }
    void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    processorsFFmpeg::MemorySources sources() const { return {(root / "proc").string(), (root / "cgroup").string()}; }
};

struct LimitCase {
    const char* name;
    const char* groups;                                // proc/self/cgroup
    std::vector<std::pair<const char*, const char*>> files;  // below cgroup/
    std::uint64_t expected;
};

constexpr std::uint64_t GiB = 1ull << 30;

TEST(MediaWorkShare, TheServersMemoryIsItsGroupsLimitElseThePhysicalMemory) {
    const std::vector<LimitCase> cases = {
        {"v1 group", "5:memory:/jobs/trovix\n0::/\n",
         {{"memory/jobs/trovix/memory.limit_in_bytes", "4294967296"}, {"memory/jobs/memory.limit_in_bytes", "9223372036854771712"}},
         4 * GiB},
        {"v1 parent lower", "5:cpu,memory:/jobs/trovix\n",
         {{"memory/jobs/trovix/memory.limit_in_bytes", "4294967296"}, {"memory/jobs/memory.limit_in_bytes", "2147483648"}},
         2 * GiB},
        {"v1 unlimited", "5:memory:/jobs\n", {{"memory/jobs/memory.limit_in_bytes", "9223372036854771712"}}, 24 * GiB},
        {"v2 alone", "0::/svc/trovix\n", {{"svc/trovix/memory.max", "3221225472"}, {"svc/memory.max", "max"}}, 3 * GiB},
        {"v2 beside v1", "0::/svc\n", {{"unified/svc/memory.max", "1073741824"}}, 1 * GiB},
        {"v2 max", "0::/svc\n", {{"svc/memory.max", "max"}}, 24 * GiB},
    };
    for (const auto& c : cases) {
        FakeSystem sys;
        sys.write("proc/self/cgroup", c.groups);
        sys.write("proc/meminfo", "MemTotal:       25165824 kB\nMemFree:         1000 kB\n");
        for (const auto& [path, text] : c.files) sys.write(std::string("cgroup/") + path, text);
        EXPECT_EQ(processorsFFmpeg::serverMemoryLimit(sys.sources()), c.expected) << c.name;
    }
    EXPECT_EQ(processorsFFmpeg::ffmpegMemoryBudget(4 * GiB), 2 * GiB);
}

}  // namespace
