// Tool lookup, probe, codec test, basic facts and the definition label, on clips made by ffmpeg.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "media/Clips.h"
#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/VideoInfo.h"

namespace {

namespace fs = std::filesystem;
using processorsFFmpeg::FFmpeg;
using processorsFFmpeg::VideoInfo;

// A temporary working folder with its own PATH; both restored afterwards.
class ToolFolder : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::Clips::get().h264Mp4();  // the clip these cases read, made while PATH still finds ffmpeg
        char tmpl[] = "/tmp/trovix-tools-XXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a string literal.
        dir_ = ::mkdtemp(tmpl);
        previous_ = fs::current_path();
        // The local tool is looked for under the relative folder "ffmpeg", so entering an empty
        // folder makes sure that no such tool exists until a test places one.
        fs::current_path(dir_);
        const char* path = std::getenv("PATH");
        // Kept as a copy, since the pointer from getenv may stop being valid once a test calls
        // setenv.
        path_ = path ? path : "";
    }
    void TearDown() override {
        ::setenv("PATH", path_.c_str(), 1);
        // Leaves the folder before deleting it, so the process does not stay in a working
        // directory that is gone.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    // Writes an executable script "<folder>/<name>".
    fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
        fs::create_directories(folder);
        fs::path p = folder / name;
        // The unnamed stream is closed at the end of this statement, so the text is on file before
        // the script is run; Linux refuses to execute a file that is still open for writing.
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    fs::path dir_, previous_;
    std::string path_;
};

TEST_F(ToolFolder, LocalToolComesBeforePath) {
    script("ffmpeg", "ffprobe", "echo local");
    auto found = FFmpeg{}.IsFFprobeAvailable();
    ASSERT_TRUE(found.ok()) << found.error().text();
    // The answer is the relative path as looked up, so it holds good just as long as the working
    // directory stays the same.
    EXPECT_EQ(*found, "ffmpeg/ffprobe");
}

// A local tool that exists but fails is the final answer, even though PATH is left as it was. The
// probe then puts its own prefix before the lookup's error, so the text names both layers.
TEST_F(ToolFolder, FailingLocalToolFailsWithoutTryingPath) {
    script("ffmpeg", "ffprobe", "exit 4");
    auto found = FFmpeg{}.IsFFprobeAvailable();
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().text(), "ffprobe无法执行: exit status 4");
    auto probe = VideoInfo{}.GetVideoFormatInfo(mediatest::Clips::get().h264Mp4());
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().text(), "ffprobe不可用: ffprobe无法执行: exit status 4");
}

TEST_F(ToolFolder, ToolOnPathGivesItsFullPath) {
    fs::path bin = dir_ / "bin";
    // PATH is about to hold this folder alone, so the wrapper calls the real tool by its full
    // path. The test needs ffprobe installed in /usr/bin.
    script(bin, "ffprobe", "exec /usr/bin/ffprobe \"$@\"");
    ::setenv("PATH", bin.c_str(), 1);
    auto found = FFmpeg{}.IsFFprobeAvailable();
    ASSERT_TRUE(found.ok()) << found.error().text();
    EXPECT_EQ(*found, (bin / "ffprobe").string());
}

TEST_F(ToolFolder, NoToolAnywhere) {
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    // The working folder is empty and PATH names a folder that does not exist, so both places
    // fail. The expected text is the same on Linux, Windows wording included.
    auto probe = VideoInfo{}.GetVideoFormatInfo(mediatest::Clips::get().h264Mp4());
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().text(),
              "ffprobe不可用: 在Windows系统中未找到ffprobe: exec: \"ffprobe\": executable file not found in $PATH");
}

TEST_F(ToolFolder, ToolReplacedWhileRunningIsCheckedAgain) {
    script("ffmpeg", "ffmpeg", "exit 0");
    ASSERT_TRUE(FFmpeg{}.IsFFmpegAvailable().ok());
    ::sleep(0);
    fs::remove("ffmpeg/ffmpeg");
    // A result remembered from the first lookup would still say that the tool works; the status 9
    // can come just from running the new script.
    script("ffmpeg", "ffmpeg", "exit 9  # replaced");
    auto again = FFmpeg{}.IsFFmpegAvailable();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text(), "ffmpeg无法执行: exit status 9");
    // With the local folder gone the lookup falls back to PATH, which SetUp left unchanged. The
    // last check therefore needs /usr/bin/ffmpeg to be the first one on the machine's PATH.
    fs::remove_all("ffmpeg");
    auto fromPath = FFmpeg{}.IsFFmpegAvailable();
    ASSERT_TRUE(fromPath.ok());
    EXPECT_EQ(*fromPath, "/usr/bin/ffmpeg");
}

