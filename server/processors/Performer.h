#pragma once
// Performers of the performer bases: lists for pickers and pages, the preferred strip, the
// recycle bin, create and edit with their photos, and the import's find-or-create by name.
// Stateless; every call works on a fresh database session.
#include <cstdint>
#include <string>
#include <vector>

#include "datatype/Paging.h"
#include "datatype/ReqParam_Performer.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

// Filters and paging of the performer page (texts as the query sends them). A page below 1 is
// the first page (LowPage::First).
struct PerformerPageRequest : datatype::ParPaging {
    std::string performerBasesId;
    std::string search;
    std::string star;
    std::string cup;
};

class Performer {
public:
    utils::Result<std::vector<models::PerformerBasic>> BasicList(const std::vector<std::string>& performerBasesIds,
                                                                 bool careerPerformer, bool careerDirector) const;
    utils::Result<datatype::ResDataList<models::Performer>> DataList(const PerformerPageRequest& req) const;
    // The preferred performers in the order of their last position in preferredIds, then the
    // newest enabled performers of the main base up to `limit` in all.
    utils::Result<std::vector<models::Performer>> ListTopPreferredPerformers(const std::vector<std::string>& preferredIds,
                                                                             const std::string& mainPerformerBasesId,
                                                                             bool shieldNoPerformerPhoto,
                                                                             std::int64_t limit) const;
    utils::Result<std::vector<models::Performer>> RecycleBin(const std::string& performerBasesId) const;
    // 3000 when the base has no such performer.
    utils::Result<models::Performer> InfoByName(const std::string& performerBasesID, const std::string& name,
                                                bool searchAliasName) const;
    // The performer of the files base's main performer base whose name is `name` or whose alias
    // contains it; created (as a performer, with the photo when given) when there is none.
    utils::Result<models::Performer> PerformerInfoByNameNotFoundCreate(const std::string& filesBasesId,
                                                                       const std::string& name,
                                                                       const std::string& photoBase64) const;

    // Stores photoBase64 as "<new id>.jpg" in the photo folder of the performer's base and gives
    // the name; "" when either is empty. 3002 (with the cause) when it cannot be stored.
    utils::Result<std::string> SavePerformerPhoto(const datatype::ReqParam_PerformerData& par) const;
    // Removes the photo; an empty name or a missing file is no error, anything else 3003.
    utils::Error DeletePerformerPhoto(const std::string& performerBasesID, const std::string& photoName) const;
    // Moves the photo into the folder of another performer base (for a performer that moved).
    utils::Error MovePerformerPhoto(const std::string& fromBasesID, const std::string& toBasesID,
                                    const std::string& photoName) const;

    // Inserts the performer (with its new photo); answers the record as stored.
    utils::Result<models::Performer> Create(const datatype::ReqParam_PerformerData& par) const;
    // Writes the performer `performer.id` (3000 when there is none; nothing written). A new photo
    // replaces the stored one; answers the record as written, with the photo name now stored.
    utils::Result<models::Performer> Update(const datatype::ReqParam_PerformerData& par) const;
    utils::Error UpdatePerformerStatus(const std::string& id, bool status) const;
};

}  // namespace processors
