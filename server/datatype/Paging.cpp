/*
 * Turns a page number and page size into the count of rows to skip, or an error. Page 3 with limit
 * 20 skips 40.
 */
#include "datatype/Paging.h"

#include <string>

namespace datatype {

utils::Result<std::int64_t> ParPaging::Offset(LowPage low) const {
    if (limit < 1 || (page < 1 && low == LowPage::Refused)) {
        return utils::Error::plain(low == LowPage::Refused ? "page and limit must be at least 1"
                                                           : "limit must be at least 1");
    }
    if (limit > kMaxLimit) return utils::Error::plain("limit must be at most " + std::to_string(kMaxLimit));
    std::int64_t skip = 0;
    // Page 1, and a lower page where allowed, skips 0 and never reaches the subtraction.
    if (page > 1 && __builtin_mul_overflow(page - 1, limit, &skip)) return utils::Error::plain("page out of range");
    return skip;
}

}  // namespace datatype
