#pragma once
// Streaming reader of multipart/form-data bodies. The body is fed in pieces as it arrives; plain
// fields are kept in memory (bounded), file parts go straight to temporary files, which are
// removed when the reader is destroyed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/Context.h"

namespace http {

class MultipartReader {
public:
    // `boundary` as named in the Content-Type; plain field values may hold `maxFieldBytes` in
    // total; at most `maxParts` parts are read.
    MultipartReader(std::string boundary, std::filesystem::path tempDir, std::size_t maxFieldBytes,
                    std::size_t maxParts = 1000);
    ~MultipartReader();
    MultipartReader(const MultipartReader&) = delete;
    MultipartReader& operator=(const MultipartReader&) = delete;

    // The boundary of a "multipart/form-data" Content-Type, or nothing for any other type.
    static std::optional<std::string> boundaryOf(std::string_view contentType);

    // Takes the next piece of the body. Returns false once the body is malformed (see error());
    // later pieces are then ignored.
    bool feed(std::string_view data);
    // The body has ended: true when it was complete.
    bool finish();

    const std::string& error() const { return error_; }
    const std::vector<FormPart>& parts() const { return parts_; }

private:
    enum class State { Preamble, AfterDelimiter, Headers, Body, Skip, Epilogue, Failed };

    bool fail(std::string message);
    bool startPart(std::string_view headerBlock);
    // Takes a piece in a part's body where it lies, when no delimiter is in it or at its seam
    // with the kept tail; false when it needs the general path.
    bool passThrough(std::string_view data);
    bool writeToPart(std::string_view data, std::string_view more = {});
    bool writeFile(std::string_view data);  // all of it into the open temporary file
    bool endPart();

    std::string delimiter_;  // CRLF "--" boundary
    std::filesystem::path tempDir_;
    std::size_t maxFieldBytes_;
    std::size_t maxParts_;
    std::size_t fieldBytes_ = 0;
    State state_ = State::Preamble;
    std::string pending_;
    std::vector<FormPart> parts_;
    int fileFd_ = -1;  // the open temporary file of the current file part
    std::vector<std::filesystem::path> tempFiles_;
    std::string error_;
};

}  // namespace http
