/*
 * Gathers the data the web client starts with, and reads or changes the general and play settings.
 * InitData loads both lists from the database before it looks at the configuration, and the first
 * failed load ends it with that error. SetConfig works in three steps: hash a new password, edit
 * the live configuration, then save it.
 */
#include "processors/App.h"

#include <stdexcept>

#include "core/Config.h"
#include "processors/FilesBases.h"
#include "processors/PerformerBases.h"
#include "utils/Password.h"

namespace processors {

namespace {

const char* const kLoginNeedsPassword = "开启管理需登录前，请先设置管理密码";

}  // namespace

utils::Result<App> App::InitData() {
    App app;
    auto filesBases = FilesBases{}.DataList();
    if (!filesBases) return filesBases.error();
    app.filesBases = std::move(*filesBases);
    auto performerBases = PerformerBases{}.DataList();
    if (!performerBases) return performerBases.error();
    app.performerBases = std::move(*performerBases);
    const auto cfg = core::GetConfig();
    app.appConfig.logoName = cfg->general.logoName;
    app.appConfig.isAdminLogin = cfg->general.isAdminLogin;
    return app;
}

datatype::App_SystemConfig App::GetConfig() {
    const auto cfg = core::GetConfig();
    // adminPassword is left unset, so a client that sends this record back unchanged keeps the
    // stored password.
    datatype::App_SystemConfig out;
    out.logoName = cfg->general.logoName;
    out.isAdminLogin = cfg->general.isAdminLogin;
    out.isAutoCreateM3u8 = cfg->general.isAutoCreateM3u8;
    out.language = cfg->general.language;
    out.notAllowServerOpenFile = cfg->general.notAllowServerOpenFile;
    out.playVideoFormats = cfg->play.playVideoFormats;
    out.playAudioFormats = cfg->play.playAudioFormats;
    return out;
}

utils::Error App::SetConfig(const datatype::App_SystemConfig& config) {
    // Stays empty when no new password was sent. Hashing comes before the update, so a throw
    // leaves the configuration untouched and the write lock is not held meanwhile.
    std::string passwordHash;
    if (!config.adminPassword.empty()) {
        try {
            passwordHash = utils::HashAdminPassword(config.adminPassword);
        } catch (const std::exception& e) {
            return utils::Error::plain(e.what());
        }
    }
    bool refused = false;
    // The check and the edit happen under the configuration's write lock, so a concurrent write
    // cannot clear the password between them.
    core::UpdateConfig([&](config::Config& cfg) {
        // With login on, no password sent and none stored, the call is refused; a stored hash or a
        // password in the same request lets it pass. The return precedes the first assignment, so
        // no setting is half applied.
        if (config.isAdminLogin && passwordHash.empty() && cfg.general.adminPassword.empty()) {
            refused = true;
            return;
        }
        cfg.general.logoName = config.logoName;
        cfg.general.isAdminLogin = config.isAdminLogin;
        if (!passwordHash.empty()) cfg.general.adminPassword = passwordHash;
        cfg.general.isAutoCreateM3u8 = config.isAutoCreateM3u8;
        cfg.general.language = config.language;
        cfg.general.notAllowServerOpenFile = config.notAllowServerOpenFile;
        cfg.play.playVideoFormats = config.playVideoFormats;
        cfg.play.playAudioFormats = config.playAudioFormats;
    });
    if (refused) return utils::Error::plain(kLoginNeedsPassword);
    return core::SaveConfig();
}

}  // namespace processors
