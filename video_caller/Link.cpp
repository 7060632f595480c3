/*
 * Turns a link argument into a stream address and tells whether the result is a web address.
 */
#include "Link.h"

namespace videocaller {

std::string repairLink(std::string_view argument) {
    // The quotes go first, as the scheme is only recognised at the very start.
    if (argument.starts_with('"')) argument.remove_prefix(1);
    if (argument.ends_with('"')) argument.remove_suffix(1);
    constexpr std::string_view scheme = "trovixvideoplay://";
    if (argument.starts_with(scheme)) argument.remove_prefix(scheme.size());
    std::string address(argument);
    if (address.starts_with("http//")) {
        address.replace(0, 6, "http://");
    } else if (address.starts_with("https//")) {
        address.replace(0, 7, "https://");
    }
    return address;
}

bool isStreamAddress(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

}  // namespace videocaller
