#pragma once
// Queries of the tables tag and tagClass.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Db.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace models {

struct TagModel {
    // Tags of these classes by sort (all classes mixed); an empty list gives none.
    static utils::Result<std::vector<Tag>> DataListByTagClassIds(db::Session& s, const std::vector<std::string>& tagClassIds);
    // "record not found" when there is none.
    static utils::Result<Tag> InfoByID(db::Session& s, const std::string& id);
    // The tag of exactly this name whose class belongs to the files base (first by tag id).
    static utils::Result<Tag> InfoByName(db::Session& s, const std::string& filesBasesID, const std::string& name);
    static utils::Result<std::int64_t> GetTotalByTagClassID(db::Session& s, const std::string& tagClassID);
    static utils::Error Create(db::Session& s, Tag& rec);
    static utils::Error Update(db::Session& s, const Tag& rec, const std::vector<std::string_view>& columns);
    // hot + 1 for every tag in ids; an empty list changes nothing.
    static utils::Error UpdateHot(db::Session& s, const std::vector<std::string>& ids);
};

struct TagClassModel {
    // Classes of the files base by sort.
    static utils::Result<std::vector<TagClass>> DataListByFilesBasesId(db::Session& s, const std::string& filesBasesId);
    static utils::Result<TagClass> InfoByID(db::Session& s, const std::string& id);
    static utils::Result<std::int64_t> GetTotalByFilesBasesId(db::Session& s, const std::string& filesBasesId);
    static utils::Error Create(db::Session& s, TagClass& rec);
    static utils::Error Update(db::Session& s, const TagClass& rec, const std::vector<std::string_view>& columns);
};

}  // namespace models
