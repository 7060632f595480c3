// Live transcodes that their readers leave unread, through the MP4 route with real ffmpeg: how
// many ffmpeg live under the server while peers keep opening them, and what a paused player gets
// when it reads again after the server stopped its stream to keep that bound.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "media/Clips.h"
#include "media/MediaApi.h"
#include "media/PeerConnection.h"
#include "processorsFFmpeg/MediaWork.h"
#include "support/Eventually.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mediatest::PeerConnection;
using processorsFFmpeg::MediaWork;
using BodyRead = mediatest::PeerConnection::BodyRead;

// A reader that pauses keeps little in its socket, so its stream stalls soon.
constexpr int kPausedWindow = 4096;
constexpr int kFilmFrames = 15 * 25;

// A film of noise: its transcode is large (~700 KB a second), so the ffmpeg of a reader that
// takes nothing blocks within seconds of the film, far from its end.
const fs::path& noiseFilm() {
    static const fs::path path = [] {
        const fs::path p = mediatest::Clips::get().dir() / "noise.mkv";
        mediatest::sh("ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=s=320x240:r=25,geq=lum='random(1)*255':cb=128:cr=128\" "
                      "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 15 -c:v mpeg4 -q:v 20 -c:a ac3 '" +
                      p.string() + "'");
        return p;
    }();
    return path;
}

// The most ffmpeg children of this process (the server runs in it) seen at once while it lives.
class FfmpegPeak {
public:
    FfmpegPeak()
        : sampler_([this] {
              while (!done_) {
                  most_ = std::max(most_.load(), mediatest::childrenNamed("ffmpeg"));
                  std::this_thread::sleep_for(2ms);
              }
          }) {}
    ~FfmpegPeak() {
        done_ = true;
        sampler_.join();
    }
    int most() const { return most_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<int> most_{0};
    std::thread sampler_;
};

// A player that starts the film, takes its first bytes and pauses; `paused` once its stream
// counts as stalled, so every stream opened later has taken bytes more recently.
struct PausedPlayer {
    PausedPlayer(const char* from, unsigned short port, const std::string& target)
        : connection(from, port, kPausedWindow) {
        connection.send(target);
        paused = connection.readHead().status == 200 && connection.readChunkedBody(film, 1) == BodyRead::Enough &&
                 testsupport::eventually([] { return MediaWork::server().stalled() == 1; }, 60s);
    }
    // Reads on to the end: whether the film came whole (its end marker and every frame) or was
    // cut (no end marker); a film that ends short would be neither.
    std::string readOn(const fs::path& keep) {
        const BodyRead end = connection.readChunkedBody(film, SIZE_MAX);
        if (end == BodyRead::Cut) return "cut";
        std::ofstream(keep, std::ios::binary) << film;
        const std::string frames = mediatest::shOut("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                                    "stream=nb_read_packets -of csv=p=0 '" + keep.string() + "'");
        return std::stoi("0" + frames) == kFilmFrames ? "whole" : "ended short: " + frames + " frames";
    }

    PeerConnection connection;
    std::string film;
    bool paused = false;
};

// Opens transcodes from `peers` (one after another from each, the peers side by side) that are
// never read, until `wanted` of them started (a few more when several lanes start at once);
// gives how many started.
std::size_t openUnread(const std::vector<std::string>& peers, unsigned short port, const std::string& target,
                       std::size_t wanted, std::vector<std::unique_ptr<PeerConnection>>& unread) {
    std::mutex mutex;
    std::atomic<std::size_t> started{0};
    std::vector<std::future<void>> lanes;
    const std::size_t laneCount = std::min<std::size_t>(peers.size(), MediaWork::server().limits().waiting);
    for (std::size_t lane = 0; lane < laneCount; ++lane) {
        lanes.push_back(std::async(std::launch::async, [&, lane] {
            for (std::size_t i = lane; started < wanted && i < 20 * peers.size(); i += laneCount) {
                auto c = std::make_unique<PeerConnection>(peers[i % peers.size()].c_str(), port, kPausedWindow);
                c->send(target);
                if (c->readHead().status == 200) ++started;
                std::lock_guard lock(mutex);
                unread.push_back(std::move(c));
            }
        }));
    }
    for (auto& l : lanes) l.get();
    return started;
}

class MediaStreamBound : public mediatest::MediaApiTest {
protected:
    std::string target(const fs::path& film) { return "/api/video/mp4/" + addEpisode(addResource({}), film.string(), 1) + "/v.mp4"; }

