#pragma once
// The Range header of a request for a file of known size.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace http {

struct Whole {};    // serve the whole file (no usable Range)
struct Invalid {};  // malformed or unsatisfiable Range
struct ByteRange {
    std::uint64_t start, length;  // never empty, never past the end of the file
};
using RangeResult = std::variant<Whole, Invalid, ByteRange>;

// One range is served; a list of several satisfiable ranges is answered with the whole file.
RangeResult parseRange(std::string_view header, std::uint64_t size);

}  // namespace http
