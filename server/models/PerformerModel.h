#pragma once
// Queries of the table performer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Db.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace models {

// Filters of the performer page; `star` and `cup` are the query texts as sent.
struct PerformerFilter {
    std::string performerBasesId;
    std::string search;
    std::string star;
    std::string cup;
};

struct PerformerPage {
    std::vector<Performer> rows;
    std::int64_t total = 0;  // 0 unless counted
};

struct PerformerModel {
    // Picker list, newest first: enabled performers of the bases, or every performer when no
    // base is named; narrowed to performers and/or directors when asked.
    static utils::Result<std::vector<PerformerBasic>> BasicList(db::Session& s, const std::vector<std::string>& performerBasesIds,
                                                                bool careerPerformer, bool careerDirector);
    // Enabled performers of one base under the filter, newest first; `limit` rows after
    // skipping `offset` (offset below 1 skips nothing).
    static utils::Result<PerformerPage> DataList(db::Session& s, const PerformerFilter& filter, bool fetchCount,
                                                 std::int64_t offset, std::int64_t limit);
    // The performers with these ids, whatever their base or status, each once.
    static utils::Result<std::vector<Performer>> ListByIds(db::Session& s, const std::vector<std::string>& ids);
    // The newest enabled performers of a base (only those with a photo when asked).
    static utils::Result<std::vector<Performer>> ListTopNewest(db::Session& s, const std::string& performerBasesId,
                                                               bool withPhotoOnly, std::int64_t limit);
    // Disabled performers of a base.
    static utils::Result<std::vector<Performer>> RecycleBin(db::Session& s, const std::string& performerBasesId);
    // The first performer (by id) of the base with this name, or, when searchAliasName, whose
    // alias contains it; "record not found" when none.
    static utils::Result<Performer> InfoByName(db::Session& s, const std::string& performerBasesID,
                                               const std::string& name, bool searchAliasName);
    static utils::Result<Performer> InfoById(db::Session& s, const std::string& id);
    static utils::Error Create(db::Session& s, Performer& rec);
    static utils::Error Update(db::Session& s, const Performer& rec, const std::vector<std::string_view>& columns);
};

}  // namespace models
