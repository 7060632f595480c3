#include "processors/ResourceLinks.h"

#include <unordered_map>
#include <unordered_set>

#include "core/Id.h"
#include "models/Entities.h"
#include "models/ResourceLinksModel.h"
#include "utils/ArrayIntersectDiff.h"

namespace processors {

namespace {

// Link is a link record, Foreign its member naming the linked row (performer_id or tag_id).
template <class Link, std::string Link::*Foreign>
utils::Error setLinks(db::Session& s, const std::string& resourceId, const std::vector<std::string>& wanted) {
    using Model = models::ResourceLinksModel<Link>;
    auto rows = Model::ListByResourceID(s, resourceId);
    if (!rows) return rows.error();

    // A linked row is linked once: repeated wanted ids fold into one, and an id no longer wanted
    // loses every row that links it.
    std::unordered_map<std::string, std::vector<std::string>> rowsOf;
    std::vector<std::string> existing;
    for (const auto& row : *rows) {
        rowsOf[row.*Foreign].push_back(row.id);
        existing.push_back(row.*Foreign);
    }
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (const auto& id : wanted) {
        if (seen.insert(id).second) unique.push_back(id);
    }
    auto diff = utils::ArrayIntersectDiff(existing, unique);

    std::vector<std::string> doomed;
    for (const auto& foreign : diff.toDelete) {
        doomed.insert(doomed.end(), rowsOf[foreign].begin(), rowsOf[foreign].end());
    }
    if (auto err = Model::DeleteIDS(s, doomed)) return err;

    std::vector<Link> added;
    for (const auto& foreign : diff.toAdd) {
        Link link;
        link.id = core::GenerateUniqueID();
        link.resources_id = resourceId;
        link.*Foreign = foreign;
        added.push_back(std::move(link));
    }
    return added.empty() ? utils::Error{} : s.createMany(added);
}

}  // namespace

utils::Error ResourcesPerformers::SetResourcesPerformers(db::Session& s, const std::string& resourceId,
                                                         const std::vector<std::string>& performerIds) {
    return setLinks<models::ResourcesPerformers, &models::ResourcesPerformers::performer_id>(s, resourceId,
                                                                                            performerIds);
}

utils::Error ResourcesDirectors::SetResourcesDirectors(db::Session& s, const std::string& resourceId,
                                                       const std::vector<std::string>& performerIds) {
    return setLinks<models::ResourcesDirectors, &models::ResourcesDirectors::performer_id>(s, resourceId,
                                                                                          performerIds);
}

utils::Error ResourcesTags::SetResourcesTag(db::Session& s, const std::string& resourceId,
                                            const std::vector<std::string>& tagIds) {
    return setLinks<models::ResourcesTags, &models::ResourcesTags::tag_id>(s, resourceId, tagIds);
}

}  // namespace processors
