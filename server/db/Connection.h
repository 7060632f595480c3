#pragma once
// One open database connection of the pool (internal to the data layer).
#include <chrono>
#include <memory>

#include <soci/session.h>

namespace db {

struct Connection {
    std::unique_ptr<soci::session> sql;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    bool suspect = false;  // a statement failed: check the link before reusing it
};

}  // namespace db
