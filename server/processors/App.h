#pragma once
// What the web client needs at start (settings it shows, files bases, performer bases), the
// general and play settings, and the update description. Stateless.
#include <chrono>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "datatype/App.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

// Also the answer record of the application-data route.
struct App {
    datatype::App_Config appConfig;
    std::vector<models::FilesBases> filesBases;
    std::vector<models::PerformerBases> performerBases;

    // Files bases (with relations) and performer bases, then the logo name and login switch.
    static utils::Result<App> InitData();
    // The settings from the live configuration; the stored password is never given out.
    static datatype::App_SystemConfig GetConfig();
    // Writes the settings into the live configuration and rewrites "config.yaml". An empty
    // password keeps the stored one; a new one is stored as a salted hash. Switching admin login
    // on while no password is stored or sent is refused and changes nothing.
    static utils::Error SetConfig(const datatype::App_SystemConfig& config);
    // The body of an HTTP GET of `url`, whatever the status, as text. Failures:
    // "请求更新配置失败: …" (no answer) and "读取更新配置失败: …" (answer broken off).
    static utils::Result<std::string> GetUpdateSoftConfig(const std::string& url,
                                                          std::chrono::milliseconds timeLimit = std::chrono::seconds(15));
};
BOOST_DESCRIBE_STRUCT(App, (), (appConfig, filesBases, performerBases))

}  // namespace processors
