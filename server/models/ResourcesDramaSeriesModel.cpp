/*
 * Reads, searches and rewrites the episodes of resources, whose src column holds the path of the
 * source. SearchPath joins episodes to their resources, and ReplacePath builds on it: it changes
 * the found rows in memory, then writes them back in one batch. FilterNonExistingSrcPaths goes the
 * other way and tells which given paths are not stored yet. The two helpers at the top hold the
 * text rules for replacing and comparing paths.
 */
#include "models/ResourcesDramaSeriesModel.h"

#include <algorithm>
#include <unordered_set>

#include "db/NoWaitRead.h"
#include "models/BatchUpdate.h"

namespace models {

namespace {

// Makes one pass from left to right and never rescans inserted text, so a replacement that
// contains the search text is harmless: "a/b/a" with "a" replaced by "aa" gives "aa/b/aa".
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty search text would be found at pos without moving it on, and the loop would never
    // end.
    if (from.empty()) return text;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos).append(to);
    }
    // Copies what follows the last hit; pos may equal the length here, which appends nothing.
    out.append(text, pos);
    return out;
}

std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

utils::Result<ResourcesDramaSeries> ResourcesDramaSeriesModel::Info(db::Session& s, const std::string& id) {
    return s.first<ResourcesDramaSeries>(db::tableOf<ResourcesDramaSeries>().where("id = ?", id));
}

std::optional<std::string> ResourcesDramaSeriesModel::SrcWithoutWaiting(const db::Database& database,
                                                                       const std::string& id) {
    // Built once and kept for the life of the program, so the pointer from c_str() stays valid
    // during each read. There is no session to ask for a dialect, hence the fixed SQLite quoting.
    static const std::string sql =
        "SELECT src FROM " + db::Dialect(db::Engine::Sqlite).quote(ResourcesDramaSeries::TableName()) + " WHERE id = ?";
    return db::readTextWithoutWaiting(database, sql.c_str(), id);
}

utils::Result<std::vector<ResourcesDramaSeries>> ResourcesDramaSeriesModel::ListByResourceID(
    db::Session& s, const std::string& resourceId) {
    return s.find<ResourcesDramaSeries>(
        db::tableOf<ResourcesDramaSeries>().where("resources_id = ?", resourceId).order("sort, id"));
}

utils::Error ResourcesDramaSeriesModel::DeleteByResourcesID(db::Session& s, const std::string& resourceId) {
    return s.deleteWhere<ResourcesDramaSeries>(db::Cond("resources_id = ?", resourceId));
}

utils::Result<std::vector<DramaSeriesWithResource>> ResourcesDramaSeriesModel::SearchPath(
    db::Session& s, const std::vector<std::string>& filesBasesIds, const std::string& searchPath) {
    const db::Dialect& d = s.dialect();
    db::Query q = db::Query::from(d.quote(ResourcesDramaSeries::TableName()) + " AS t");
    // The LEFT JOIN keeps episodes whose resource row is missing; their title is then NULL.
    q.select("t.id, t.resources_id, t.src, r.title")
        .join("LEFT JOIN " + d.quote(Resources::TableName()) + " AS r ON t.resources_id = r.id");
    // With a base list those episodes drop out, because a NULL filesBases_id is never IN a list.
    if (!filesBasesIds.empty()) q.where("r.filesBases_id IN (?)", filesBasesIds);
    // Backslashes of Windows paths stay literal on every engine; "%" and "_" remain wildcards.
    q.where("t.src LIKE ?", d.likeWildcards("%" + searchPath + "%"));
    // Newest resources first; ties (one import writes many in a second) by the newer id.
    q.order(d.orderNullsLast("r.addTime", true) + ", r.id DESC, t.sort ASC, t.id ASC");
    return s.find<DramaSeriesWithResource>(q);
}

utils::Result<std::optional<std::vector<DramaSeriesWithResource>>> ResourcesDramaSeriesModel::ReplacePath(
    db::Session& s, const std::vector<std::string>& filesBasesIds, const std::string& searchPath,
    const std::string& replacePath) {
    using Answer = std::optional<std::vector<DramaSeriesWithResource>>;
    if (searchPath.empty()) return Answer{};
    auto found = SearchPath(s, filesBasesIds, searchPath);
    if (!found) return found.error();
    if (found->empty()) return Answer{};
    // The search treats "%" and "_" as wildcards but the replacement is literal, so a row matched
    // only through a wildcard keeps its source.
    for (auto& row : *found) row.src = replaceAll(row.src, searchPath, replacePath);
    std::function<BatchValues(const DramaSeriesWithResource&)> values = [](const DramaSeriesWithResource& r) {
        return BatchValues{{"id", r.id}, {"src", r.src}};
    };
    // Only src is written, each row being found by its id; the title from the join stays out of
    // the update.
    if (auto err = BatchUpdate(s, ResourcesDramaSeries::TableName(), "id", {"src"}, *found, values)) return err;
    return Answer{std::move(*found)};
}

utils::Result<std::vector<std::string>> ResourcesDramaSeriesModel::FilterNonExistingSrcPaths(
    db::Session& s, const std::string& filesBasesId, const std::vector<std::string>& paths) {
    if (paths.empty()) return std::vector<std::string>{};
    const db::Dialect& d = s.dialect();
    db::Query q = db::Query::from(d.quote(ResourcesDramaSeries::TableName()) + " AS t");
    q.select("t.src")
        .join("JOIN " + d.quote(Resources::TableName()) + " AS r ON t.resources_id = r.id")
        .where("r.filesBases_id = ?", filesBasesId);
    auto stored = s.pluck<std::string>(q);
    if (!stored) return stored.error();
    std::unordered_set<std::string> known;
    // Reads the sources of the whole base once and normalizes them, so each path then costs one
    // hash lookup: a stored "D:\a\1.mp4" is found for "D:/a/1.mp4".
    for (auto& src : *stored) known.insert(slashed(std::move(src)));
    std::vector<std::string> out;
    for (const auto& p : paths) {
        // The path is returned in the spelling given, and one given twice is returned twice.
        if (!known.contains(slashed(p))) out.push_back(p);
    }
    return out;
}

}  // namespace models
