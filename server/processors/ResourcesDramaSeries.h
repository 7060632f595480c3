#pragma once
// Episodes of resources: replacing a resource's episodes, reading one and its source, the path
// search and replace over all episodes, and the operations of the disk-scan import.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatype/ReqParam_ResourceDramaSeries.h"
#include "db/Session.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

class ResourcesDramaSeries {
public:
    // Empty list: the stored episodes stay. Otherwise, in a savepoint of `tx`, all episodes of
    // the resource are replaced by the list (new ids, sort = position, empty type).
    utils::Error SetResourcesDramaSeries(db::Session& tx, const std::string& resourceId,
                                         const std::vector<datatype::ReqParam_resourceDramaSeries_Base>& list) const;

    // The episode; the data layer's "record not found" when there is none.
    utils::Result<models::ResourcesDramaSeries> Info(const std::string& id) const;
    // The episode's source; 2100 when it is empty.
    utils::Result<std::string> GetSrc(const std::string& id) const;

    utils::Result<std::vector<models::DramaSeriesWithResource>> SearchPath(
        const std::vector<std::string>& filesBasesIds, const std::string& searchPath) const;
    // The changed rows with their new source; nullopt when nothing matched (or the text is empty).
    utils::Result<std::optional<std::vector<models::DramaSeriesWithResource>>> ReplacePath(
        const std::vector<std::string>& filesBasesIds, const std::string& searchPath,
        const std::string& replacePath) const;

    // The episodes in folder `folderPath` of the newest resource of the files base that has
    // episodes there; [] when none.
    utils::Result<std::vector<models::DramaSeriesWithResource>> FindDramaSeriesSlcBySearchPath(
        const std::string& filesBasesId, const std::string& folderPath) const;
    // Appends one episode.
    utils::Error Create(db::Session& s, const std::string& resourceId, const std::string& src, std::int64_t sort) const;
    // Renumbers the resource's episodes in byte order of their sources, in one statement.
    utils::Error SortBySrc(const std::string& resourceId) const;
};

}  // namespace processors
