#include "db/Errors.h"

namespace db {

// Made once: IsRecordNotFound recognises this very error, not its text.
utils::Error ErrRecordNotFound() {
    static const utils::Error notFound = utils::Error::plain("record not found");
    return notFound;
}

bool IsRecordNotFound(const utils::Error& e) { return e.is(ErrRecordNotFound()); }

utils::Error ErrWhereRequired() {
    static const utils::Error whereRequired = utils::Error::plain("WHERE conditions required");
    return whereRequired;
}

}  // namespace db
