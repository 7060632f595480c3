#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "ConfigScope.h"
#include "core/AtomicFile.h"
#include "core/ConfigYaml.h"

namespace {

using foundationtest::TempWorkDir;

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

unsigned modeOf(const std::filesystem::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

const char* const kDefaultYaml = R"(general:
    logoName: Trovix
    isAdminLogin: false
    adminPassword: ""
    isAutoCreateM3u8: true
    language: zhCn
    notAllowServerOpenFile: false
sqlite3:
    path: ./db/trovix.db
    loggerLevel: info
system:
    serverHost: 0.0.0.0
    port: 12345
    database: sqlite3
    filePath: ./db/
    Env: debug
    responseMsgLanguage: en
    logFilePath: ./err.log
    logLevel: Error
    updateSoftConfig: https://trovix-update.example.com/updateConfig/updateSoftConfig.json
play:
    playVideoFormats:
        - h264
        - vp8
        - vp9
        - av1
        - hevc
    playAudioFormats:
        - aac
        - opus
        - mp3
        - vorbis
        - pcm_s16le
        - pcm_s24le
jwt:
    expiresAt: 86400
    issuer: trovix
    audience: trovix
    subject: trovix
    privateKeyPath: ./cert/jwtPrivate.key
    publicKeyPath: ./cert/jwtPublic.key
mysql:
    host: 127.0.0.1
    port: 3306
    db: trovix
    user: root
    password: "807192"
    config: charset=utf8mb4&parseTime=True&loc=Local
    maxIdleConns: 3
    maxOpenConns: 20
    loggerLevel: info
cache:
    mode: freeCache
    redis:
        host: 127.0.0.1
        port: 6379
        password: zqzq
        db: 0
        defaultExpireSec: 3600
        minIdleConns: 5
        poolSize: 20
        connMaxIdleTime: 240
    freeCache:
        maxMemoryMB: 100
        defaultExpireSec: 3600
serverFileManagement:
    rootPath: []
)";

TEST(ConfigFile, MissingFileIsCreatedFromTheDefaultsPrivatelyAndLoaded) {
    TempWorkDir dir;
    testing::internal::CaptureStderr();
    const config::Config cfg = core::initConf();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile("config.yaml"), kDefaultYaml);
    EXPECT_EQ(modeOf("config.yaml"), 0600u);
    EXPECT_EQ(core::configToYaml(cfg), kDefaultYaml);
    EXPECT_NE(err.find("无法读取配置文件: open config.yaml: no such file or directory，将创建默认配置文件\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" 默认配置文件创建成功\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" config yamlFile load Init success.\n"), std::string::npos) << err;
}

TEST(ConfigFile, AnExistingFileIsNotMergedWithTheDefaults) {
    TempWorkDir dir;
    writeFile("config.yaml", "system:\n  port: 8080\n  env: release\nextra: 1\n");
    testing::internal::CaptureStderr();
    const config::Config cfg = core::initConf();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cfg.system.port, 8080);
    EXPECT_EQ(cfg.system.serverHost, "");
    EXPECT_EQ(cfg.system.Env, "");  // only "Env" with a capital E sets it
    EXPECT_EQ(cfg.cache.mode, "");
    EXPECT_EQ(cfg.mysql.port, 0);
    EXPECT_FALSE(cfg.general.isAutoCreateM3u8);
    EXPECT_TRUE(cfg.play.playVideoFormats.empty());
}

TEST(ConfigFile, ValuesOfEveryKindAreRead) {
    const auto cfg = core::configFromYaml(R"(
general: {isAdminLogin: yes, adminPassword: 123, logoName: "My: Lib"}
system:
    Env: release
    port: 0x1F90
    serverHost: ~
play:
    playVideoFormats: [h264, "null", ""]
serverFileManagement:
    rootPath:
cache:
    redis:
        port: -1
)");
    ASSERT_TRUE(cfg) << cfg.error().text();
    EXPECT_TRUE(cfg->general.isAdminLogin);
    EXPECT_EQ(cfg->general.adminPassword, "123");
    EXPECT_EQ(cfg->general.logoName, "My: Lib");
    EXPECT_EQ(cfg->system.Env, "release");
    EXPECT_EQ(cfg->system.port, 8080);
    EXPECT_EQ(cfg->system.serverHost, "");
    EXPECT_EQ(cfg->play.playVideoFormats, (std::vector<std::string>{"h264", "null", ""}));
    EXPECT_TRUE(cfg->serverFileManagement.rootPath.empty());
    EXPECT_EQ(cfg->cache.redis.port, -1);
    EXPECT_TRUE(core::configFromYaml(""));
}

TEST(ConfigFile, WrongTypesAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"system:\n    port: abc\n", "yaml: line 2: cannot unmarshal !!str `abc` into int64"},
        {"system:\n    port: \"8080\"\n", "yaml: line 2: cannot unmarshal !!str `8080` into int64"},
        {"system:\n    port: 1.5\n", "yaml: line 2: cannot unmarshal !!float `1.5` into int64"},
        {"system:\n    port: 99999999999999999999\n", "yaml: line 2: cannot unmarshal !!int `99999999999999999999` into int64"},
        {"general:\n    isAdminLogin: maybe\n", "yaml: line 2: cannot unmarshal !!str `maybe` into bool"},
        {"play:\n    playVideoFormats: h264\n", "yaml: line 2: cannot unmarshal !!str `h264` into []string"},
        {"system: 5\n", "yaml: line 1: cannot unmarshal !!int `5` into config.System"},
        {"- a\n- b\n", "yaml: line 1: cannot unmarshal !!seq into config.Config"},
        {"general:\n    logoName: [a]\n", "yaml: line 2: cannot unmarshal !!seq into string"},
    };
    for (const auto& [text, message] : cases) {
        const auto cfg = core::configFromYaml(text);
        ASSERT_FALSE(cfg) << text;
        EXPECT_EQ(cfg.error().text(), message);
    }
    const auto broken = core::configFromYaml("system: [unclosed\n");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text().rfind("yaml: ", 0), 0u);
}