// A tool placed, made executable, rewritten, moved or removed while the server runs, in the
// working directory's "ffmpeg" folder or in a PATH folder (also one that did not exist at the
// first lookup), is what the next lookup finds; so is a change of PATH.
TEST_F(ToolFolder, EveryChangeIsSeenByTheNextLookup) {
    // The three folders are searched in this order. `first` starts empty, `later` does not exist
    // yet and `last` holds a working tool, so a tool placed further forward has to take over from
    // one behind it.
    const fs::path first = dir_ / "first", later = dir_ / "later" / "bin", last = dir_ / "last";
    fs::create_directories(first);
    script(last, "ffprobe", "exit 0");
    ::setenv("PATH", (first.string() + ":" + later.string() + ":" + last.string()).c_str(), 1);
    // `found` is the path expected after the change, or the error text when the lookup should
    // fail.
    struct Step { const char* what; std::function<void()> change; std::string found; };
    // The steps build on each other and cannot be reordered. For instance, the last one leaves
    // just `first` on PATH and finds nothing because the "removed" step has emptied that folder.
    const Step steps[] = {
        {"found on PATH", [] {}, (last / "ffprobe").string()},
        {"asked again", [] {}, (last / "ffprobe").string()},
        {"placed in a PATH folder made after the first lookup", [&] { script(later, "ffprobe", "exit 0"); },
         (later / "ffprobe").string()},
        {"placed without execute permission", [&] {
             // script() makes the file executable, and the next line takes that away again before
             // a lookup happens. A file without the permission is passed over and the search goes
             // on to `later`.
             script(first, "ffprobe", "exit 0");
             fs::permissions(first / "ffprobe", fs::perms::owner_read | fs::perms::owner_write);
         }, (later / "ffprobe").string()},
        {"made executable", [&] { fs::permissions(first / "ffprobe", fs::perms::owner_all); }, (first / "ffprobe").string()},
        {"removed", [&] { fs::remove(first / "ffprobe"); }, (later / "ffprobe").string()},
        {"placed under the working directory", [&] { script("ffmpeg", "ffprobe", "exit 0"); }, "ffmpeg/ffprobe"},
        {"rewritten in place", [&] { std::ofstream("ffmpeg/ffprobe") << "#!/bin/sh\nexit 3\n"; },
         "ffprobe无法执行: exit status 3"},
        {"working directory's folder removed", [&] { fs::remove_all("ffmpeg"); }, (later / "ffprobe").string()},
        {"PATH folder moved away", [&] { fs::rename(dir_ / "later", dir_ / "moved"); }, (last / "ffprobe").string()},
        {"PATH changed", [&] { ::setenv("PATH", first.c_str(), 1); },
         "在Windows系统中未找到ffprobe: exec: \"ffprobe\": executable file not found in $PATH"},
    };
    for (const auto& step : steps) {
        step.change();
        auto found = FFmpeg{}.IsFFprobeAvailable();
        // Folds both outcomes into one string, so a path and an error text can be compared with
        // the same field.
        EXPECT_EQ(found ? *found : found.error().text(), step.found) << step.what;
    }
}

