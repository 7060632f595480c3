#pragma once
// Row queries of the three link tables of a resource (resourcesPerformers, resourcesDirectors,
// resourcesTags); Link is one of their records.
#include <string>
#include <vector>

#include "db/Db.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace models {

template <class Link>
struct ResourceLinksModel {
    // The resource's link rows by position.
    static utils::Result<std::vector<Link>> ListByResourceID(db::Session& s, const std::string& resourceId) {
        return s.find<Link>(db::tableOf<Link>().where("resources_id = ?", resourceId).order("sort, id"));
    }

    static utils::Error DeleteIDS(db::Session& s, const std::vector<std::string>& ids) {
        if (ids.empty()) return {};
        return s.deleteWhere<Link>(db::Cond("id IN (?)", ids));
    }

    static utils::Error DeleteByResourcesID(db::Session& s, const std::string& resourceId) {
        return s.deleteWhere<Link>(db::Cond("resources_id = ?", resourceId));
    }
};

}  // namespace models
