#pragma once
// Paging of list requests and the list answer {dataList, total}.
#include <array>
#include <cstdint>
#include <vector>

#include <boost/describe/class.hpp>

namespace datatype {

// Embedded (as a public base) in list requests: its keys stand at the top level of the request.
struct ParPaging {
    std::int64_t page = 0;    // the first page is 1
    std::int64_t limit = 0;   // rows per page
    bool fetchCount = false;  // count all matching rows too

    static constexpr std::array jsonRequired{"page", "limit"};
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
