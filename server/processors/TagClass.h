#pragma once
// Tag classes of a files base. Stateless; every call works on a fresh database session.
#include <cstdint>
#include <string>
#include <vector>

#include "datatype/ReqParam_Tag.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

class TagClass {
public:
    // Classes of the files base by sort.
    utils::Result<std::vector<models::TagClass>> DataListByFilesBasesId(const std::string& filesBasesId) const;
    // 4002 when there is no such class.
    utils::Result<models::TagClass> InfoByID(const std::string& id) const;
    utils::Result<std::int64_t> GetTotalByFilesBasesId(const std::string& filesBasesId) const;
    // The first class of the files base by sort; a class "Default" is created when it has none.
    utils::Result<models::TagClass> GetFirstTagClassByFilesBasesIDNotFoundCreate(const std::string& filesBasesID) const;
    // Inserts a class at the end of its files base (request id, leftShow, sort, status unused);
    // gives its id.
    utils::Result<std::string> Create(const datatype::ReqParam_TagClass& par) const;
    // Writes name, leftShow, sort and status; the files base never changes.
    utils::Error Update(const datatype::ReqParam_TagClass& tagClass) const;
};

}  // namespace processors
