#pragma once
// The declared schema of one table: columns with their SQL types and defaults, the primary key,
// and named indexes. Entity records give theirs through `static const db::TableDef& Schema()`.
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct ColumnDef {
    std::string name;
    std::string type;          // as written in DDL: "char(20)", "tinyint(1)", "varchar(200)", …
    std::string defaultValue;  // SQL literal; empty = no default
    bool primaryKey = false;
};

struct IndexDef {
    std::string name;
    std::vector<std::string> columns;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;

    const ColumnDef* column(std::string_view name) const;
    const ColumnDef& primaryKey() const;  // the first primary-key column
};

}  // namespace db
