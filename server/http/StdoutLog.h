#pragma once
// Standard output shared by every thread of the server: each text goes out whole, never mixed
// with another, and in the order given.
#include <string_view>

namespace http {

// Writes at once (after anything still buffered); for rare reports that must not wait.
void writeStdout(std::string_view text);

// Buffers the text; a background thread writes it out within a few tens of milliseconds, so that
// a busy server pays one write for many request lines instead of one each.
void writeStdoutSoon(std::string_view text);

// Writes out whatever is buffered, now.
void flushStdout();

}  // namespace http
