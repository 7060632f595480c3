#include "db/Errors.h"

namespace db {

utils::Error ErrRecordNotFound() { return utils::Error::plain("record not found"); }

bool IsRecordNotFound(const utils::Error& e) { return e.is(ErrRecordNotFound()); }

utils::Error ErrWhereRequired() { return utils::Error::plain("WHERE conditions required"); }

}  // namespace db
