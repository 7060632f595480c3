#include "utils/ArrayIntersectDiff.h"

#include <unordered_map>

namespace utils {

IntersectDiff ArrayIntersectDiff(const std::vector<std::string>& existing,
                                 const std::vector<std::string>& incoming) {
    // Stored id -> whether a wanted id has claimed it already.
    std::unordered_map<std::string, bool> matched;
    matched.reserve(existing.size());
    for (const auto& id : existing) matched.emplace(id, false);

    IntersectDiff out;
    for (const auto& id : incoming) {
        auto it = matched.find(id);
        if (it != matched.end() && !it->second) {
            it->second = true;
            out.kept.push_back(id);
        } else {
            out.toAdd.push_back(id);
        }
    }
    for (const auto& id : existing) {
        auto it = matched.find(id);
        if (!it->second) {
            it->second = true;  // a repeated stored id is listed once
            out.toDelete.push_back(id);
        }
    }
    return out;
}

}  // namespace utils
