#pragma once
// Files bases with their display settings and performer-base relations. Stateless; every call
// works on a fresh database session.
#include <cstdint>
#include <string>
#include <vector>

#include "datatype/ReqParam_FilesBases.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

class FilesBases {
public:
    // Every files base by sort with its relations, switched-off ones included.
    utils::Result<std::vector<models::FilesBases>> DataList() const;
    // One files base with its relations; "record not found" when there is none.
    utils::Result<models::FilesBases> InfoById(const std::string& id) const;
    // The files base, its relations and its setting row.
    utils::Result<models::FilesBasesDetails> InfoDetailsById(const std::string& id) const;
    // One stored text of the setting row: "importNfo", "importSimple", "importScanDisk" name the
    // import settings, anything else the display settings.
    utils::Result<std::string> ConfigById(const std::string& id, const std::string& configType) const;
    // The performer base of the first main relation; "" when there is none.
    utils::Result<std::string> GetMainPerformerBasesId(const std::string& filesBasesID) const;
    utils::Result<std::int64_t> GetTotal() const;

    // Creates the files base at the end, its empty setting row and its relations in one
    // transaction; gives the new id.
    utils::Result<std::string> Create(const std::string& name, const std::string& mainPerformerBasesId,
                                      const std::vector<std::string>& relatedPerformerBasesIds) const;
    // Name, sort, status, display settings and relations in one transaction. "record not found"
    // for an id without files base (nothing written).
    utils::Error SetFilesBases(const datatype::ReqParam_SetFilesBases& par) const;
    // New sort values, all or nothing.
    utils::Error Sort(const std::vector<datatype::FilesBasesSort>& sortData) const;
};

}  // namespace processors
