/*
 * Brings the performer, director and tag links of a resource in line with a wanted id list. The
 * three setters differ only in the link record and in the member that names the other side, so
 * they pass both as template arguments to setLinks, which does the work. An error ends the run at
 * that step, and undoing the steps before it is up to the caller's transaction.
 */
#include "processors/ResourceLinks.h"

#include "core/Id.h"
#include "models/Entities.h"
#include "models/ResourceLinksModel.h"
#include "processors/ChildRows.h"

namespace processors {

namespace {

// Link is a link record, Foreign its member naming the linked row (performer_id or tag_id).
template <class Link, std::string Link::*Foreign>
utils::Error setLinks(db::Session& s, const std::string& resourceId, const std::vector<std::string>& wanted) {
    using Model = models::ResourceLinksModel<Link>;
    auto rows = Model::ListByResourceID(s, resourceId);
    if (!rows) return rows.error();

    // A linked row is linked once: repeated wanted ids fold into one, a wanted id keeps one row,
    // and every other row goes.
    auto plan = planChildRows(*rows, Foreign, wanted);
    // With stored rows r1 for A and r2 for B and the wanted list B, C, C, the plan deletes r1,
    // leaves r2 alone and adds one row for C.
    if (auto err = Model::DeleteIDS(s, plan.deleteRowIds)) return err;

    std::vector<Link> added;
    for (const auto& foreign : plan.addKeys) {
        Link link;
        link.id = core::GenerateUniqueID();
        link.resources_id = resourceId;
        // Foreign is a pointer to a member, so this line fills performer_id or tag_id depending on
        // the setter.
        link.*Foreign = foreign;
        added.push_back(std::move(link));
    }
    // When there is nothing to add, createMany is not called with an empty list.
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
    // Directors are linked through performer_id just like performers; only the link record
    // differs.
    return setLinks<models::ResourcesDirectors, &models::ResourcesDirectors::performer_id>(s, resourceId,
                                                                                          performerIds);
}

utils::Error ResourcesTags::SetResourcesTag(db::Session& s, const std::string& resourceId,
                                            const std::vector<std::string>& tagIds) {
    return setLinks<models::ResourcesTags, &models::ResourcesTags::tag_id>(s, resourceId, tagIds);
}

}  // namespace processors
