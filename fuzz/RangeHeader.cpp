// The Range header against files of several sizes: a range served is never empty and never
// reaches past the end of the file.
#include <string_view>

#include "FuzzEntry.h"
#include "http/RangeHeader.h"

namespace fuzz {

int rangeHeader(const std::uint8_t* data, std::size_t size) {
    std::string_view header(reinterpret_cast<const char*>(data), size);
    for (std::uint64_t fileSize : {0ull, 1ull, 100ull, 1ull << 40, ~0ull}) {
        http::RangeResult r = http::parseRange(header, fileSize);
        if (const auto* range = std::get_if<http::ByteRange>(&r)) {
            FUZZ_CHECK(range->length > 0);
            FUZZ_CHECK(range->start < fileSize);
            FUZZ_CHECK(range->length <= fileSize - range->start);
        }
    }
    return 0;
}

}  // namespace fuzz

TROVIX_FUZZ_ENTRY(fuzz::rangeHeader)
