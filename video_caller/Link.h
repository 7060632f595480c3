#pragma once
// Turning a trovixvideoplay link back into the server's stream address.
#include <string>
#include <string_view>

namespace videocaller {

// Drops one double quote at each end and a leading "trovixvideoplay://", then mends a scheme that
// lost its colon ("http//" → "http://", "https//" → "https://"). Nothing else is changed.
std::string repairLink(std::string_view argument);

// Only web addresses are handed to a player: anything else (an option such as "--fs" that a page
// could send through the link) must never reach its command line.
bool isStreamAddress(std::string_view address);

}  // namespace videocaller
