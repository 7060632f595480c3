#pragma once
// Where a request comes from, as far as the administrative routes care.
#include "http/Context.h"

namespace middleware {

// True when the request carries an Origin header that is "null", unreadable, or names another
// host or port than the request's Host header: a page of another site is driving the browser.
bool IsCrossSiteRequest(const http::Request& req);

// True when the browser says the request comes from another site: "Sec-Fetch-Site: cross-site".
// Browsers send it on every request, also on those without an Origin header (images, links).
bool IsCrossSiteFetch(const http::Request& req);

// True when the request comes from this machine: the peer address is loopback (127.0.0.0/8, ::1
// or its IPv4-mapped form), the Host header names "localhost" or an IP address (a page that
// rebinds its own host name to 127.0.0.1 does not qualify), and no proxy forwarded it.
bool IsLocalMachineRequest(const http::Request& req);

}  // namespace middleware
