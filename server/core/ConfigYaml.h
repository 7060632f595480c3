#pragma once
// The YAML form of the configuration record ("config.yaml").
#include <string>
#include <string_view>

#include "config/Config.h"
#include "utils/Error.h"

namespace core {

// Every key in record order, four spaces per level, lists as block sequences ("[]" when empty),
// texts plain unless plain YAML would read them as something else (then double-quoted).
std::string configToYaml(const config::Config& cfg);

// Reads the YAML text into a record that starts with every field empty, zero or false: missing
// keys keep that zero value, unknown keys are ignored, keys match exactly (case matters). Fails on
// text that is not YAML or a value that does not fit its key's type.
utils::Result<config::Config> configFromYaml(std::string_view text);

}  // namespace core
