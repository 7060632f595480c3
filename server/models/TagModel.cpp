/*
 * Runs the queries on tags and their classes through the caller's session: each method builds a
 * condition with ? placeholders, passes the values separately and returns the session's rows,
 * count or error. Nothing is kept between calls. A tag holds only its class's id, so a question
 * about a whole files base goes through tagClass, by a join or by first listing the base's
 * classes.
 */
#include "models/TagModel.h"

namespace models {

utils::Result<std::vector<Tag>> TagModel::DataListByTagClassIds(db::Session& s,
                                                                const std::vector<std::string>& tagClassIds) {
    // Equal sort values are ordered by id, so the list comes out the same way each time.
    return s.find<Tag>(db::tableOf<Tag>().where("tagClass_id IN (?)", tagClassIds).order("sort, id"));
}

utils::Result<Tag> TagModel::InfoByID(db::Session& s, const std::string& id) {
    return s.first<Tag>(db::tableOf<Tag>().where("id = ?", id));
}

utils::Result<Tag> TagModel::InfoByName(db::Session& s, const std::string& filesBasesID, const std::string& name) {
    const db::Dialect& d = s.dialect();
    // The condition on tc makes the LEFT JOIN act as an inner one: a tag without a class has NULL
    // in tc.filesBases_id and never matches. Both tables have an id, so column names need their t
    // or tc prefix.
    return s.first<Tag>(db::Query::from(d.quote(Tag::TableName()) + " AS t LEFT JOIN " +
                                        d.quote(TagClass::TableName()) + " AS tc ON t.tagClass_id = tc.id")
                            .qualify("t")
                            .where("tc.filesBases_id = ? AND t.name = ?", filesBasesID, name));
}

utils::Result<std::int64_t> TagModel::GetTotalByTagClassID(db::Session& s, const std::string& tagClassID) {
    return s.count(db::tableOf<Tag>().where("tagClass_id = ?", tagClassID));
}

utils::Error TagModel::Create(db::Session& s, Tag& rec) { return s.create(rec); }

utils::Error TagModel::Update(db::Session& s, const Tag& rec, const std::vector<std::string_view>& columns) {
    return s.update(rec, columns);
}

utils::Error TagModel::UpdateHot(db::Session& s, const std::vector<std::string>& ids) {
    if (ids.empty()) return {};
    // NULL + 1 would stay NULL, hence the COALESCE. An id listed twice still raises its row once,
    // since IN only selects rows.
    auto r = s.exec(db::Cond("UPDATE " + s.dialect().quote(Tag::TableName()) +
                                 " SET hot = COALESCE(hot, 0) + ? WHERE id IN (?)",
                             1, ids));
    return r ? utils::Error{} : r.error();
}

utils::Result<std::vector<TagClass>> TagClassModel::DataListByFilesBasesId(db::Session& s,
                                                                           const std::string& filesBasesId) {
    return s.find<TagClass>(db::tableOf<TagClass>().where("filesBases_id = ?", filesBasesId).order("sort, id"));
}

utils::Result<TagClass> TagClassModel::InfoByID(db::Session& s, const std::string& id) {
    return s.first<TagClass>(db::tableOf<TagClass>().where("id = ?", id));
}

utils::Result<std::int64_t> TagClassModel::GetTotalByFilesBasesId(db::Session& s, const std::string& filesBasesId) {
    return s.count(db::tableOf<TagClass>().where("filesBases_id = ?", filesBasesId));
}

utils::Error TagClassModel::Create(db::Session& s, TagClass& rec) { return s.create(rec); }

utils::Error TagClassModel::Update(db::Session& s, const TagClass& rec, const std::vector<std::string_view>& columns) {
    return s.update(rec, columns);
}

}  // namespace models
