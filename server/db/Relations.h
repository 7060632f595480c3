#pragma once
// Relation loading for a list of owners with one query per relation (split only when the key
// list exceeds the engine's parameter limit). Every owner gets its list set: an owner without
// related rows gets an empty list, so "loaded, none" differs from "not loaded" (nullopt).
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/Session.h"

namespace db {

namespace detail {

// Runs `render(keysChunk)` per chunk of keys and hands each keyed row to the owners of its key.
template <class Row, class Owner, class KeyPtr, class Assign, class Render>
utils::Error distribute(Session& s, std::vector<Owner>& owners, KeyPtr key, Render render, Assign assign) {
    // Each distinct key once, in the order of its first owner.
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        auto [it, fresh] = byKey.try_emplace(owners[i].*key);
        if (fresh) keys.push_back(it->first);
        it->second.push_back(i);
    }
    const std::size_t chunk = std::max<std::size_t>(1, s.dialect().maxParams() - 16);
    for (std::size_t from = 0; from < keys.size(); from += chunk) {
        std::vector<std::string> part(keys.begin() + from,
                                      keys.begin() + std::min(keys.size(), from + chunk));
        auto rows = s.findKeyed<Row>(render(part));
        if (!rows) return rows.error();
        for (auto& [k, row] : *rows) {
            auto it = byKey.find(k);
            if (it == byKey.end()) continue;
            for (std::size_t idx : it->second) assign(owners[idx], row);
        }
    }
    return {};
}

inline std::string orderClause(std::string_view order) {
    return order.empty() ? std::string() : " ORDER BY " + std::string(order);
}

template <class T>
std::string qualifiedColumns(const Dialect& d, std::string_view alias) {
    std::string out;
    for (const auto& c : columnNames<T>()) {
        if (!out.empty()) out += ", ";
        out += std::string(alias) + "." + d.quote(c);
    }
    return out;
}

// The child rows whose `fkColumn` is one of `keys`, each preceded by that key.
template <class Child>
Bound childRows(const Dialect& d, std::string_view fkColumn, const std::vector<std::string>& keys,
                std::string_view order) {
    return Cond("SELECT c." + d.quote(fkColumn) + ", " + qualifiedColumns<Child>(d, "c") + " FROM " +
                    d.quote(Child::TableName()) + " AS c WHERE c." + d.quote(fkColumn) + " IN (?)" +
                    orderClause(order),
                keys)
        .render();
}

// Appends to a relation list, whether the member is the list or an optional one.
template <class List, class Row>
void append(List& list, const Row& row) {
    if constexpr (requires { list->push_back(row); }) list->push_back(row);
    else list.push_back(row);
}

}  // namespace detail

// Owner has many Child: Child's `fkColumn` equals the owner's `key`. `order` is an ORDER BY
// text over the child table aliased "c" (e.g. "c.sort ASC"); empty keeps database order.
template <class Child, class Owner, class KeyPtr, class RelPtr>
utils::Error loadHasMany(Session& s, std::vector<Owner>& owners, KeyPtr key, RelPtr rel,
                         std::string_view fkColumn, std::string_view order = {}) {
    for (auto& o : owners) o.*rel = std::vector<Child>{};
    if (owners.empty()) return {};
    auto render = [&](const std::vector<std::string>& keys) {
        return detail::childRows<Child>(s.dialect(), fkColumn, keys, order);
    };
    return detail::distribute<Child>(s, owners, key, render,
                                     [&](Owner& o, const Child& row) { detail::append(o.*rel, row); });
}

// Owner has one Child (the first row found): an owner without one gets an empty Child.
template <class Child, class Owner, class KeyPtr, class RelPtr>
utils::Error loadHasOne(Session& s, std::vector<Owner>& owners, KeyPtr key, RelPtr rel,
                        std::string_view fkColumn) {
    std::vector<bool> set(owners.size(), false);
    for (auto& o : owners) o.*rel = Child{};
    if (owners.empty()) return {};
    auto render = [&](const std::vector<std::string>& keys) {
        return detail::childRows<Child>(s.dialect(), fkColumn, keys, {});
    };
    return detail::distribute<Child>(s, owners, key, render, [&](Owner& o, const Child& row) {
        const auto idx = static_cast<std::size_t>(&o - owners.data());
        if (!set[idx]) { o.*rel = row; set[idx] = true; }
    });
}

// Owner has many Target through a link table (linkOwnerColumn → owner key, linkTargetColumn →
// Target's primary key "id"). `order` is over the target table aliased "t" ("t.sort ASC").
template <class Target, class Owner, class KeyPtr, class RelPtr>
utils::Error loadManyToMany(Session& s, std::vector<Owner>& owners, KeyPtr key, RelPtr rel,
                            std::string_view linkTable, std::string_view linkOwnerColumn,
                            std::string_view linkTargetColumn, std::string_view order = {}) {
    for (auto& o : owners) o.*rel = std::vector<Target>{};
    if (owners.empty()) return {};
    const Dialect& d = s.dialect();
    auto render = [&](const std::vector<std::string>& keys) {
        return Cond("SELECT l." + d.quote(linkOwnerColumn) + ", " +
                        detail::qualifiedColumns<Target>(d, "t") + " FROM " + d.quote(linkTable) +
                        " AS l JOIN " + d.quote(Target::TableName()) + " AS t ON t." + d.quote("id") +
                        " = l." + d.quote(linkTargetColumn) + " WHERE l." + d.quote(linkOwnerColumn) +
                        " IN (?)" + detail::orderClause(order),
                    keys)
            .render();
    };
    return detail::distribute<Target>(s, owners, key, render,
                                      [&](Owner& o, const Target& row) { detail::append(o.*rel, row); });
}

}  // namespace db
