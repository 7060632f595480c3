/*
 * Stores the descriptor's owner in the request context under a key made from its number, so the
 * returned path stays valid while the context holds it.
 */
#include "response/OpenedFile.h"

#include <memory>

#include "http/UniqueFd.h"

namespace response {

std::string KeepOpenedFile(http::Context& c, int fd) {
    const std::string number = std::to_string(fd);
    c.set("response.openedFile." + number, std::make_shared<http::UniqueFd>(fd));
    return "/proc/self/fd/" + number;
}

void SendOpenedFile(http::Context& c, int fd) { c.res.sendFile(KeepOpenedFile(c, fd)); }

}  // namespace response
