/*
 * Returns an owned copy of the first address found; a final "-url" with nothing after it is passed
 * over, leaving the default.
 */
#include "UrlArgs.h"

namespace desktop {

std::string parseURLFromArgs(const std::vector<std::string_view>& args) {
    constexpr std::string_view joined = "-url=";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-url" && i + 1 < args.size()) return std::string(args[i + 1]);
        if (args[i].starts_with(joined)) return std::string(args[i].substr(joined.size()));
    }
    return std::string(kDefaultUrl);
}

}  // namespace desktop
