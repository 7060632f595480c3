/*
 * Turns the received target into a decoded path and a raw query; an absolute-form target is first
 * rewritten in place, and "*" passes as a path of its own.
 */
#include "http/RequestTarget.h"

#include "http/UrlCoding.h"

namespace http {

bool splitTarget(Request& req) {
    std::string_view target = req.target;
    if (target == "*") {
        req.path.assign(1, '*');  // (assigning the literal trips a false -Wrestrict in GCC 12)
        return true;
    }
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.substr(0, scheme.size()) != scheme) continue;
        std::size_t slash = target.find('/', scheme.size());
        // target views req.target, so the tail is copied out before the assignment overwrites it,
        // and the view is then renewed.
        req.target = slash == std::string_view::npos ? "/" : std::string(target.substr(slash));
        target = req.target;
    }
    if (target.empty() || target.front() != '/') return false;
    std::size_t question = target.find('?');
    auto path = percentDecode(target.substr(0, question), false);
    if (!path) return false;
    req.path = std::move(*path);
    req.rawQuery = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
    return true;
}

}  // namespace http
