#pragma once
// Creating a row at the end of its ordered group: sort = the group's row count + 1.
#include <cstdint>
#include <mutex>
#include <string>

#include "core/Database.h"
#include "core/Id.h"
#include "db/Session.h"
#include "utils/Error.h"

namespace processors {

// Makes `rec` a new enabled row (new id, current time, status on) at the end of its group and
// gives its id: counts the group with `count(tx)`, sets sort to the count + 1 and runs
// `insert(tx)`, all in one transaction on a fresh session, so the count and the insert see the
// same rows. The transaction alone is not enough: on MariaDB the count is a non-locking read under
// REPEATABLE READ, so two creates could read the same count; creates are therefore serialised in
// the process (they are rare, and one server process owns the catalogue).
inline std::mutex insertLastMutex;

template <class Rec, class Count, class Insert>
utils::Result<std::string> insertLast(Rec& rec, Count&& count, Insert&& insert) {
    rec.id = core::GenerateUniqueID();
    rec.addTime = core::TimeNow();
    rec.status = true;
    db::Session s = core::DBS();
    std::lock_guard<std::mutex> oneCreateAtATime(insertLastMutex);
    auto err = s.transaction([&](db::Session& tx) -> utils::Error {
        utils::Result<std::int64_t> total = count(tx);
        if (!total) return total.error();
        rec.sort = *total + 1;
        return insert(tx);
    });
    if (err) return err;
    return rec.id;
}

}  // namespace processors
