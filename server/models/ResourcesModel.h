#pragma once
// Queries of the resources table: one resource or a page of them, with their relations.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datatype/ReqParam_Resource.h"
#include "db/Db.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace models {

struct ResourcesPage {
    std::vector<Resources> rows;
    std::int64_t total = 0;  // 0 unless counted
};

struct ResourcesModel {
    // Loads tags (by tag sort), performers, directors and episodes (by sort) of every row, one
    // query per relation; every row ends with four lists, empty when nothing is linked.
    static utils::Error Preload(db::Session& s, std::vector<Resources>& rows);

    // One resource with its relations; "record not found" when there is none.
    static utils::Result<Resources> Info(db::Session& s, const std::string& id);
    // The row alone, in one query (relations left unset); "record not found" when there is none.
    static utils::Result<Resources> Row(db::Session& s, const std::string& id);
    // A files base's resources filtered, sorted and paged by the request (see ParPaging::Offset).
    static utils::Result<ResourcesPage> DataList(db::Session& s, const datatype::ReqParam_ResourcesList& req);
    // Every resource, newest first, one page; no count.
    static utils::Result<std::vector<Resources>> DataListAll(db::Session& s, std::int64_t page, std::int64_t limit);
    // The resources with these ids, newest first.
    static utils::Result<std::vector<Resources>> DataListByIds(db::Session& s, const std::vector<std::string>& ids);

    static utils::Error Create(db::Session& s, Resources& rec);
    // Writes exactly the named columns of the row with rec's id; no such row is no error.
    static utils::Error Update(db::Session& s, const Resources& rec, const std::vector<std::string_view>& columns);
    static utils::Error DeleteById(db::Session& s, const std::string& id);
    // Adds one play: hot + 1 (counted in the statement, from 0 when unset), the time and file.
    static utils::Error AddPlay(db::Session& s, const std::string& id, const datatype::CustomTime& when,
                                const std::string& lastPlayFile);
};

}  // namespace models
