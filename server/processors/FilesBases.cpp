/*
 * Reads and changes files bases together with their setting row and their relations to performer
 * bases. The reading methods open a session and pass the model layer's result or error on. The
 * changing methods put all their writes in one transaction, where each step returns its error at
 * once and so stops the steps after it. Create builds all relation rows anew, while SetFilesBases
 * compares the wanted relations with the stored ones and writes just the differences.
 */
#include "processors/FilesBases.h"

#include "core/Database.h"
#include "core/Id.h"
#include "models/FilesBasesModel.h"
#include "processors/ChildRows.h"
#include "processors/InsertLast.h"

namespace processors {

namespace {

// Only fills in a row under a fresh id; nothing is stored until the caller passes it to Creates.
models::FilesRelatedPerformerBases newRelation(const std::string& filesBasesId, const std::string& performerBasesId,
                                               bool main) {
    models::FilesRelatedPerformerBases rel;
    rel.id = core::GenerateUniqueID();
    rel.filesBases_id = filesBasesId;
    rel.performerBases_id = performerBasesId;
    rel.main = main;
    return rel;
}

// Stores the display settings, creating the setting row when the files base has none.
utils::Error storeDisplaySettings(db::Session& tx, const std::string& filesBasesId, const std::string& config) {
    auto setting = models::FilesBasesSettingModel::InfoByFilesBasesID(tx, filesBasesId);
    if (setting) {
        setting->config_json_data = config;
        // Only the display column is named, so the import settings held in the same row stay as
        // they are.
        return models::FilesBasesSettingModel::Update(tx, filesBasesId, *setting, {"config_json_data"});
    }
    // Only a missing row leads on to Create. Any other error means the lookup itself failed, and
    // the row may well exist.
    if (!db::IsRecordNotFound(setting.error())) return setting.error();
    models::FilesBasesSetting row;
    row.filesBases_id = filesBasesId;
    row.config_json_data = config;
    return models::FilesBasesSettingModel::Create(tx, row);
}

// Brings the relation rows to the wanted performer bases (planChildRows), correcting the main flag
// of the rows that stay.
utils::Error syncRelations(db::Session& tx, const std::string& filesBasesId,
                           std::vector<models::FilesRelatedPerformerBases> stored,
                           const std::vector<std::string>& wanted, const std::string& mainId) {
    // plan.kept holds pointers into `stored`, so that vector must not grow, shrink or be moved
    // while the plan is in use. Example: with A (main) and B stored, B and C wanted and C as main,
    // B stays, A is deleted and C is added with the main flag.
    auto plan = planChildRows(stored, &models::FilesRelatedPerformerBases::performerBases_id, wanted,
                              RepeatedKeys::AddEach);
    for (auto* rel : plan.kept) {
        const bool main = rel->performerBases_id == mainId;
        // Rows whose flag is already right cost no write. A mainId that is not among the wanted
        // keys clears the flag on every kept row.
        if (rel->main == main) continue;
        rel->main = main;
        if (auto err = models::FilesRelatedPerformerBasesModel::Update(tx, *rel, {"main", "performerBases_id"})) {
            return err;
        }
    }
    // An empty wanted list puts every stored row into deleteRowIds, so the files base ends up
    // without relations.
    if (auto err = models::FilesRelatedPerformerBasesModel::DeleteIDS(tx, plan.deleteRowIds)) return err;
    std::vector<models::FilesRelatedPerformerBases> added;
    added.reserve(plan.addKeys.size());
    for (const auto& id : plan.addKeys) added.push_back(newRelation(filesBasesId, id, id == mainId));
    return models::FilesRelatedPerformerBasesModel::Creates(tx, added);
}

}  // namespace

utils::Result<std::vector<models::FilesBases>> FilesBases::DataList() const {
    db::Session s = core::DBS();
    return models::FilesBasesModel::DataList(s);
}

utils::Result<models::FilesBases> FilesBases::InfoById(const std::string& id) const {
    db::Session s = core::DBS();
    return models::FilesBasesModel::Info(s, id);
}

utils::Result<models::FilesBasesDetails> FilesBases::InfoDetailsById(const std::string& id) const {
    db::Session s = core::DBS();
    return models::FilesBasesModel::InfoDetails(s, id);
}

utils::Result<std::string> FilesBases::ConfigById(const std::string& id, const std::string& configType) const {
    db::Session s = core::DBS();
    auto setting = models::FilesBasesSettingModel::InfoByFilesBasesID(s, id);
    if (!setting) return setting.error();
    // The text is a member of a local result, which a plain return would copy; the move avoids
    // that for what may be a long text.
    if (configType == "importNfo") return std::move(setting->nfo_json_data);
    if (configType == "importSimple") return std::move(setting->simple_json_data);
    if (configType == "importScanDisk") return std::move(setting->scan_disk_json_data);
    return std::move(setting->config_json_data);
}

utils::Result<std::string> FilesBases::GetMainPerformerBasesId(const std::string& filesBasesID) const {
    db::Session s = core::DBS();
    auto relations = models::FilesRelatedPerformerBasesModel::ListByFilesBasesID(s, filesBasesID);
    if (!relations) return relations.error();
    for (const auto& rel : *relations) {
        if (rel.main) return rel.performerBases_id;
    }
    // Having no main relation is a success with an empty text, so callers must check for that as
    // well as for an error.
    return std::string();
}

utils::Result<std::int64_t> FilesBases::GetTotal() const {
    db::Session s = core::DBS();
    return models::FilesBasesModel::GetTotal(s);
}

utils::Result<std::string> FilesBases::Create(const std::string& name, const std::string& mainPerformerBasesId,
                                              const std::vector<std::string>& relatedPerformerBasesIds) const {
    models::FilesBases rec;
    rec.name = name;
    return insertLast(rec, models::FilesBasesModel::GetTotal, [&](db::Session& tx) -> utils::Error {
        // The files base row goes first, because the setting row and the relations below carry its
        // id. `rec` is captured by reference, so rec.id is read when the lambda runs, not when it
        // is made.
        if (auto e = models::FilesBasesModel::Create(tx, rec)) return e;
        if (auto e = models::FilesBasesSettingModel::CreateNull(tx, rec.id)) return e;
        std::vector<models::FilesRelatedPerformerBases> relations;
        for (const auto& id : relatedPerformerBasesIds) {
            // With ids A and B and main B, two rows result and only B's is flagged. A main id
            // missing from a non-empty list adds no row of its own.
            relations.push_back(newRelation(rec.id, id, id == mainPerformerBasesId));
        }
        // Without related ids, the main performer base becomes the single relation.
        if (relations.empty()) relations.push_back(newRelation(rec.id, mainPerformerBasesId, true));
        return models::FilesRelatedPerformerBasesModel::Creates(tx, relations);
    });
}

utils::Error FilesBases::SetFilesBases(const datatype::ReqParam_SetFilesBases& par) const {
    db::Session s = core::DBS();
    return s.transaction([&](db::Session& tx) -> utils::Error {
        // An unknown id is refused before anything is written: no orphan setting or relation rows.
        auto stored = models::FilesBasesModel::Info(tx, par.id);
        if (!stored) return stored.error();
        models::FilesBases rec;
        rec.id = par.id;
        rec.name = par.info.name;
        rec.sort = par.info.sort;
        rec.status = par.info.status;
        // `rec` is a fresh record with just these fields and the id filled in. The column list
        // keeps its other, default values from overwriting stored data.
        if (auto e = models::FilesBasesModel::Update(tx, rec, {"name", "sort", "status"})) return e;
        if (auto e = storeDisplaySettings(tx, par.id, par.config)) return e;
        // When the stored record carries no relation list, it counts as empty, so every wanted
        // performer base is added.
        return syncRelations(tx, par.id, stored->filesRelatedPerformerBases.value_or(std::vector<models::FilesRelatedPerformerBases>{}),
                             par.relatedPerformerBases, par.mainPerformerBasesId);
    });
}

utils::Error FilesBases::Sort(const std::vector<datatype::FilesBasesSort>& sortData) const {
    db::Session s = core::DBS();
    return s.transaction([&](db::Session& tx) -> utils::Error {
        // Entries are applied in the given order, so the last one wins if an id is repeated.
        // Naming only "sort" protects the name and status, which are blank in `rec`. If the third
        // of five updates fails, the error leaves the transaction and the first two are not kept
        // either.
        for (const auto& entry : sortData) {
            models::FilesBases rec;
            rec.id = entry.id;
            rec.sort = entry.sort;
            if (auto e = models::FilesBasesModel::Update(tx, rec, {"sort"})) return e;
        }
        return {};
    });
}

}  // namespace processors
