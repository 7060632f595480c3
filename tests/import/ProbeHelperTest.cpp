// The probe helper against ffprobe itself: the same facts for every kind of file, the same
// failures, a crashed helper costing nothing but a fallback to ffprobe, and a probe remembered
// while the file stays the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include "import/ImportFixture.h"
#include "platform/Process.h"
#include "processors/import/ImportProbe.h"
#include "processorsFFmpeg/VideoInfo.h"
#include "support/BuildPaths.h"
#include "utils/json/Serialize.h"
#include "utils/json/ToJson.h"

namespace importtest {
namespace {

class ProbeHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("trovix-probe-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        processors::SetImportProbeProgram(testsupport::probeProgram());
    }
    void TearDown() override {
        processors::SetImportProbeProgram("");
        fs::remove_all(dir_);
    }
    // Both answers as comparable texts: the JSON of the facts, or the failure.
    static std::string describe(const utils::Result<processorsFFmpeg::VideoFormatInfo>& r) {
        return r ? utils::json::serialize(utils::json::toJson(*r)) : "failure";
    }
    // ffprobe run here, past every remembered probe of the server.
    static utils::Result<processorsFFmpeg::VideoFormatInfo> byFFprobe(const fs::path& file) {
        auto run = platform::run({platform::lookPath("ffprobe").value(), {"-v", "quiet", "-print_format", "json", "-show_streams", "-show_format",
                                              "file:" + fs::absolute(file).string()}, nullptr});
        if (!run || !run->ok()) return utils::Error::plain("ffprobe failed");
        return processorsFFmpeg::parseVideoFormatInfo(run->out);
    }
    fs::path dir_;
};

TEST_F(ProbeHelperTest, SameFactsAndFailuresAsFFprobe) {
    struct Case {
        std::string name;
        std::vector<std::string> ffmpegArgs;  // empty: the file is written by `content`
        std::string content;  // used when there are no ffmpeg arguments
    };
    const std::vector<Case> cases = {
        {"h264 + aac mp4", {"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=1", "-f", "lavfi", "-i",
                            "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"}, ""},
        {"portrait mpeg4 avi", {"-f", "lavfi", "-i", "testsrc=size=360x640:rate=10:duration=1", "-c:v", "mpeg4"}, ""},
        {"vp9 webm", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=1", "-c:v", "libvpx-vp9",
                      "-deadline", "realtime"}, ""},
        {"audio only mkv", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libopus"}, ""},
        {"mpeg-2 in a transport stream", {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=1",
                                                 "-c:v", "mpeg2video"}, ""},
        {"empty file", {}, ""},
        {"text file", {}, "not a video at all\n"},
    };
    const std::vector<std::string> extensions = {".mp4", ".avi", ".webm", ".mkv", ".ts", ".mp4", ".mkv"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const fs::path file = dir_ / ("clip" + std::to_string(i) + extensions[i]);
        if (c.ffmpegArgs.empty()) {
            writeFile(file, c.content);
        } else {
            std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
            argv.insert(argv.end(), c.ffmpegArgs.begin(), c.ffmpegArgs.end());
            argv.push_back(file.string());
            run(argv);
        }
        const auto answeredBefore = processors::ImportProbeHelperAnswers();
        auto byHelper = processors::ImportProbe(file.string());
        EXPECT_EQ(processors::ImportProbeHelperAnswers(), answeredBefore + 1) << c.name << ": not the helper's answer";
        EXPECT_EQ(describe(byHelper), describe(byFFprobe(file))) << c.name;
        if (!c.ffmpegArgs.empty()) {
            EXPECT_TRUE(byHelper.ok()) << c.name;
        }
    }
}

TEST_F(ProbeHelperTest, NonRegularFilesAndOddNamesAreRefusedOrReadAsFiles) {
    EXPECT_FALSE(processors::ImportProbe(dir_.string()).ok());  // a folder
    EXPECT_FALSE(processors::ImportProbe("concat:" + (dir_ / "a.mp4").string()).ok());
    const fs::path odd = dir_ / "http:odd name.mp4";
    makeClip(odd, 320, 240);
    auto facts = processors::ImportProbe(odd.string());
    ASSERT_TRUE(facts.ok());
    EXPECT_EQ(facts->streams.at(0).width, 320);
}

TEST_F(ProbeHelperTest, ACrashedHelperFallsBackToFFprobeAndIsReplaced) {
    const fs::path clip = dir_ / "clip.mp4";
    makeClip(clip, 640, 360);
    // A helper that takes the request and dies without answering.
    const fs::path crasher = dir_ / "crasher.py";
    writeFile(crasher,
              "#!/usr/bin/python3\nimport socket, sys\ns = socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\n"
              "s.listen(1)\nprint('ready', flush=True)\nc, _ = s.accept()\nc.recv(65536)\nsys.exit(3)\n");
    fs::permissions(crasher, fs::perms::owner_all);
    processors::SetImportProbeProgram(crasher.string());
    const auto answeredBefore = processors::ImportProbeHelperAnswers();
    auto facts = processors::ImportProbe(clip.string());
    ASSERT_TRUE(facts.ok());  // ffprobe's facts
    EXPECT_EQ(facts->streams.at(0).width, 640);
    EXPECT_EQ(processors::ImportProbeHelperAnswers(), answeredBefore);
    // Each probe starts a new helper: this one crashes too, and ffprobe answers again.
    const fs::path second = dir_ / "second.mp4", third = dir_ / "third.mp4";
    makeClip(second, 640, 360);
    makeClip(third, 640, 360);
    EXPECT_TRUE(processors::ImportProbe(second.string()).ok());
    processors::SetImportProbeProgram(testsupport::probeProgram());
    EXPECT_EQ(processors::ImportVideoDefinition(third.string()).value(), "StandardDefinition");
    EXPECT_EQ(processors::ImportProbeHelperAnswers(), answeredBefore + 1);
}

// A file played is probed for its play facts, for its stream and for every seek: one probe serves
// them while the file stays the same, and a file written anew is probed again.
TEST_F(ProbeHelperTest, AProbeIsRememberedWhileTheFileStaysTheSame) {
    const fs::path clip = dir_ / "clip.mp4";
    makeClip(clip, 640, 360);
    const auto answeredBefore = processors::ImportProbeHelperAnswers();
    ASSERT_EQ(processors::ImportProbe(clip.string()).value().streams.at(0).width, 640);
    ASSERT_EQ(processors::ImportProbe(clip.string()).value().streams.at(0).width, 640);
    EXPECT_EQ(processors::ImportProbeHelperAnswers(), answeredBefore + 1);

    makeClip(clip, 320, 240, 2);
    EXPECT_EQ(processors::ImportProbe(clip.string()).value().streams.at(0).width, 320);
    EXPECT_EQ(processors::ImportProbeHelperAnswers(), answeredBefore + 2);
}

}  // namespace
}  // namespace importtest
