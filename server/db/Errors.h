#pragma once
// The data layer's own errors.
#include "utils/Error.h"

namespace db {

// A read of one row that finds none.
utils::Error ErrRecordNotFound();
bool IsRecordNotFound(const utils::Error& e);

// An update or delete without any condition (it would touch every row): refused.
utils::Error ErrWhereRequired();

}  // namespace db
