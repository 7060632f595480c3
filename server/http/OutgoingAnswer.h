#pragma once
// What goes out for a response: its head with the framing chosen, and where its body comes from.
// Made on the worker that ran the handler, because a file answer opens (and, when small, reads)
// its file there and not on a thread that serves connections.
#include <cstddef>
#include <optional>
#include <string>

#include "http/Context.h"
#include "http/FileAnswer.h"

namespace http {

enum class Framing { None, Length, Chunked, UntilClose };

struct OutgoingAnswer {
    std::string head;  // status line and header fields, up to the blank line
    Framing framing = Framing::Length;
    bool keepAlive = false;
    bool sendsBody = false;          // false for HEAD and for statuses without a body
    std::optional<FileSlice> slice;  // file bytes to send; otherwise the body is res.body or res.stream
};

// Settles the answer to `req`: status, framing, header fields. A small file is read into
// `res.body`, so that it leaves with the head in one write.
OutgoingAnswer prepareAnswer(const Request& req, Response& res, unsigned version, bool keepAlive);

std::string chunkSizeLine(std::size_t size);  // "1a2b\r\n"

}  // namespace http
