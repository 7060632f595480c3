/*
 * Builds the performer queries by adding filters to a db::Query step by step, then order and
 * paging, before the session runs it. Filter values travel as arguments to placeholders, while the
 * condition texts themselves are fixed. The picker, the paged list and the newest list share one
 * order.
 */
#include "models/PerformerModel.h"

#include "utils/Number.h"

namespace models {

namespace {

// The id settles ties between performers added at the same time; without it, such rows could
// repeat or go missing between pages.
constexpr const char* kNewestFirst = "addTime DESC, id DESC";

// The stars filter compares numbers; a text that is no whole number matches nothing on either
// engine (MySQL would otherwise read it as 0).
db::Cond starsCondition(const std::string& star) {
    const auto stars = utils::ParseInt<std::int64_t>(star);
    // Gives a condition that is false for every row instead of an error, so a filter such as "abc"
    // leads to an empty page.
    if (!stars) return db::Cond("1 = 0");
    return db::Cond("stars = ?", *stars);
}

}  // namespace

utils::Result<std::vector<PerformerBasic>> PerformerModel::BasicList(db::Session& s,
                                                                     const std::vector<std::string>& performerBasesIds,
                                                                     bool careerPerformer, bool careerDirector) {
    db::Query q = db::tableOf<PerformerBasic>();
    // The status condition comes with the base filter, so an empty id list returns performers of
    // any base and any status.
    if (!performerBasesIds.empty()) q.where("performerBases_id IN (?) AND status = 1", performerBasesIds);
    if (careerPerformer) q.where("careerPerformer = 1");
    if (careerDirector) q.where("careerDirector = 1");
    return s.find<PerformerBasic>(q.order(kNewestFirst));
}

utils::Result<PerformerPage> PerformerModel::DataList(db::Session& s, const PerformerFilter& filter, bool fetchCount,
                                                      std::int64_t offset, std::int64_t limit) {
    db::Query q = db::tableOf<Performer>().where("performerBases_id = ? AND status = 1", filter.performerBasesId);
    if (!filter.search.empty()) {
        // A search for "li" starts out as "%li%", so it may match anywhere in the three columns.
        const std::string pattern = s.dialect().likeWildcards("%" + filter.search + "%");
        q.where("keyWords LIKE ? OR name LIKE ? OR aliasName LIKE ?", pattern, pattern, pattern);
    }
    if (!filter.star.empty()) q.where(starsCondition(filter.star));
    // "noCup" asks for the empty text, "ALL" or an empty filter leaves the column unrestricted,
    // and another text, such as "C", is compared with the column.
    if (filter.cup == "noCup") q.where("cup = ''");
    else if (!filter.cup.empty() && filter.cup != "ALL") q.where("cup = ?", filter.cup);

    PerformerPage page;
    if (fetchCount) {
        // Counted before limit and offset are added to q, so the total covers the whole filtered
        // set: with 45 matches, limit 20 and offset 40, total is 45 and the page has 5 rows.
        auto total = s.count(q);
        if (!total) return total.error();
        page.total = *total;
    }
    auto rows = s.find<Performer>(q.order(kNewestFirst).limit(limit).offset(offset));
    if (!rows) return rows.error();
    page.rows = std::move(*rows);
    return page;
}

utils::Result<std::vector<Performer>> PerformerModel::ListByIds(db::Session& s, const std::vector<std::string>& ids) {
    // No order is requested and a repeated id does not repeat its row, so callers must match the
    // result by id and not by position.
    return s.find<Performer>(db::tableOf<Performer>().where("id IN (?)", ids));
}

utils::Result<std::vector<Performer>> PerformerModel::ListTopNewest(db::Session& s, const std::string& performerBasesId,
                                                                    bool withPhotoOnly, std::int64_t limit) {
    db::Query q = db::tableOf<Performer>().where("performerBases_id = ? AND status = 1", performerBasesId);
    if (withPhotoOnly) q.where("photo != ''");
    return s.find<Performer>(q.order(kNewestFirst).limit(limit));
}

utils::Result<std::vector<Performer>> PerformerModel::RecycleBin(db::Session& s, const std::string& performerBasesId) {
    return s.find<Performer>(
        db::tableOf<Performer>().where("performerBases_id = ? AND status = ?", performerBasesId, false).order("id"));
}

utils::Result<Performer> PerformerModel::InfoByName(db::Session& s, const std::string& performerBasesID,
                                                    const std::string& name, bool searchAliasName) {
    db::Query q = db::tableOf<Performer>();
    if (searchAliasName) {
        // AND binds tighter than OR, so without the parentheses an alias match from another
        // performer base would pass. Status is not checked, so a performer in the recycle bin can
        // be found too.
        q.where("performerBases_id = ? AND (name = ? OR aliasName LIKE ?)", performerBasesID, name,
                s.dialect().likeWildcards("%" + name + "%"));
    } else {
        q.where("performerBases_id = ? AND name = ?", performerBasesID, name);
    }
    return s.first<Performer>(q);
}

utils::Result<Performer> PerformerModel::InfoById(db::Session& s, const std::string& id) {
    return s.first<Performer>(db::tableOf<Performer>().where("id = ?", id));
}

utils::Error PerformerModel::Create(db::Session& s, Performer& rec) { return s.create(rec); }

utils::Error PerformerModel::Update(db::Session& s, const Performer& rec, const std::vector<std::string_view>& columns) {
    return s.update(rec, columns);
}

}  // namespace models
