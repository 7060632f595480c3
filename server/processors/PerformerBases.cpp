/*
 * Hands the listing, lookup, counting, creating and editing of performer bases to the model, each
 * call on its own session. Creating goes through insertLast, which places the new base after the
 * existing ones.
 */
#include "processors/PerformerBases.h"

#include "core/Database.h"
#include "core/Id.h"
#include "models/PerformerBasesModel.h"
#include "processors/InsertLast.h"

namespace processors {

utils::Result<std::vector<models::PerformerBases>> PerformerBases::DataList() const {
    db::Session s = core::DBS();
    return models::PerformerBasesModel::DataList(s);
}

utils::Result<models::PerformerBases> PerformerBases::InfoById(const std::string& id) const {
    db::Session s = core::DBS();
    return models::PerformerBasesModel::InfoById(s, id);
}

utils::Result<std::int64_t> PerformerBases::GetTotal() const {
    db::Session s = core::DBS();
    return models::PerformerBasesModel::GetTotal(s);
}

utils::Result<std::string> PerformerBases::Create(const std::string& name) const {
    models::PerformerBases rec;
    rec.name = name;
    // The lambda must capture `rec` by reference: insertLast fills in id, time, status and sort
    // before calling it, and a copy taken here would miss them. With 4 bases counted, the new one
    // gets sort 5.
    return insertLast(rec, models::PerformerBasesModel::GetTotal,
                      [&](db::Session& tx) { return models::PerformerBasesModel::Create(tx, rec); });
}

utils::Error PerformerBases::Update(const datatype::ReqParam_UpdatePerformerBases& par) const {
    models::PerformerBases rec;
    rec.id = par.id;
    rec.name = par.name;
    rec.sort = par.sort;
    rec.status = par.status;
    db::Session s = core::DBS();
    return models::PerformerBasesModel::Update(s, rec, {"name", "sort", "status"});
}

}  // namespace processors
