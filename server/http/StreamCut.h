#pragma once
// Thrown by a stream source whose stream stops before its end for a reason other than its
// reader leaving (the server stopped it, its program failed). The stream pump ends the answer as
// a failure: no end marker, the connection closed, so the client knows it was cut and never
// takes what it got for the whole.
#include <stdexcept>

namespace http {

class StreamCut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace http
