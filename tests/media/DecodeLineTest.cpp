// Thumbnails waiting in the picture decode line, through the image route: a wait in line holds no
// media turn, the machine's thumbnail goes before the network's, and a client that leaves (also
// one that sent a byte after its request) leaves the line; and transcodes within the memory that
// their ffmpeg may use.
#include <chrono>
#include <filesystem>
#include <future>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "media/Clips.h"
#include "media/MediaApi.h"
#include "media/PeerConnection.h"
#include "processorsFFmpeg/MediaWork.h"
#include "support/Eventually.h"
#include "utils/Base64.h"
#include "utils/DecodeBudget.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mediatest::PeerConnection;
using processorsFFmpeg::MediaWork;
using utils::DecodeBudget;

// A progressive JPEG keeps every coefficient while it decodes: two bytes per sample (and a
// little more); the budget has room for one such decode at a time.
constexpr int kSide = 3000;
constexpr std::uint64_t kBudget = 2ull * kSide * kSide * 3 * 3 / 2;

class DecodeLine : public mediatest::MediaApiTest {
protected:
    void SetUp() override {
        MediaApiTest::SetUp();
        const fs::path folder = server().dir() / "scans";
        fs::create_directories(folder);
        vips::VImage::black(kSide, kSide, vips::VImage::option()->set("bands", 3))
            .write_to_file((folder / "scan.jpg").c_str(), vips::VImage::option()->set("interlace", true)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF));
        thumb = "/api/files/image/" + addEpisode(addResource({}), folder.string(), 1) + "/" +
                utils::Base64Encode("scan.jpg") + "?thumbWidth=300";
        DecodeBudget::shared().setLimit(kBudget);
    }
    void TearDown() override {
        DecodeBudget::shared().setLimit(DecodeBudget::kSharedBytes);
        MediaApiTest::TearDown();
    }
    std::string thumb;
};

TEST_P(DecodeLine, ThumbnailsWaitingForMemoryHoldNoTurnAndTheMachinesGoesFirst) {
    localTool("ffmpeg", "[ \"$1\" = -version ] && exit 0\nprintf 'ftyp'\nexec sleep 60");
    const std::string film = "/api/video/mp4/" + addEpisode(addResource({}), mediatest::Clips::get().mpeg4Mkv().string(), 1) + "/v.mp4";
    const auto& l = MediaWork::server().limits();
    auto others = DecodeBudget::shared().take(kBudget);  // other decodes hold all the memory
    ASSERT_TRUE(others.ok());

    // Addresses that each keep their share of thumbnails waiting, more than the network's turns.
    std::vector<std::unique_ptr<PeerConnection>> waiting;
    for (std::size_t peer = 0; waiting.size() < l.total; ++peer)
        for (std::size_t i = 0; i < l.perPeer; ++i) {
            waiting.push_back(std::make_unique<PeerConnection>(("127.0.1." + std::to_string(peer + 1)).c_str(), server().port()));
            waiting.back()->send(thumb);
        }
    ASSERT_TRUE(testsupport::eventually([&] { return DecodeBudget::shared().waiting() == waiting.size(); }, 60s))
        << DecodeBudget::shared().waiting() << " of " << waiting.size() << " in line";
    EXPECT_EQ(MediaWork::server().running(), 0u) << "a wait in line holds no turn";
    {
        PeerConnection player("127.0.2.1", server().port());
        player.send(film);
        EXPECT_EQ(player.readHead().status, 200) << "another address starts its film";
    }

    // The machine's thumbnail, and then the server's own decode, come first once there is room,
    // before any of the network's (one decode fits at a time).
    PeerConnection machine("127.0.0.1", server().port());
    machine.send(thumb);
    ASSERT_TRUE(testsupport::eventually([&] { return DecodeBudget::shared().waiting() == waiting.size() + 1; }, 60s));
    auto own = std::async(std::launch::async, [] { return DecodeBudget::shared().take(kBudget); });
    ASSERT_TRUE(testsupport::eventually([&] { return DecodeBudget::shared().waiting() == waiting.size() + 2; }, 60s));
    { auto freed = std::move(*others); }
    EXPECT_EQ(machine.readHead().status, 200);
    {
        auto lease = own.get();
        ASSERT_TRUE(lease.ok());
        EXPECT_EQ(DecodeBudget::shared().waiting(), waiting.size()) << "none of the network's began before";
    }

    waiting.clear();
    EXPECT_TRUE(testsupport::eventually([] { return DecodeBudget::shared().waiting() == 0 && DecodeBudget::shared().inUse() == 0; }, 120s));
    EXPECT_TRUE(testsupport::eventually([] { return MediaWork::server().running() == 0; }, 60s));
    std::filesystem::remove_all(server().dir() / "ffmpeg");
}

