#pragma once
// Queries of the episode table resourcesDramaSeries.
#include <optional>
#include <string>
#include <vector>

#include "db/Db.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace models {

struct ResourcesDramaSeriesModel {
    // The episode with that id; "record not found" when there is none.
    static utils::Result<ResourcesDramaSeries> Info(db::Session& s, const std::string& id);
    // The episode's source read without waiting (db::readTextWithoutWaiting); nothing when
    // there is no such episode or the read would have to wait.
    static std::optional<std::string> SrcWithoutWaiting(const db::Database& database, const std::string& id);
    // The resource's episodes by position.
    static utils::Result<std::vector<ResourcesDramaSeries>> ListByResourceID(db::Session& s,
                                                                             const std::string& resourceId);
    static utils::Error DeleteByResourcesID(db::Session& s, const std::string& resourceId);

    // Episodes whose source contains `searchPath` ("%" and "_" act as wildcards; "" matches all),
    // with their resource's title, restricted to the files bases unless the list is empty;
    // episodes of the newest resources first, those without a resource last.
    static utils::Result<std::vector<DramaSeriesWithResource>> SearchPath(
        db::Session& s, const std::vector<std::string>& filesBasesIds, const std::string& searchPath);

    // Replaces every occurrence of `searchPath` by `replacePath` in the sources that the search
    // finds and answers those rows with their new source; nothing (nullopt) when the search text
    // is empty or matched no row.
    static utils::Result<std::optional<std::vector<DramaSeriesWithResource>>> ReplacePath(
        db::Session& s, const std::vector<std::string>& filesBasesIds, const std::string& searchPath,
        const std::string& replacePath);

    // The paths, in input order, that no episode of the files base stores ("\" and "/" compare
    // equal, otherwise exact).
    static utils::Result<std::vector<std::string>> FilterNonExistingSrcPaths(
        db::Session& s, const std::string& filesBasesId, const std::vector<std::string>& paths);
};

}  // namespace models
