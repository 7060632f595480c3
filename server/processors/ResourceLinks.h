#pragma once
// The three link sets of a resource (performers, directors, tags). Each set operation brings the
// stored links to a wanted id list by difference: links still wanted keep their rows (id and
// sort), links no longer wanted are deleted, new ids get rows with sort 0. At most three
// statements: one read, one delete, one multi-row insert. They run in the caller's session
// (inside its transaction when it has one) and roll nothing back themselves.
#include <string>
#include <vector>

#include "db/Session.h"
#include "utils/Error.h"

namespace processors {

struct ResourcesPerformers {
    static utils::Error SetResourcesPerformers(db::Session& s, const std::string& resourceId,
                                               const std::vector<std::string>& performerIds);
};

struct ResourcesDirectors {
    static utils::Error SetResourcesDirectors(db::Session& s, const std::string& resourceId,
                                              const std::vector<std::string>& performerIds);
};

struct ResourcesTags {
    static utils::Error SetResourcesTag(db::Session& s, const std::string& resourceId,
                                        const std::vector<std::string>& tagIds);
};

}  // namespace processors