TEST_P(DecodeLine, AClientThatLeavesLeavesTheLineAlsoAfterSendingMore) {
    auto others = DecodeBudget::shared().take(kBudget);
    ASSERT_TRUE(others.ok());
    for (const char* after : {"", "G"}) {
        PeerConnection leaving("127.0.1.1", server().port());
        leaving.send(thumb, after);
        ASSERT_TRUE(testsupport::eventually([] { return DecodeBudget::shared().waiting() == 1; }, 60s)) << after;
        leaving.hangUp();
        // (well before its patience would have ended its wait)
        EXPECT_TRUE(testsupport::eventually([] { return DecodeBudget::shared().waiting() == 0; }, DecodeBudget::kRequestPatience / 2))
            << "a client that left after sending '" << after << "' still waits in line";
    }
}

TEST_P(DecodeLine, TranscodesBeyondTheMemoryForFfmpegStopAnUnreadOneOrAreRefusedBeforeAnyWork) {
    localTool("ffmpeg", "[ \"$1\" = -version ] && exit 0\nexec cat /dev/zero");
    const std::string film = "/api/video/mp4/" + addEpisode(addResource({}), mediatest::Clips::get().mpeg4Mkv().string(), 1) + "/v.mp4";
    MediaWork::server().setMemoryLimit(1);  // room for one ffmpeg at a time, whatever it holds

    PeerConnection unread("127.0.1.1", server().port(), 4096);
    unread.send(film);
    ASSERT_EQ(unread.readHead().status, 200);
    std::string body;
    ASSERT_EQ(unread.readChunkedBody(body, 1), PeerConnection::BodyRead::Enough);

    // Another address: the unread stream stops to make room.
    auto reader = std::make_unique<PeerConnection>("127.0.1.2", server().port());
    reader->send(film);
    ASSERT_EQ(reader->readHead().status, 200);
    EXPECT_EQ(unread.readChunkedBody(body, 64 << 20), PeerConnection::BodyRead::Cut) << "the unread one ends cut";
    EXPECT_TRUE(testsupport::eventually([] { return mediatest::childrenNamed("cat") == 1; }));

    // While it is read, the next one is refused before any work.
    std::atomic<bool> reading{true};
    auto pump = std::async(std::launch::async, [&] {
        std::string taken;
        while (reading && reader->readChunkedBody(taken, taken.size() + 1) == PeerConnection::BodyRead::Enough) taken.clear();
    });
    PeerConnection late("127.0.1.3", server().port());
    late.send(film);
    const auto head = late.readHead();
    EXPECT_EQ(head.status, 503);
    EXPECT_EQ(head.retryAfter, "2");
    EXPECT_EQ(mediatest::childrenNamed("cat"), 1) << "no ffmpeg started for it";
    reading = false;
    reader->hangUp();
    pump.get();

    MediaWork::server().setMemoryLimit(MediaWork::server().limits().memory);
    EXPECT_TRUE(testsupport::eventually([] { return MediaWork::server().memoryHeld() == 0; }));
    EXPECT_TRUE(testsupport::eventually([] { return mediatest::childrenNamed("cat") == 0; }));
    std::filesystem::remove_all(server().dir() / "ffmpeg");
}

INSTANTIATE_TEST_SUITE_P(Engines, DecodeLine, ::testing::Values("sqlite3"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
