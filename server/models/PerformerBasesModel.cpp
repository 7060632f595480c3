/*
 * Passes the queries for performer bases to the session and hands results and errors back
 * unchanged; there are no relations to load afterwards.
 */
#include "models/PerformerBasesModel.h"

namespace models {

utils::Result<std::vector<PerformerBases>> PerformerBasesModel::DataList(db::Session& s) {
    // Equal sort values fall back to id, which keeps the order stable between calls.
    return s.find<PerformerBases>(db::tableOf<PerformerBases>().order("sort, id"));
}

utils::Result<PerformerBases> PerformerBasesModel::InfoById(db::Session& s, const std::string& id) {
    return s.first<PerformerBases>(db::tableOf<PerformerBases>().where("id = ?", id));
}

utils::Result<std::int64_t> PerformerBasesModel::GetTotal(db::Session& s) {
    return s.count(db::tableOf<PerformerBases>());
}

utils::Error PerformerBasesModel::Create(db::Session& s, PerformerBases& rec) { return s.create(rec); }

utils::Error PerformerBasesModel::Update(db::Session& s, const PerformerBases& rec,
                                         const std::vector<std::string_view>& columns) {
    return s.update(rec, columns);
}

}  // namespace models
