#include "config/Config.h"

namespace config {

std::string Mysql::Dsn() const {
    return user + ":" + password + "@tcp(" + host + ":" + std::to_string(port) + ")/" + db + "?" + config;
}

}  // namespace config
