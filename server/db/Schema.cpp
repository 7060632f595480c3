/*
 * Linear lookups over a table's declared columns: an unknown name gives nullptr, while a missing
 * primary key throws std::logic_error.
 */
#include "db/Schema.h"

#include <stdexcept>

namespace db {

const ColumnDef* TableDef::column(std::string_view n) const {
    for (const auto& c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

const ColumnDef& TableDef::primaryKey() const {
    for (const auto& c : columns)
        if (c.primaryKey) return c;
    throw std::logic_error("table " + name + " declares no primary key");
}

}  // namespace db
