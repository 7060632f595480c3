/*
 * Reads, creates and edits the tag classes of a files base, with a database session opened per
 * call and the queries left to the models. The find-or-create method builds on the others: it
 * lists, creates when the list is empty, then reads the new row by its id. The tag processor
 * relies on it to get a class for a tag that has none yet.
 */
#include "processors/TagClass.h"

#include "core/Database.h"
#include "core/Id.h"
#include "db/Errors.h"
#include "errorMessage/ErrorCodes.h"
#include "models/TagModel.h"
#include "processors/InsertLast.h"

namespace processors {

utils::Result<std::vector<models::TagClass>> TagClass::DataListByFilesBasesId(const std::string& filesBasesId) const {
    db::Session s = core::DBS();
    return models::TagClassModel::DataListByFilesBasesId(s, filesBasesId);
}

utils::Result<models::TagClass> TagClass::InfoByID(const std::string& id) const {
    db::Session s = core::DBS();
    return db::NotFoundAs(models::TagClassModel::InfoByID(s, id), errorMessage::Err_TagClaSS_Not_Found);
}

utils::Result<std::int64_t> TagClass::GetTotalByFilesBasesId(const std::string& filesBasesId) const {
    db::Session s = core::DBS();
    return models::TagClassModel::GetTotalByFilesBasesId(s, filesBasesId);
}

utils::Result<models::TagClass> TagClass::GetFirstTagClassByFilesBasesIDNotFoundCreate(
    const std::string& filesBasesID) const {
    auto classes = DataListByFilesBasesId(filesBasesID);
    if (!classes) return classes.error();
    // The list comes ordered by sort, so the front is the first class. A failed read has already
    // returned above, so "Default" is created only for a base that really has no class.
    if (!classes->empty()) return classes->front();
    datatype::ReqParam_TagClass par;
    par.filesBases_id = filesBasesID;
    par.name = "Default";
    auto id = Create(par);
    if (!id) return id.error();
    return InfoByID(*id);
}

utils::Result<std::string> TagClass::Create(const datatype::ReqParam_TagClass& par) const {
    models::TagClass rec;
    rec.filesBases_id = par.filesBases_id;
    rec.name = par.name;
    // A new class starts with leftShow on, whatever the request says; Update can turn it off.
    rec.leftShow = true;
    rec.hot = 0;
    return insertLast(
        rec, [&](db::Session& tx) { return models::TagClassModel::GetTotalByFilesBasesId(tx, par.filesBases_id); },
        [&](db::Session& tx) { return models::TagClassModel::Create(tx, rec); });
}

utils::Error TagClass::Update(const datatype::ReqParam_TagClass& tagClass) const {
    models::TagClass rec;
    rec.id = tagClass.id;
    rec.name = tagClass.name;
    rec.leftShow = tagClass.leftShow;
    rec.sort = tagClass.sort;
    rec.status = tagClass.status;
    db::Session s = core::DBS();
    // filesBases_id is neither set in rec nor listed here, so an edit cannot move a class to
    // another files base.
    return models::TagClassModel::Update(s, rec, {"name", "leftShow", "sort", "status"});
}

}  // namespace processors
