/*
 * Holds the live configuration as an immutable record behind an atomic shared pointer and moves it
 * to and from the YAML file. Readers load the pointer without locking; writers take one mutex,
 * build a new record and swap it in. At start, initConf reads or creates the file and returns the
 * record, which becomes live only through SetConfig.
 */
#include "core/Config.h"

#include <atomic>
#include <mutex>

#include "core/AtomicFile.h"
#include "core/ConfigYaml.h"
#include "core/Log.h"

namespace core {
namespace {

// The file holds passwords: only its owner may read it.
constexpr unsigned kConfigFileMode = 0600;

// Created on first use with a default-constructed record, so GetConfig returns a record, not null,
// even before SetConfig.
std::atomic<std::shared_ptr<const config::Config>>& live() {
    static std::atomic<std::shared_ptr<const config::Config>> cfg{std::make_shared<const config::Config>()};
    return cfg;
}

// Serialises writers: edits of the live record, and saves of it, happen one at a time.
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

// The caller keeps this snapshot alive and unchanged; later edits show only in a new call.
std::shared_ptr<const config::Config> GetConfig() { return live().load(); }

void SetConfig(config::Config cfg) {
    std::lock_guard lock(writeMutex());
    live().store(std::make_shared<const config::Config>(std::move(cfg)));
}

// The edit runs while writeMutex is held, so it must not call SetConfig, UpdateConfig or
// SaveConfig: they lock the same non-recursive mutex.
std::shared_ptr<const config::Config> UpdateConfig(const std::function<void(config::Config&)>& edit) {
    std::lock_guard lock(writeMutex());
    // Working on a copy also means that an edit that throws publishes nothing.
    auto copy = std::make_shared<config::Config>(*live().load());
    edit(*copy);
    std::shared_ptr<const config::Config> published = std::move(copy);
    live().store(published);
    return published;
}

config::Config getDefaultConfig() {
    config::Config c;
    // These braced lists fill members by position, so inserting or reordering members in the
    // struct would shift the values.
    c.general = {"Trovix", false, "", true, "zhCn", false};
    c.sqlite3 = {"./db/trovix.db", "info"};
    c.system.serverHost = "0.0.0.0";
    c.system.port = 12345;
    c.system.database = "sqlite3";
    c.system.filePath = "./db/";
    c.system.Env = "debug";
    c.system.responseMsgLanguage = "en";
    c.system.logFilePath = "./err.log";
    c.system.logLevel = "Error";
    c.system.updateSoftConfig = "https://trovix-update.example.com/updateConfig/updateSoftConfig.json";
    c.play.playVideoFormats = {"h264", "vp8", "vp9", "av1", "hevc"};
    c.play.playAudioFormats = {"aac", "opus", "mp3", "vorbis", "pcm_s16le", "pcm_s24le"};
    c.jwt.expiresAt = 86400;
    c.jwt.issuer = c.jwt.audience = c.jwt.subject = "trovix";
    c.jwt.privateKeyPath = "./cert/jwtPrivate.key";
    c.jwt.publicKeyPath = "./cert/jwtPublic.key";
    c.mysql.host = "127.0.0.1";
    c.mysql.port = 3306;
    c.mysql.db = "trovix";
    c.mysql.user = "root";
    c.mysql.password = "807192";
    c.mysql.config = "charset=utf8mb4&parseTime=True&loc=Local";
    c.mysql.maxIdleConns = 3;
    c.mysql.maxOpenConns = 20;
    c.mysql.loggerLevel = "info";
    c.cache.mode = "freeCache";
    c.cache.redis = {"127.0.0.1", 6379, "zqzq", 0, 3600, 5, 20, 240};
    c.cache.freeCache = {100, 3600};
    return c;
}

utils::Error createDefaultConfig() {
    if (auto err = writeFileAtomic(kConfigFile, configToYaml(getDefaultConfig()), kConfigFileMode))
        return utils::Error::plain("写入默认配置文件失败: " + err.text());
    StdLog("默认配置文件创建成功");
    return {};
}

config::Config initConf() {
    auto text = readWholeFile(kConfigFile);
    if (!text) {
        StdLog("无法读取配置文件: " + text.error().text() + "，将创建默认配置文件");
        if (auto err = createDefaultConfig()) Panic("创建默认配置文件失败:" + err.text());
        // The new file is read back rather than using the defaults directly, so both paths go
        // through the same parser below.
        text = readWholeFile(kConfigFile);
        if (!text) Panic("重新读取配置文件失败:" + text.error().text());
    }
    auto cfg = configFromYaml(*text);
    if (!cfg) StdLogFatal("config Init Unmarshal: " + cfg.error().text());
    cfg->serverFileManagement.makeRootsAbsolute();
    StdLog("config yamlFile load Init success.");
    return std::move(*cfg);
}

utils::Error SaveConfig() {
    // Held until the file is written, so two saves cannot overlap and no edit is published midway.
    // UpdateConfig has released the lock by the time a save follows, so the save writes whatever
    // record is live then.
    std::lock_guard lock(writeMutex());
    if (auto err = writeFileAtomic(kConfigFile, configToYaml(*live().load()), kConfigFileMode))
        return utils::Error::plain("写入配置文件失败: " + err.text());
    StdLog("配置文件保存成功");
    return {};
}

}  // namespace core
