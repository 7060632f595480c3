#include "processors/PerformerBases.h"

#include "core/Database.h"
#include "core/Id.h"
#include "models/PerformerBasesModel.h"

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
    db::Session s = core::DBS();
    auto total = models::PerformerBasesModel::GetTotal(s);
    if (!total) return total.error();
    models::PerformerBases rec;
    rec.id = core::GenerateUniqueID();
    rec.name = name;
    rec.sort = *total + 1;
    rec.addTime = core::TimeNow();
    rec.status = true;
    if (auto err = models::PerformerBasesModel::Create(s, rec)) return err;
    return rec.id;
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
