/*
 * Each loader names one relation: the owner's id member, the member that receives the rows and the
 * column that points back to the owner. The templates of db/Relations.h do the reading. Owners are
 * changed in place, so the caller passes records it has already read. The resource loaders share
 * one signature, which lets LoadResourceRelations run them as a list.
 */
#include "models/Relations.h"

#include "db/Relations.h"

namespace models {

namespace {
// Works for both owner types because each has members named id and filesRelatedPerformerBases. No
// order is passed.
template <class Owner>
utils::Error loadFilesRelations(db::Session& s, std::vector<Owner>& owners) {
    return db::loadHasMany<FilesRelatedPerformerBases>(s, owners, &Owner::id,
                                                       &Owner::filesRelatedPerformerBases, "filesBases_id");
}
}  // namespace

utils::Error LoadFilesRelatedPerformerBases(db::Session& s, std::vector<FilesBases>& owners) {
    return loadFilesRelations(s, owners);
}

utils::Error LoadFilesRelatedPerformerBases(db::Session& s, std::vector<FilesBasesDetails>& owners) {
    return loadFilesRelations(s, owners);
}

utils::Error LoadFilesBasesSetting(db::Session& s, std::vector<FilesBasesDetails>& owners) {
    return db::loadHasOne<FilesBasesSetting>(s, owners, &FilesBasesDetails::id,
                                             &FilesBasesDetails::filesBasesSetting, "filesBases_id");
}

// The link table resourcesTags has a sort column as well as tag, so the "t." prefix is needed to
// say which one orders the list.
utils::Error LoadResourceTags(db::Session& s, std::vector<Resources>& owners) {
    return db::loadManyToMany<Tag>(s, owners, &Resources::id, &Resources::tags, ResourcesTags::TableName(),
                                   "resources_id", "tag_id", "t." + s.dialect().quote("sort") + " ASC");
}

utils::Error LoadResourcePerformers(db::Session& s, std::vector<Resources>& owners) {
    return db::loadManyToMany<Performer>(s, owners, &Resources::id, &Resources::performers,
                                         ResourcesPerformers::TableName(), "resources_id", "performer_id");
}

// Directors are rows of performer too, so this differs from LoadResourcePerformers only in the
// link table and the member filled.
utils::Error LoadResourceDirectors(db::Session& s, std::vector<Resources>& owners) {
    return db::loadManyToMany<Performer>(s, owners, &Resources::id, &Resources::directors,
                                         ResourcesDirectors::TableName(), "resources_id", "performer_id");
}

utils::Error LoadResourceDramaSeries(db::Session& s, std::vector<Resources>& owners) {
    return db::loadHasMany<ResourcesDramaSeries>(s, owners, &Resources::id, &Resources::dramaSeries,
                                                 "resources_id", "c." + s.dialect().quote("sort") + " ASC");
}

// Stops at the first loader that fails and returns its error; relations loaded before it stay
// filled in the owners.
utils::Error LoadResourceRelations(db::Session& s, std::vector<Resources>& owners) {
    for (auto load : {LoadResourceTags, LoadResourcePerformers, LoadResourceDirectors, LoadResourceDramaSeries})
        if (auto e = load(s, owners)) return e;
    return {};
}

}  // namespace models
