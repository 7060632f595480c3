#pragma once
// Rows written straight through the data layer, to build small catalogues for the resource tests.
#include <string>
#include <vector>

#include "db/Session.h"
#include "models/Entities.h"

namespace restest {

struct ResourceSpec {
    std::string filesBasesId;
    std::string title;
    std::string country;
    std::string definition;
    std::int64_t stars = 0;
    std::string issuingDate;   // "" = NULL
    std::int64_t hot = 0;
    std::string lastPlayTime;  // "" = NULL
    std::string issueNumber;
    std::string addTime;       // "YYYY-MM-DD hh:mm:ss"
    std::vector<std::string> performers;
    std::vector<std::string> tags;
};

// Inserts the resource and its link rows; gives its new id.
std::string addResource(db::Session& s, const ResourceSpec& spec);
// A resource with only these fields set.
std::string addResource(db::Session& s, const std::string& filesBasesId, const std::string& title,
                        const std::string& addTime);
// A performer of the default performer base with the given cup; gives its id.
std::string addPerformer(db::Session& s, const std::string& name, const std::string& cup);
// A tag in a class of the files base; gives its id.
std::string addTag(db::Session& s, const std::string& filesBasesId, const std::string& name, std::int64_t sort);
// Adds an episode row directly.
std::string addEpisode(db::Session& s, const std::string& resourceId, const std::string& src, std::int64_t sort);

// The ids of the rows, in order.
std::vector<std::string> idsOf(const std::vector<models::Resources>& rows);

}  // namespace restest
