#pragma once
// Writes one or more columns of many rows, each row its own values, with CASE expressions over
// the key instead of one statement per row:
//   UPDATE t SET f = CASE k WHEN ? THEN ? … END, … WHERE k IN (?)
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/Session.h"
#include "utils/Error.h"

namespace models {

// One item's values by column name, its key column included.
using BatchValues = std::map<std::string, db::Value, std::less<>>;

// No rows writes nothing. Many rows (beyond the engine's parameter limit, or more than a
// thousand) are written in several statements inside one transaction: every row or none.
utils::Error BatchUpdate(db::Session& s, std::string_view tableName, std::string_view keyField,
                         const std::vector<std::string>& fieldNames, const std::vector<BatchValues>& rows);

template <class Item>
utils::Error BatchUpdate(db::Session& s, std::string_view tableName, std::string_view keyField,
                         const std::vector<std::string>& fieldNames, const std::vector<Item>& items,
                         const std::function<BatchValues(const Item&)>& itemValues) {
    std::vector<BatchValues> rows;
    rows.reserve(items.size());
    for (const auto& item : items) rows.push_back(itemValues(item));
    return BatchUpdate(s, tableName, keyField, fieldNames, rows);
}

}  // namespace models
