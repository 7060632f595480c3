#pragma once
// Bringing the child rows of one owner (link rows, relation rows) to a wanted list of keys by
// difference, touching only the rows that change.
#include <string>
#include <unordered_set>
#include <vector>

#include "utils/ArrayIntersectDiff.h"

namespace processors {

// What a key wanted more than once means: one row (links), or one row per mention (the relation
// rows of a files base keep every mention, as their clients send them).
enum class RepeatedKeys { Fold, AddEach };

template <class Row>
struct ChildRowsPlan {
    std::vector<Row*> kept;                // one stored row per wanted key that has one
    std::vector<std::string> deleteRowIds;  // every other stored row (its `id`)
    std::vector<std::string> addKeys;       // wanted keys without a stored row (and repeats to add)
};

// A wanted key keeps its first stored row, so stored repeats go; repeated wanted keys as `repeats`.
template <class Row>
ChildRowsPlan<Row> planChildRows(std::vector<Row>& stored, std::string Row::*key,
                                 const std::vector<std::string>& wanted,
                                 RepeatedKeys repeats = RepeatedKeys::Fold) {
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (const auto& k : wanted) {
        if (repeats == RepeatedKeys::AddEach || seen.insert(k).second) unique.push_back(k);
    }
    std::vector<std::string> storedKeys;
    storedKeys.reserve(stored.size());
    for (const auto& row : stored) storedKeys.push_back(row.*key);
    utils::IntersectDiff diff = utils::ArrayIntersectDiff(storedKeys, unique);

    ChildRowsPlan<Row> plan;
    std::unordered_set<std::string> unclaimed(diff.kept.begin(), diff.kept.end());
    for (auto& row : stored) {
        if (unclaimed.erase(row.*key) > 0) plan.kept.push_back(&row);
        else plan.deleteRowIds.push_back(row.id);
    }
    plan.addKeys = std::move(diff.toAdd);
    return plan;
}

}  // namespace processors