// A tool reached through links (as Debian's alternatives do) is watched to its file: the file
// rewritten in place, or a link on the way pointed at another file, is seen by the next lookup.
TEST_F(ToolFolder, AToolReachedThroughLinksIsWatchedToItsFile) {
    const fs::path bin = dir_ / "bin", links = dir_ / "alternatives", real = dir_ / "real";
    script(real, "one", "exit 0");
    script(real, "two", "exit 5");
    fs::create_directories(bin);
    fs::create_directories(links);
    fs::create_symlink(real / "one", links / "ffprobe");
    // A relative link is resolved from the folder that holds it, here bin. The chain is
    // bin/ffprobe, alternatives/ffprobe, real/one.
    fs::create_symlink("../alternatives/ffprobe", bin / "ffprobe");
    ::setenv("PATH", bin.c_str(), 1);
    // The lookup answers with the name found on PATH and not with the file at the end of the
    // links, so this value stays right while the target changes.
    const std::string found = (bin / "ffprobe").string();
    struct Step { const char* what; std::function<void()> change; std::string found; };
    // Writing through ofstream replaces the contents but keeps the file and its permissions. The
    // script stays executable and the links are untouched, so the change shows in the final file
    // alone.
    const Step steps[] = {
        {"found through two links", [] {}, found},
        {"asked again", [] {}, found},
        {"its file rewritten in place", [&] { std::ofstream(real / "one") << "#!/bin/sh\nexit 3\n"; },
         "ffprobe无法执行: exit status 3"},
        {"its file mended", [&] { std::ofstream(real / "one") << "#!/bin/sh\nexit 0\n"; }, found},
        {"a link on the way pointed at another file", [&] {
             // create_symlink fails if the name is taken, so the old link has to go first.
             fs::remove(links / "ffprobe");
             fs::create_symlink(real / "two", links / "ffprobe");
         }, "ffprobe无法执行: exit status 5"},
    };
    for (const auto& step : steps) {
        step.change();
        auto result = FFmpeg{}.IsFFprobeAvailable();
        EXPECT_EQ(result ? *result : result.error().text(), step.found) << step.what;
    }
}

TEST(Probe, ReadsStreamsOfClips) {
    const auto& clips = mediatest::Clips::get();
    struct Case { fs::path file; std::string video, audio; };
    for (const Case& c : {Case{clips.h264Mp4(), "h264", "aac"}, Case{clips.mpeg4Mkv(), "mpeg4", "ac3"},
                          Case{clips.hevc10(), "hevc", ""}}) {
        auto probe = VideoInfo{}.GetVideoFormatInfo(c.file);
        ASSERT_TRUE(probe.ok()) << probe.error().text();
        std::string video, audio;
        // Anything that is not video lands in `audio`, and a later stream overwrites an earlier
        // one. That fits clips with at most one stream of each kind; an empty string means there
        // was none.
        for (const auto& s : probe->streams) (s.codec_type == "video" ? video : audio) = s.codec_name;
        EXPECT_EQ(video, c.video) << c.file;
        EXPECT_EQ(audio, c.audio) << c.file;
    }
}

// An absent file, a network address, ffmpeg's concat protocol and a folder are refused alike. The
// check is on the start of the message, since rfind with position 0 matches just there.
TEST(Probe, MissingFileAndOtherProtocolsFail) {
    for (std::string src : {"/nonexistent/video.mp4", "http://127.0.0.1:9/x.mp4", "concat:/etc/passwd", "/tmp"}) {
        auto probe = VideoInfo{}.GetVideoFormatInfo(src);
        ASSERT_FALSE(probe.ok()) << src;
        EXPECT_EQ(probe.error().text().rfind("无法获取视频信息: ", 0), 0u) << probe.error().text();
    }
}

// The path stays the same while the contents change, so a result remembered by path alone would
// still report h264 the second time.
TEST(Probe, ChangedVideoIsProbedAnew) {
    const auto& clips = mediatest::Clips::get();
    fs::path copy = clips.dir() / "changing.mp4";
    fs::copy_file(clips.h264Mp4(), copy, fs::copy_options::overwrite_existing);
    auto first = VideoInfo{}.GetVideoFormatInfo(copy);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->streams.at(0).codec_name, "h264");
    fs::copy_file(clips.mpeg4Mkv(), copy, fs::copy_options::overwrite_existing);
    auto second = VideoInfo{}.GetVideoFormatInfo(copy);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->streams.at(0).codec_name, "mpeg4");
    // The copy was made in the clips' own folder, which other tests read too, so it is removed
    // again.
    fs::remove(copy);
}

