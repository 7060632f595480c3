/*
 * Answers tag requests by opening a database session per call and leaving the queries to the
 * models. The keyWords column is derived here from the tag's name on both create and update, and a
 * new tag goes through insertLast, which is handed a count and an insert to run. Find-or-create
 * chains the name lookup, the class processor, Create and a final read. The sort update groups its
 * writes in transactions, while the hot counter runs on the session it is handed.
 */
#include "processors/Tag.h"

#include "core/Database.h"
#include "core/Id.h"
#include "db/Errors.h"
#include "errorMessage/ErrorCodes.h"
#include "models/TagModel.h"
#include "processors/InsertLast.h"
#include "processors/TagClass.h"
#include "utils/Pinyin.h"

namespace processors {

namespace {

// One column of many rows by id, in list order; the first failure stops.
template <class Model, class Record>
utils::Error updateSorts(db::Session& s, const std::vector<datatype::TagSort>& sorts) {
    for (const auto& entry : sorts) {
        Record rec;
        rec.id = entry.id;
        rec.sort = entry.sort;
        // rec holds just an id and a sort; naming the one column keeps its other, unset fields out
        // of the write.
        if (auto err = Model::Update(s, rec, {"sort"})) return err;
    }
    return {};
}

}  // namespace

utils::Result<processors::TagData> Tag::TagData(const std::string& filesBasesID) const {
    db::Session s = core::DBS();
    processors::TagData data;
    auto classes = models::TagClassModel::DataListByFilesBasesId(s, filesBasesID);
    if (!classes) return classes.error();
    data.tagClass = std::move(*classes);
    std::vector<std::string> classIds;
    classIds.reserve(data.tagClass.size());
    // Read from data.tagClass, since the list in classes has been moved out by now.
    for (const auto& c : data.tagClass) classIds.push_back(c.id);
    auto tags = models::TagModel::DataListByTagClassIds(s, classIds);
    if (!tags) return tags.error();
    data.tag = std::move(*tags);
    return data;
}

utils::Result<std::vector<models::Tag>> Tag::TagListByTagClassIds(const std::vector<std::string>& tagClassIds) const {
    db::Session s = core::DBS();
    return models::TagModel::DataListByTagClassIds(s, tagClassIds);
}

utils::Result<models::Tag> Tag::InfoByID(const std::string& id) const {
    db::Session s = core::DBS();
    return db::NotFoundAs(models::TagModel::InfoByID(s, id), errorMessage::Err_Tag_Not_Found);
}

utils::Result<models::Tag> Tag::InfoByName(const std::string& filesBasesID, const std::string& name) const {
    db::Session s = core::DBS();
    return db::NotFoundAs(models::TagModel::InfoByName(s, filesBasesID, name), errorMessage::Err_Tag_Not_Found);
}

utils::Result<models::Tag> Tag::TagInfoByNameNotFoundCreate(const std::string& filesBasesID,
                                                            const std::string& name) const {
    auto found = InfoByName(filesBasesID, name);
    // Only the not-found code leads on to creating. Any other error, such as a failed query, goes
    // back as it is, or a passing failure would add a second tag of the same name.
    if (found || !found.error().is(errorMessage::Err_Tag_Not_Found)) {
        return found;
    }
    auto tagClass = TagClass{}.GetFirstTagClassByFilesBasesIDNotFoundCreate(filesBasesID);
    if (!tagClass) return tagClass.error();
    datatype::ReqParam_Tag par;
    par.tagClass_id = tagClass->id;
    par.name = name;
    auto id = Create(par);
    if (!id) return id.error();
    // Create gives only the id, so the row is read back to return the tag as stored.
    return InfoByID(*id);
}

utils::Result<std::int64_t> Tag::GetTotalByTagClassID(const std::string& tagClassID) const {
    db::Session s = core::DBS();
    return models::TagModel::GetTotalByTagClassID(s, tagClassID);
}

utils::Result<std::string> Tag::Create(const datatype::ReqParam_Tag& par) const {
    models::Tag rec;
    rec.tagClass_id = par.tagClass_id;
    rec.name = par.name;
    rec.keyWords = utils::PinyinInitials(par.name);
    rec.hot = 0;
    return insertLast(
        rec, [&](db::Session& tx) { return models::TagModel::GetTotalByTagClassID(tx, par.tagClass_id); },
        [&](db::Session& tx) { return models::TagModel::Create(tx, rec); });
}

utils::Error Tag::Update(const datatype::ReqParam_Tag& tag) const {
    models::Tag rec;
    rec.id = tag.id;
    rec.name = tag.name;
    rec.keyWords = utils::PinyinInitials(tag.name);
    rec.tagClass_id = tag.tagClass_id;
    rec.sort = tag.sort;
    rec.status = tag.status;
    db::Session s = core::DBS();
    // All five columns are written from the request, so a field the caller left unset overwrites
    // the stored value. hot is not listed and keeps its count.
    return models::TagModel::Update(s, rec, {"name", "keyWords", "tagClass_id", "sort", "status"});
}

utils::Error Tag::TagDataUpdateSort(const datatype::ReqParam_UpdateTagDataSort& par) const {
    db::Session s = core::DBS();
    return s.transaction([&](db::Session& tx) -> utils::Error {
        // Both lists run in inner transactions of one outer transaction. If the tags succeed and
        // the second class fails, the error leaves the outer one too and the new tag sorts are
        // undone with it. An empty list counts as success.
        if (auto err = tx.transaction([&](db::Session& sp) { return updateSorts<models::TagModel, models::Tag>(sp, par.tagSort); })) {
            return err;
        }
        return tx.transaction([&](db::Session& sp) { return updateSorts<models::TagClassModel, models::TagClass>(sp, par.tagClassSort); });
    });
}

utils::Error Tag::UpdateHot(db::Session& s, const std::vector<std::string>& ids) const {
    return models::TagModel::UpdateHot(s, ids);
}

}  // namespace processors
