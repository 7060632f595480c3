/*
 * Tests the parts that take a player link to a running player: link repair, the configuration
 * reader, the program taken from a command line and the lookup of the default player. The
 * file-based tests share a fixture that gives each test a temporary directory of its own. Tests
 * that depend on installed programs or desktop settings first point the environment variables into
 * that directory, so the machine's own setup doesn't decide the result.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "DefaultPlayer.h"
#include "Link.h"
#include "PlayerConfig.h"

namespace {

namespace fs = std::filesystem;

TEST(VideoCallerLink, RepairAndCheck) {
    struct Case {
        std::string argument, address;
        bool stream;
    };
    // The first case loses its quotes, then the link scheme, and then gets its colon back. Percent
    // escapes stay undecoded, and the scheme is matched in lower case only. "--fs" passes through
    // the repair unchanged; it is isStreamAddress that turns it down.
    const Case cases[] = {
        {"\"trovixvideoplay://http//127.0.0.1:12345/api/video/mp4/abc/v.mp4\"",
         "http://127.0.0.1:12345/api/video/mp4/abc/v.mp4", true},
        {"trovixvideoplay://https//h/api/video/mp4/abc/v.mp4", "https://h/api/video/mp4/abc/v.mp4",
         true},
        {"trovixvideoplay://http://h/v.mp4", "http://h/v.mp4", true},
        {"http//h/v.mp4", "http://h/v.mp4", true},
        {"trovixvideoplay://h%20x/v.mp4", "h%20x/v.mp4", false},
        {"trovixvideoplay://--fs", "--fs", false},
        {"\"\"", "", false},
        {"trovixvideoplay://file:///etc/passwd", "file:///etc/passwd", false},
        {"TROVIXVIDEOPLAY://http//h", "TROVIXVIDEOPLAY://http//h", false},
    };
    for (const auto& c : cases) {
        const std::string address = videocaller::repairLink(c.argument);
        EXPECT_EQ(address, c.address) << c.argument;
        EXPECT_EQ(videocaller::isStreamAddress(address), c.stream) << c.argument;
    }
}

class VideoCallerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "trovix-caller-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the writable buffer, and
        // the final name is known only after the call.
        ASSERT_TRUE(mkdtemp(templ.data()));
        dir = templ;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Creates the parent directories as needed. Binary mode keeps "\r\n" as written, and the
    // temporary stream closes at the end of its statement, so the file is complete when the path
    // is returned.
    fs::path write(const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    fs::path dir;
};

TEST_F(VideoCallerFiles, ConfigTable) {
    struct Case {
        std::string text;
        std::string player;  // or the start of the error text
        bool ok;
    };
    const Case cases[] = {
        {"{\r\n  \"palyerPath\": \"\"\r\n}\r\n", "", true},
        {R"({"palyerPath": "/usr/bin/mpv"})", "/usr/bin/mpv", true},
        {R"({"playerPath": "/usr/bin/mpv"})", "", true},
        {R"({"palyerPath": 3})", "", true},
        {R"({"other": [1, -2.5e3, {"x": null}, true, false], "palyerPath": "/a\u00e9\ud83c\udfac\/\"b\""})",
         "/a\u00e9\U0001F3AC/\"b\"", true},
        {R"({"nested": {"palyerPath": "/inner"}})", "", true},
        {"{not json", "解析配置文件失败: ", false},
        {"", "解析配置文件失败: ", false},
        {R"({"palyerPath": "/a"} trailing)", "解析配置文件失败: ", false},
        {R"({"palyerPath": "/a",})", "解析配置文件失败: ", false},
        {R"({"palyerPath": "\ud800"})", "解析配置文件失败: ", false},
        {"{\"palyerPath\": \"a\tb\"}", "解析配置文件失败: ", false},
        {R"([01])", "解析配置文件失败: ", false},
        {std::string(100, '[') + std::string(100, ']'), "解析配置文件失败: ", false},
    };
    for (const auto& c : cases) {
        const auto result = videocaller::ReadConfig(write("config.json", c.text));
        // Index 0 holds the configuration and 1 the error text. ASSERT stops here on a mismatch,
        // because std::get on the other alternative would throw.
        ASSERT_EQ(result.index() == 0, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::get<0>(result).PlayerPath, c.player) << c.text;
        } else {
            // Only the start is compared, since the reader's own message with its offset follows.
            EXPECT_TRUE(std::get<1>(result).starts_with(c.player)) << std::get<1>(result);
        }
    }
    const auto missing = videocaller::ReadConfig(dir / "absent.json");
    ASSERT_EQ(missing.index(), 1u);
    EXPECT_TRUE(std::get<1>(missing).starts_with("无法打开配置文件: "));
}

TEST_F(VideoCallerFiles, PlayerFromCommandLine) {
    const auto bin = write("bin/stubplayer", "#!/bin/sh\n");
    // The PATH search accepts only executable files, so the stub needs its execute permission.
    fs::permissions(bin, fs::perms::owner_all);
    // PATH holds nothing but the stub's directory, so "absent-player" can't be found on any
    // machine.
    setenv("PATH", (dir / "bin").c_str(), 1);
    struct Case {
        std::string command, result;
        bool ok;
    };
    // Only the first word counts, so field codes such as %U disappear, and quotes keep a path with
    // spaces in one piece. A bare name becomes a full path if it is on PATH and otherwise stays as
    // written.
    const Case cases[] = {
        {"stubplayer --fullscreen %U", bin.string(), true},
        {"'/opt/My Player/play' %f", "/opt/My Player/play", true},
        {"\"/opt/My Player/play\" \"%f\"", "/opt/My Player/play", true},
        {"absent-player %U", "absent-player", true},
        {"\"unterminated", "无法解析命令行: \"unterminated", false},
        {"   ", "无法解析命令行:    ", false},
    };
    for (const auto& c : cases) {
        const auto result = videocaller::playerFromCommandLine(c.command);
        ASSERT_EQ(result.index() == 0, c.ok) << c.command;
        EXPECT_EQ(c.ok ? std::get<0>(result) : std::get<1>(result), c.result) << c.command;
    }
}

TEST_F(VideoCallerFiles, DefaultPlayerFromTheDesktopAssociations) {
    const auto bin = write("bin/stubplayer", "#!/bin/sh\n");
    fs::permissions(bin, fs::perms::owner_all);
    setenv("PATH", (dir / "bin").c_str(), 1);
    // The home directories hold the test's own entries, while the system lists point to a
    // directory that is never created, which hides the applications installed on the machine.
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir / "none").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (dir / "none").c_str(), 1);
    // (GIO reads these once per process: the case without an association is in the script
    // test, which starts the program afresh.)

    write("share/applications/stub.desktop",
          "[Desktop Entry]\nType=Application\nName=Stub\nExec=stubplayer --fs %U\n"
          "MimeType=video/mp4;\n");
    // The association names the desktop file by its ID, which has to match the file written under
    // share/applications.
    write("config/mimeapps.list", "[Default Applications]\nvideo/mp4=stub.desktop\n");
    const auto player = videocaller::GetDefaultMediaPlayer();
    ASSERT_EQ(player.index(), 0u) << std::get<1>(player);
    EXPECT_EQ(std::get<0>(player).program, bin.string());
}

}  // namespace