// A known field of the wrong type fails the whole parse, while an unknown key is skipped. This
// lets fields that the parser does not know appear in ffprobe's output.
TEST(Probe, UnparsableOutputFails) {
    auto bad = processorsFFmpeg::parseVideoFormatInfo(R"({"streams":[{"codec_type":"video","width":"wide"}]})");
    ASSERT_FALSE(bad.ok());
    auto good = processorsFFmpeg::parseVideoFormatInfo(
        R"({"streams":[{"codec_type":"video","codec_name":"h264","width":640,"unknown":{"a":1}}]})");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good->streams.at(0).width, 640);
}

TEST(CodecTest, Table) {
    using processorsFFmpeg::VideoFormatInfo;
    // Builds a probe result by hand with just the two fields that the cases vary, so no clip or
    // ffprobe is needed.
    auto streams = [](std::vector<std::pair<std::string, std::string>> list) {
        VideoFormatInfo info;
        for (auto& [type, codec] : list) {
            processorsFFmpeg::VideoStreamInfo s;
            s.codec_type = type;
            s.codec_name = codec;
            info.streams.push_back(s);
        }
        return info;
    };
    struct Case { std::vector<std::pair<std::string, std::string>> streams; std::vector<std::string> videoList; bool ok; };
    // An empty `videoList` means the built-in list and not "nothing allowed": hevc passes with it
    // and fails once the list is h264 and vp9. Names are compared with their case, subtitle and
    // attachment streams do not count, and a file without streams passes.
    const std::vector<Case> cases{
        {{{"video", "h264"}, {"audio", "aac"}}, {}, true},
        {{{"video", "h264"}, {"audio", "ac3"}}, {}, false},
        {{{"video", "h264"}}, {}, true},
        {{{"video", "H264"}}, {}, false},
        {{{"video", "hevc"}, {"audio", "aac"}}, {}, true},
        {{{"video", "hevc"}, {"audio", "aac"}}, {"h264", "vp9"}, false},
        {{{"video", "h264"}, {"subtitle", "ass"}, {"attachment", "ttf"}}, {}, true},
        {{}, {}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        VideoInfo info;
        info.SetSupportedVideoCodecs(cases[i].videoList);
        EXPECT_EQ(info.IsWebCompatible(streams(cases[i].streams)), cases[i].ok) << "case " << i;
    }
    VideoInfo empty;
    EXPECT_EQ(empty.GetSupportedAudioCodecs(), processorsFFmpeg::CT_SupportedAudioCodecs);
}

TEST(Definition, Table) {
    struct Case { std::int64_t w, h; std::string label; };
    // One row short of 2160 drops a 3840 wide picture from 4K to 2K. Turning a picture on its side
    // changes nothing, as 1080 by 1920 is still 1080P, and a zero side gives an empty label.
    for (const Case& c : {Case{7680, 4320, "8K"}, Case{3840, 2160, "4K"}, Case{3840, 2159, "2K"},
                          Case{3840, 1600, "2K"}, Case{1920, 1080, "1080P"}, Case{1080, 1920, "1080P"},
                          Case{1280, 720, "720P"}, Case{854, 480, "HighDefinition"}, Case{640, 360, "StandardDefinition"},
                          Case{1, 1, "StandardDefinition"}, Case{0, 0, ""}, Case{1920, 0, ""}}) {
        EXPECT_EQ(VideoInfo::GetVideoDefinition(c.w, c.h), c.label) << c.w << "x" << c.h;
    }
}

TEST(BasicFacts, FromStreamOrEmpty) {
    const auto& clips = mediatest::Clips::get();
    auto mp4 = VideoInfo{}.GetVideoBasicInfo(clips.h264Mp4());
    ASSERT_TRUE(mp4.ok());
    EXPECT_EQ(mp4->Width, 320);
    EXPECT_EQ(mp4->Height, 240);
    // Just the first digit is compared, which leaves the decimals of the duration open.
    EXPECT_EQ(mp4->Duration.substr(0, 1), "4");
    auto missing = VideoInfo{}.GetVideoBasicInfo("/nonexistent.mp4");
    ASSERT_FALSE(missing.ok());
    // The text carries two prefixes, because the basic facts are built on the probe and wrap its
    // error in their own.
    EXPECT_EQ(missing.error().text().rfind("无法获取视频格式信息: 无法获取视频信息: ", 0), 0u);
}

}  // namespace
