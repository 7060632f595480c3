#pragma once
// Performer bases: listing, creating and editing them. Stateless; every call works on a fresh
// database session.
#include <cstdint>
#include <string>
#include <vector>

#include "datatype/ReqParam_PerformerBases.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

class PerformerBases {
public:
    // Every performer base by sort, switched-off ones included.
    utils::Result<std::vector<models::PerformerBases>> DataList() const;
    // "record not found" when there is none.
    utils::Result<models::PerformerBases> InfoById(const std::string& id) const;
    utils::Result<std::int64_t> GetTotal() const;
    // Inserts an enabled base at the end; gives its id.
    utils::Result<std::string> Create(const std::string& name) const;
    // Writes name, sort and status of the base `id`.
    utils::Error Update(const datatype::ReqParam_UpdatePerformerBases& par) const;
};

}  // namespace processors
