#pragma once
// The live configuration: loaded once at start, edited in place only by the settings endpoint.
// Readers take a snapshot; a writer publishes a whole new copy, so no reader sees a half-written
// value.
#include <functional>
#include <memory>

#include "config/Config.h"
#include "utils/Error.h"

namespace core {

// The configuration file, in the working directory.
inline constexpr const char* kConfigFile = "config.yaml";

std::shared_ptr<const config::Config> GetConfig();
void SetConfig(config::Config cfg);
// Copies the live record, applies `edit`, publishes the copy and returns it.
std::shared_ptr<const config::Config> UpdateConfig(const std::function<void(config::Config&)>& edit);

config::Config getDefaultConfig();
// Loads "config.yaml" from the working directory, creating it from the defaults when it cannot
// be read. Ends the process as the start-up rules say on a file that does not parse.
config::Config initConf();
utils::Error createDefaultConfig();
// Writes the live record as "config.yaml" (atomically: temporary file, then rename; mode 0600).
utils::Error SaveConfig();

}  // namespace core
