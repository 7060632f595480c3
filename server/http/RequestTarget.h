#pragma once
// The request target as received: the path the router matches and the raw query.
#include "http/Context.h"

namespace http {

// Fills req.path (percent-decoded, "+" kept) and req.rawQuery from req.target; an absolute-form
// target ("http://host/x") is cut down to its path first. False for a target that names no path
// or holds a malformed escape.
bool splitTarget(Request& req);

}  // namespace http
