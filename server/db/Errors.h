#pragma once
// The data layer's own errors.
#include "utils/Error.h"

namespace db {

// A read of one row that finds none.
utils::Error ErrRecordNotFound();
bool IsRecordNotFound(const utils::Error& e);

// `row`, or `notFound` in place of "record not found".
template <class T>
utils::Result<T> NotFoundAs(utils::Result<T> row, utils::Error notFound) {
    if (!row && IsRecordNotFound(row.error())) return notFound;
    return row;
}

// An update or delete without any condition (it would touch every row): refused.
utils::Error ErrWhereRequired();

}  // namespace db
