/*
 * Reads and writes rows of the resources table and attaches their relations. The list methods
 * build a query and hand it to findWithRelations, which runs it and then calls Preload on the
 * result; Info does the same for a single row. DataList takes its conditions and its order from
 * ResourcesSearch. Errors are passed up unchanged, and a failed relation fails the whole read.
 */
#include "models/ResourcesModel.h"

#include "models/Relations.h"
#include "models/ResourcesSearch.h"

namespace models {

namespace {

utils::Result<std::vector<Resources>> findWithRelations(db::Session& s, const db::Query& q) {
    auto rows = s.find<Resources>(q);
    if (!rows) return rows.error();
    if (auto err = ResourcesModel::Preload(s, *rows)) return err;
    return rows;
}

}  // namespace

utils::Error ResourcesModel::Preload(db::Session& s, std::vector<Resources>& rows) {
    return LoadResourceRelations(s, rows);
}

utils::Result<Resources> ResourcesModel::Row(db::Session& s, const std::string& id) {
    return s.first<Resources>(db::tableOf<Resources>().where("id = ?", id));
}

utils::Result<Resources> ResourcesModel::Info(db::Session& s, const std::string& id) {
    auto row = Row(s, id);
    if (!row) return row.error();
    // Preload works on a vector, so the single row is wrapped in one and moved out again
    // afterwards.
    std::vector<Resources> one{std::move(*row)};
    if (auto err = Preload(s, one)) return err;
    return std::move(one.front());
}

utils::Result<ResourcesPage> ResourcesModel::DataList(db::Session& s, const datatype::ReqParam_ResourcesList& req) {
    // The offset comes first, so a paging error is returned before any query runs.
    auto offset = req.Offset();
    if (!offset) return offset.error();
    db::Query q = db::tableOf<Resources>().where("filesBases_id = ?", req.filesBasesId);
    ResourcesSearch::setDbSearchData(q, s.dialect(), req.searchData);
    ResourcesPage page;
    if (req.fetchCount) {
        // The count must run before order, limit and offset are added to q, so that it covers all
        // matches: with 45 matches and a limit of 20, total is 45 while rows holds at most 20.
        auto total = s.count(q);
        if (!total) return total.error();
        page.total = *total;
    }
    ResourcesSearch::setDbSearchDataOrder(q, s.dialect(), req.searchData.sort);
    q.limit(req.limit).offset(*offset);
    auto rows = findWithRelations(s, q);
    if (!rows) return rows.error();
    page.rows = std::move(*rows);
    return page;
}

utils::Result<std::vector<Resources>> ResourcesModel::DataListAll(db::Session& s, std::int64_t page,
                                                                   std::int64_t limit) {
    auto offset = datatype::ParPaging{.page = page, .limit = limit}.Offset();
    if (!offset) return offset.error();
    // Many rows can share one addTime; the id settles their order, so pages don't overlap on ties.
    return findWithRelations(s, db::tableOf<Resources>().order("addTime DESC, id DESC").limit(limit).offset(*offset));
}

// The result follows addTime, not the order of ids, and an id given twice still yields one row.
utils::Result<std::vector<Resources>> ResourcesModel::DataListByIds(db::Session& s,
                                                                     const std::vector<std::string>& ids) {
    return findWithRelations(s, db::tableOf<Resources>().where("id IN (?)", ids).order("addTime DESC, id DESC"));
}

utils::Error ResourcesModel::Create(db::Session& s, Resources& rec) { return s.create(rec); }

utils::Error ResourcesModel::Update(db::Session& s, const Resources& rec,
                                    const std::vector<std::string_view>& columns) {
    return s.update(rec, columns);
}

// The statement names only the resources table; link rows and episodes have their own
// DeleteByResourcesID.
utils::Error ResourcesModel::DeleteById(db::Session& s, const std::string& id) {
    return s.deleteWhere<Resources>(db::Cond("id = ?", id));
}

utils::Error ResourcesModel::AddPlay(db::Session& s, const std::string& id, const datatype::CustomTime& when,
                                     const std::string& lastPlayFile) {
    // The database does the adding, so two plays at the same time both count, which reading hot
    // and writing it back would not ensure. A NULL hot becomes 1. The values are bound in the
    // order of the placeholders: time, file, id.
    auto r = s.exec(db::Cond("UPDATE " + s.dialect().quote(Resources::TableName()) +
                                 " SET hot = COALESCE(hot, 0) + 1, lastPlayTime = ?, lastPlayFile = ? WHERE id = ?",
                             when, lastPlayFile, id));
    return r ? utils::Error{} : r.error();
}

}  // namespace models
