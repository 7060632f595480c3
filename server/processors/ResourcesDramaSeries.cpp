/*
 * Keeps the episode rows of resources: replaces them as a whole, looks them up, searches and
 * rewrites their source paths, picks those in one folder and renumbers them. Methods that are
 * given a session work inside the caller's transaction, while the others open a session of their
 * own. SortBySrc is one of the latter, so it takes no part in a transaction in which Create added
 * episodes.
 */
#include "processors/ResourcesDramaSeries.h"

#include <algorithm>

#include "core/Database.h"
#include "core/Id.h"
#include "errorMessage/ErrorCodes.h"
#include "models/BatchUpdate.h"
#include "models/ResourcesDramaSeriesModel.h"
#include "utils/File.h"

namespace processors {

using Model = models::ResourcesDramaSeriesModel;

namespace {

models::ResourcesDramaSeries newEpisode(const std::string& resourceId, const std::string& src, std::int64_t sort) {
    models::ResourcesDramaSeries row;
    row.id = core::GenerateUniqueID();
    row.resources_id = resourceId;
    row.src = src;
    row.sort = sort;
    return row;
}

}  // namespace

utils::Error ResourcesDramaSeries::SetResourcesDramaSeries(
    db::Session& tx, const std::string& resourceId,
    const std::vector<datatype::ReqParam_resourceDramaSeries_Base>& list) const {
    if (list.empty()) return {};
    return tx.transaction([&](db::Session& sp) -> utils::Error {
        // The delete and the insert share the savepoint, so a failed insert brings the old
        // episodes back even if the caller carries on with its transaction. Episode ids held from
        // before do not survive a replacement, as each new row gets a new id.
        if (auto err = Model::DeleteByResourcesID(sp, resourceId)) return err;
        std::vector<models::ResourcesDramaSeries> rows;
        rows.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The position in the list becomes the sort value: the sources a.mkv, b.mkv get 0 and
            // 1.
            rows.push_back(newEpisode(resourceId, list[i].src, static_cast<std::int64_t>(i)));
        }
        return sp.createMany(rows);
    });
}

utils::Result<models::ResourcesDramaSeries> ResourcesDramaSeries::Info(const std::string& id) const {
    db::Session s = core::DBS();
    return Model::Info(s, id);
}

utils::Result<std::string> ResourcesDramaSeries::GetSrc(const std::string& id) const {
    auto episode = Info(id);
    if (!episode) return episode.error();
    if (episode->src.empty()) return errorMessage::Err_Resources_Play_DramaSeries_Not_Found;
    return episode->src;
}

utils::Result<std::vector<models::DramaSeriesWithResource>> ResourcesDramaSeries::SearchPath(
    const std::vector<std::string>& filesBasesIds, const std::string& searchPath) const {
    db::Session s = core::DBS();
    return Model::SearchPath(s, filesBasesIds, searchPath);
}

utils::Result<std::optional<std::vector<models::DramaSeriesWithResource>>> ResourcesDramaSeries::ReplacePath(
    const std::vector<std::string>& filesBasesIds, const std::string& searchPath, const std::string& replacePath) const {
    db::Session s = core::DBS();
    // Filled from inside the callback, because the transaction itself hands back only an error. It
    // is not used when that error is set.
    std::optional<std::vector<models::DramaSeriesWithResource>> changed;
    // The read and the write in one transaction: no row written between them is missed.
    auto err = s.transaction([&](db::Session& tx) -> utils::Error {
        auto r = Model::ReplacePath(tx, filesBasesIds, searchPath, replacePath);
        if (!r) return r.error();
        changed = std::move(*r);
        return {};
    });
    if (err) return err;
    return changed;
}

utils::Result<std::vector<models::DramaSeriesWithResource>> ResourcesDramaSeries::FindDramaSeriesSlcBySearchPath(
    const std::string& filesBasesId, const std::string& folderPath) const {
    // The search only narrows down the rows; whether a source really lies in the folder is decided
    // by IsSameDirectory below.
    auto rows = SearchPath({filesBasesId}, folderPath);
    if (!rows) return rows.error();
    std::vector<models::DramaSeriesWithResource> kept;
    for (auto& row : *rows) {
        // The first row kept fixes the resource, and rows of other resources are skipped from then
        // on. If rows of R2, R1, R2 all lie in the folder, the first and the third are kept. Which
        // resource wins thus depends on the order in which SearchPath returns the rows.
        if (!kept.empty() && row.resources_id != kept.front().resources_id) continue;
        if (utils::IsSameDirectory(folderPath, row.src)) kept.push_back(std::move(row));
    }
    return kept;
}

utils::Error ResourcesDramaSeries::Create(db::Session& s, const std::string& resourceId, const std::string& src,
                                          std::int64_t sort) const {
    // The caller chooses the sort value; the resource's other episodes are not renumbered.
    auto row = newEpisode(resourceId, src, sort);
    return s.create(row);
}

utils::Error ResourcesDramaSeries::SortBySrc(const std::string& resourceId) const {
    db::Session s = core::DBS();
    auto episodes = Model::ListByResourceID(s, resourceId);
    if (!episodes) return episodes.error();
    // Plain string comparison puts "ep10.mkv" before "ep2.mkv", because '1' is less than '2'. The
    // stable sort keeps episodes with the same source in the order they were read.
    std::stable_sort(episodes->begin(), episodes->end(),
                     [](const auto& a, const auto& b) { return a.src < b.src; });
    for (std::size_t i = 0; i < episodes->size(); ++i) (*episodes)[i].sort = static_cast<std::int64_t>(i);
    std::function<models::BatchValues(const models::ResourcesDramaSeries&)> values =
        [](const models::ResourcesDramaSeries& e) { return models::BatchValues{{"id", e.id}, {"sort", e.sort}}; };
    // The id finds the row and sort is the only column written, so the sources stay untouched.
    return models::BatchUpdate(s, models::ResourcesDramaSeries::TableName(), "id", {"sort"}, *episodes, values);
}

}  // namespace processors
