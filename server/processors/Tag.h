#pragma once
// Tags of a files base: reading them with their classes, creating and editing them, the import's
// find-or-create by name, ordering, and the hot counter raised by plays. Stateless; every call
// works on a fresh database session unless one is passed.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "datatype/ReqParam_Tag.h"
#include "db/Session.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

// The classes of a files base and all their tags, each list by its own sort.
struct TagData {
    std::vector<models::TagClass> tagClass;
    std::vector<models::Tag> tag;
};
BOOST_DESCRIBE_STRUCT(TagData, (), (tagClass, tag))

class Tag {
public:
    utils::Result<processors::TagData> TagData(const std::string& filesBasesID) const;
    // Tags of these classes by sort; an empty list gives none.
    utils::Result<std::vector<models::Tag>> TagListByTagClassIds(const std::vector<std::string>& tagClassIds) const;
    // 4001 when there is no such tag.
    utils::Result<models::Tag> InfoByID(const std::string& id) const;
    // The tag of exactly this name whose class belongs to the files base; 4001 when none.
    utils::Result<models::Tag> InfoByName(const std::string& filesBasesID, const std::string& name) const;
    // The tag of this name in the files base, created (in its first class, or in a new class
    // "Default") when there is none.
    utils::Result<models::Tag> TagInfoByNameNotFoundCreate(const std::string& filesBasesID, const std::string& name) const;
    utils::Result<std::int64_t> GetTotalByTagClassID(const std::string& tagClassID) const;

    // Inserts a tag at the end of its class (request id, sort and status unused); gives its id.
    utils::Result<std::string> Create(const datatype::ReqParam_Tag& par) const;
    // Writes name, keyWords, tagClass_id, sort and status of the tag `id`.
    utils::Error Update(const datatype::ReqParam_Tag& tag) const;
    // New sort values of tags and classes, all or nothing.
    utils::Error TagDataUpdateSort(const datatype::ReqParam_UpdateTagDataSort& par) const;
    // hot + 1 for every tag in ids, on the caller's session (a play's transaction).
    utils::Error UpdateHot(db::Session& s, const std::vector<std::string>& ids) const;
};

}  // namespace processors
