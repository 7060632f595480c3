#pragma once
// Records of the application routes: the start-up data the web client reads and the general and
// play settings it reads and writes.
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

namespace datatype {

struct App_Config {
    std::string logoName;
    bool isAdminLogin = false;
};
BOOST_DESCRIBE_STRUCT(App_Config, (), (logoName, isAdminLogin))

// Body of the settings write and answer of the settings read; no member is required.
struct App_SystemConfig : App_Config {
    std::string adminPassword;
    bool isAutoCreateM3u8 = false;
    std::string language;
    bool notAllowServerOpenFile = false;
    std::vector<std::string> playVideoFormats;
    std::vector<std::string> playAudioFormats;
};
BOOST_DESCRIBE_STRUCT(App_SystemConfig, (App_Config),
                      (adminPassword, isAutoCreateM3u8, language, notAllowServerOpenFile,
                       playVideoFormats, playAudioFormats))

}  // namespace datatype
