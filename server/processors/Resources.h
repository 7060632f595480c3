#pragma once
// Resources: reading one or a page of them, creating, editing, retagging and deleting them with
// their cover posters, link sets and episodes, and recording plays. Stateless; every call works
// on a fresh database session.
#include <cstdint>
#include <string>
#include <vector>

#include "datatype/Paging.h"
#include "datatype/ReqParam_Resource.h"
#include "db/Session.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

class Resources {
public:
    // ---- reads ----
    // The resource with its four relation lists; 2000 when there is none.
    utils::Result<models::Resources> Info(const std::string& id) const;
    // One page of a files base's resources (page and limit must be at least 1).
    utils::Result<datatype::ResDataList<models::Resources>> DataList(const datatype::ReqParam_ResourcesList& req) const;
    utils::Result<std::vector<models::Resources>> DataListAll(std::int64_t page, std::int64_t limit) const;
    utils::Result<std::vector<models::Resources>> DataListByIds(const std::vector<std::string>& ids) const;

    // ---- writes; each answers the resource as Info reads it afterwards ----
    utils::Result<models::Resources> CreateResource(const datatype::ReqParam_Resource& req) const;
    // 2001 without id, 2000 for an id that has no resource (nothing written in either case).
    utils::Result<models::Resources> UpdateResource(const datatype::ReqParam_Resource& req) const;
    // Replaces the tag links in one transaction; 2000 for an unknown resource.
    utils::Result<models::Resources> UpdateResourceTag(const std::string& resourceId,
                                                       const std::vector<std::string>& tags) const;
    utils::Error DeleteResource(const std::string& resourceId) const;
    // One play of `resource` (its id and tags are used): hot of the resource and of each of its
    // tags + 1, the play time and file; all or nothing.
    utils::Error UpdateResourcePlay(const models::Resources& resource, const std::string& lastPlayFile) const;

    // ---- cover posters ----
    // Stores photoBase64 as "<new id>.jpg" in the cover folder of resource.filesBases_id and gives
    // the name; "" when either is empty. 2002 (with the cause) when it cannot be stored.
    utils::Result<std::string> SaveResourcePhoto(const datatype::ReqParam_Resource& req) const;
    // Removes the picture from the cover folder; an empty name or a missing file is no error,
    // any other failure 2003 with the cause.
    utils::Error DeleteResourcePhoto(const std::string& filesBasesId, const std::string& photoName) const;

private:
    utils::Error insertResource(db::Session& tx, const std::string& id, const datatype::ReqParam_Resource& req,
                                const std::string& coverPoster) const;
    utils::Error updateResourceRow(db::Session& tx, const datatype::ReqParam_Resource& req,
                                   const std::string& newCoverPoster) const;
    utils::Error setRelations(db::Session& tx, const std::string& id, const datatype::ReqParam_Resource& req) const;
};

}  // namespace processors