TEST(ConfigFile, AWrongTypeInTheFileEndsTheStartWithStatusOne) {
    TempWorkDir dir;
    writeFile("config.yaml", "system:\n    port: abc\n");
    EXPECT_EXIT(core::initConf(), testing::ExitedWithCode(1),
                "[0-9]{2}:[0-9]{2}:[0-9]{2} config Init Unmarshal: yaml: line 2: cannot unmarshal !!str `abc` into int64");
}

TEST(ConfigFile, SaveWritesTheLiveRecordWholeAndItReadsBack) {
    TempWorkDir dir;
    config::Config cfg = core::getDefaultConfig();
    cfg.general.adminPassword = "p@ss: #word\n\"quoted\"";
    cfg.general.logoName = "true";
    cfg.mysql.password = "-1";
    cfg.serverFileManagement.rootPath = {"/srv/media", "/home/x y", "0.5", "yes", "- dash", "[x]"};
    cfg.play.playAudioFormats = {};
    cfg.jwt.privateKeyPem = "never written";
    foundationtest::ConfigScope scope([&](config::Config& live) { live = cfg; });
    testing::internal::CaptureStderr();
    ASSERT_FALSE(core::SaveConfig());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" 配置文件保存成功\n"), std::string::npos);
    const std::string text = readFile("config.yaml");
    EXPECT_EQ(text.find("never written"), std::string::npos);
    EXPECT_NE(text.find("    playAudioFormats: []\n"), std::string::npos);
    EXPECT_NE(text.find("    logoName: \"true\"\n"), std::string::npos);
    EXPECT_EQ(modeOf("config.yaml"), 0600u);
    const auto back = core::configFromYaml(text);
    ASSERT_TRUE(back) << back.error().text();
    cfg.jwt.privateKeyPem.clear();
    EXPECT_EQ(core::configToYaml(*back), core::configToYaml(cfg));
    EXPECT_EQ(back->general.adminPassword, cfg.general.adminPassword);
    EXPECT_EQ(back->serverFileManagement.rootPath, cfg.serverFileManagement.rootPath);
    EXPECT_EQ(back->mysql.password, "-1");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

[[noreturn]] void saveWithTinyFileLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto err = core::writeFileAtomic("config.yaml", std::string(4096, 'x'), 0600);
    std::fprintf(stderr, "%s", err.text().c_str());
    std::exit(err ? 3 : 0);
}

TEST(ConfigFile, AFailedSaveLeavesTheOldFileWhole) {
    TempWorkDir dir;
    const std::string old = std::string(kDefaultYaml);
    writeFile("config.yaml", old);
    // In a child whose file-size limit is too small for the new text, the write fails midway.
    EXPECT_EXIT(saveWithTinyFileLimit(), testing::ExitedWithCode(3), "write .*config.yaml.tmp-.*: file too large");
    EXPECT_EQ(readFile("config.yaml"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);

    // A target that cannot be replaced (a folder) reports the failure and leaves no temporary file.
    std::filesystem::remove("config.yaml");
    std::filesystem::create_directories("config.yaml/keep");
    core::SetConfig(core::getDefaultConfig());
    const auto err = core::SaveConfig();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text().rfind("写入配置文件失败: rename config.yaml: ", 0), 0u) << err.text();
    EXPECT_TRUE(std::filesystem::exists("config.yaml/keep"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

TEST(ConfigFile, DefaultFileThatCannotBeWrittenStopsTheStart) {
    TempWorkDir dir;
    std::filesystem::create_directories("config.yaml/keep");  // unreadable as a file, not replaceable
    EXPECT_EXIT(core::initConf(), testing::ExitedWithCode(2), "panic: 创建默认配置文件失败:写入默认配置文件失败: rename");
}

TEST(LiveConfig, ReadersKeepTheirSnapshotWhileAWriterPublishes) {
    core::SetConfig(core::getDefaultConfig());
    const auto before = core::GetConfig();
    const auto after = core::UpdateConfig([](config::Config& c) { c.general.isAdminLogin = true; });
    EXPECT_FALSE(before->general.isAdminLogin);
    EXPECT_TRUE(after->general.isAdminLogin);
    EXPECT_TRUE(core::GetConfig()->general.isAdminLogin);
}

TEST(LiveConfig, ConcurrentEditsAreNotLost) {
    core::SetConfig(core::getDefaultConfig());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                core::UpdateConfig([](config::Config& c) { ++c.jwt.expiresAt; });
                EXPECT_EQ(core::GetConfig()->general.logoName, "Trovix");
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(core::GetConfig()->jwt.expiresAt, 86400 + 2000);
}

TEST(MysqlDsn, IsBuiltWithoutEscaping) {
    config::Mysql m = core::getDefaultConfig().mysql;
    m.password = "p@s/s";
    EXPECT_EQ(m.Dsn(), "root:p@s/s@tcp(127.0.0.1:3306)/trovix?charset=utf8mb4&parseTime=True&loc=Local");
}

}  // namespace
