#pragma once
// Loading the relations of read records, one query per relation over all owners given.
// Every owner's relation list is set (empty when it has no related rows).
#include <vector>

#include "db/Session.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace models {

// filesRelatedPerformerBases of files bases (database order).
utils::Error LoadFilesRelatedPerformerBases(db::Session& s, std::vector<FilesBases>& owners);
utils::Error LoadFilesRelatedPerformerBases(db::Session& s, std::vector<FilesBasesDetails>& owners);
// The setting row of each files base; an empty record when it has none.
utils::Error LoadFilesBasesSetting(db::Session& s, std::vector<FilesBasesDetails>& owners);

// Each relation of resources alone …
utils::Error LoadResourceTags(db::Session& s, std::vector<Resources>& owners);          // tag sort ASC
utils::Error LoadResourcePerformers(db::Session& s, std::vector<Resources>& owners);    // database order
utils::Error LoadResourceDirectors(db::Session& s, std::vector<Resources>& owners);     // database order
utils::Error LoadResourceDramaSeries(db::Session& s, std::vector<Resources>& owners);   // episode sort ASC
// … and all four (tags, performers, directors, dramaSeries): four queries for any number of
// resources.
utils::Error LoadResourceRelations(db::Session& s, std::vector<Resources>& owners);

}  // namespace models
