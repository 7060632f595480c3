#pragma once
// Answers a file that was opened beforehand (beneath its folder, as a regular file) through the
// HTTP layer's file answer, without looking it up by name again: a link swapped in between the
// check and the send changes nothing.
#include <string>

#include "http/Context.h"

namespace response {

// Takes `fd` over, keeps it open as long as the request, and gives the path that names it for
// the file answer (c.res.sendFile). The type is sniffed unless Content-Type is set.
std::string KeepOpenedFile(http::Context& c, int fd);

// The same, sent: the file's bytes with byte ranges and conditional requests.
void SendOpenedFile(http::Context& c, int fd);

}  // namespace response
