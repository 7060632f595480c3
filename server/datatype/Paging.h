#pragma once
// Paging of list requests and the list answer {dataList, total}.
#include <array>
#include <cstdint>
#include <vector>

#include <boost/describe/class.hpp>

#include "utils/Error.h"

namespace datatype {

// Embedded (as a public base) in list requests: its keys stand at the top level of the request.
// Every paged route takes its rows to skip from Offset(), which holds the one paging rule; the
// handler answers its failure with code 5 before the service runs.
struct ParPaging {
    std::int64_t page = 0;    // the first page is 1
    std::int64_t limit = 0;   // rows per page
    bool fetchCount = false;  // count all matching rows too

    static constexpr std::array jsonRequired{"page", "limit"};
    // The most rows one page may ask for. Every client asks far fewer (the web client's page
    // size, the TV-box feed); a larger page would hold a whole library in one answer.
    static constexpr std::int64_t kMaxLimit = 1000;

    // What a page below 1 means to a route: a refusal, or the first page.
    enum class LowPage { Refused, First };

    // The rows before the page: (page - 1) × limit. Fails when the limit is below 1 (it would
    // mean "no limit" to one database and an error to the other) or above kMaxLimit (refused
    // rather than cut, so that no client pages on with rows silently left out), when the page is
    // below 1 and `low` refuses it, and when the product does not fit in 64 bits (never capped:
    // a capped offset would answer an empty page for a request that makes no sense).
    [[nodiscard]] utils::Result<std::int64_t> Offset(LowPage low = LowPage::Refused) const;
};
BOOST_DESCRIBE_STRUCT(ParPaging, (), (page, limit, fetchCount))

// The answer of a paged list: the page's rows ([] when empty) and the total count (0 unless asked).
template <class T>
struct ResDataList {
    std::vector<T> dataList;
    std::int64_t total = 0;

    BOOST_DESCRIBE_CLASS(ResDataList, (), (dataList, total), (), ())
};

}  // namespace datatype
