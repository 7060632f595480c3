#pragma once
// Queries of the table performerBases.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Db.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace models {

struct PerformerBasesModel {
    // Every performer base by sort, switched-off ones included.
    static utils::Result<std::vector<PerformerBases>> DataList(db::Session& s);
    // "record not found" when there is none.
    static utils::Result<PerformerBases> InfoById(db::Session& s, const std::string& id);
    static utils::Result<std::int64_t> GetTotal(db::Session& s);
    static utils::Error Create(db::Session& s, PerformerBases& rec);
    static utils::Error Update(db::Session& s, const PerformerBases& rec, const std::vector<std::string_view>& columns);
};

}  // namespace models