    // Hangs up the unread connections: every stream and its ffmpeg goes.
    void endAll(std::vector<std::unique_ptr<PeerConnection>>& unread) {
        unread.clear();
        EXPECT_TRUE(testsupport::eventually(
            [] { return MediaWork::server().running() == 0 && MediaWork::server().parked() == 0; }, 30s));
        EXPECT_TRUE(testsupport::eventually([] { return mediatest::childrenNamed("ffmpeg") == 0; }, 30s));
    }
};

TEST_P(MediaStreamBound, OnePeersUnreadTranscodesKeepTwiceItsShareOfFfmpegAndAPausedFilmComesWholeOrCut) {
    const std::string film = target(noiseFilm());
    const auto& l = MediaWork::server().limits();
    FfmpegPeak peak;
    std::vector<std::unique_ptr<PeerConnection>> unread;
    {
        // A paused film whose stream was only parked comes whole when its player reads on.
        PausedPlayer player("127.0.0.2", server().port(), film);
        ASSERT_TRUE(player.paused);
        EXPECT_EQ(openUnread({"127.0.0.2"}, server().port(), film, l.perPeer, unread), l.perPeer);
        ASSERT_TRUE(testsupport::eventually([] { return MediaWork::server().parked() == 1; }, 60s));
        EXPECT_EQ(player.readOn(server().dir() / "whole.mp4"), "whole");
        endAll(unread);
    }

    // The same peer opens films it never reads: one more than twice its share keeps an ffmpeg.
    PausedPlayer player("127.0.0.2", server().port(), film);
    ASSERT_TRUE(player.paused);
    EXPECT_EQ(openUnread({"127.0.0.2"}, server().port(), film, 2 * l.perPeer, unread), 2 * l.perPeer);
    EXPECT_LE(peak.most(), static_cast<int>(2 * l.perPeer)) << "ffmpeg at once, the peer's share being " << l.perPeer;

    // The player's stream, parked longest, was the one stopped: its film ends cut, not short.
    EXPECT_EQ(player.readOn(server().dir() / "cut.mp4"), "cut");
    endAll(unread);
}

TEST_P(MediaStreamBound, ManyPeersUnreadTranscodesKeepTwiceTheTurnsOfFfmpegAndAPausedPlayerGetsItsFilmOrACut) {
    const std::string film = target(noiseFilm());
    const auto& l = MediaWork::server().limits();
    FfmpegPeak peak;
    PausedPlayer player("127.0.0.200", server().port(), film);
    ASSERT_TRUE(player.paused);

    // 40 peers open films they never read, until more started than twice the turns.
    std::vector<std::string> peers;
    for (int i = 0; i < 40; ++i) peers.push_back("127.0.0." + std::to_string(10 + i));
    std::vector<std::unique_ptr<PeerConnection>> unread;
    EXPECT_GE(openUnread(peers, server().port(), film, 2 * l.total + 2, unread), 2 * l.total + 2);
    EXPECT_LE(peak.most(), static_cast<int>(2 * l.total)) << "ffmpeg at once, the turns being " << l.total;

    const std::string got = player.readOn(server().dir() / "film.mp4");
    EXPECT_TRUE(got == "whole" || got == "cut") << got;
    endAll(unread);
}

// The transcode's ffmpeg fails part-way (here it writes a little and exits with an error): the
// answer is cut, not ended as if the film were whole.
TEST_P(MediaStreamBound, ATranscodeWhoseFfmpegFailsEndsCut) {
    localTool("ffmpeg", "[ \"$1\" = -version ] && exit 0\nprintf 'ftyp'\nexit 1");
    PeerConnection client("127.0.0.2", server().port());
    client.send(target(mediatest::Clips::get().mpeg4Mkv()));
    ASSERT_EQ(client.readHead().status, 200);
    std::string body;
    EXPECT_EQ(client.readChunkedBody(body, SIZE_MAX), BodyRead::Cut);
    EXPECT_EQ(body, "ftyp");
    fs::remove_all(server().dir() / "ffmpeg");
}

// The streams' behaviour does not depend on the database: SQLite only.
INSTANTIATE_TEST_SUITE_P(Engines, MediaStreamBound, ::testing::Values("sqlite3"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
