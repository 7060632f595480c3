/*
 * Reads and writes files bases, their setting rows and their links to performer bases through the
 * session the caller passes in. The functions keep no state. The relation loaders work on lists,
 * so the single-record reads wrap their row in a one-element vector, let the loaders fill it in
 * place and take it out again. An error at one stage is returned at once, so a partly loaded
 * record does not reach the caller.
 */
#include "models/FilesBasesModel.h"

#include "models/Relations.h"

namespace models {

utils::Result<std::vector<FilesBases>> FilesBasesModel::DataList(db::Session& s) {
    // The id settles ties between equal sort values, which keeps the order the same from call to
    // call.
    auto rows = s.find<FilesBases>(db::tableOf<FilesBases>().order("sort, id"));
    if (!rows) return rows.error();
    if (auto err = LoadFilesRelatedPerformerBases(s, *rows)) return err;
    return rows;
}

utils::Result<FilesBases> FilesBasesModel::Info(db::Session& s, const std::string& id) {
    auto row = s.first<FilesBases>(db::tableOf<FilesBases>().where("id = ?", id));
    if (!row) return row.error();
    std::vector<FilesBases> one{std::move(*row)};
    if (auto err = LoadFilesRelatedPerformerBases(s, one)) return err;
    // front() yields a reference, so without the move the record and its relation list would be
    // copied.
    return std::move(one.front());
}

utils::Result<FilesBasesDetails> FilesBasesModel::InfoDetails(db::Session& s, const std::string& id) {
    // The query names the FilesBases table while the row is read as FilesBasesDetails; the setting
    // lives in another table and is added by LoadFilesBasesSetting below.
    auto row = s.first<FilesBasesDetails>(db::tableOf<FilesBases>().where("id = ?", id));
    if (!row) return row.error();
    std::vector<FilesBasesDetails> one{std::move(*row)};
    if (auto err = LoadFilesRelatedPerformerBases(s, one)) return err;
    if (auto err = LoadFilesBasesSetting(s, one)) return err;
    return std::move(one.front());
}

utils::Result<std::int64_t> FilesBasesModel::GetTotal(db::Session& s) { return s.count(db::tableOf<FilesBases>()); }

utils::Error FilesBasesModel::Create(db::Session& s, FilesBases& rec) { return s.create(rec); }

utils::Error FilesBasesModel::Update(db::Session& s, const FilesBases& rec, const std::vector<std::string_view>& columns) {
    return s.update(rec, columns);
}

utils::Result<FilesBasesSetting> FilesBasesSettingModel::InfoByFilesBasesID(db::Session& s,
                                                                             const std::string& filesBasesID) {
    return s.first<FilesBasesSetting>(db::tableOf<FilesBasesSetting>().where("filesBases_id = ?", filesBasesID));
}

utils::Error FilesBasesSettingModel::Update(db::Session& s, const std::string& filesBasesID, FilesBasesSetting rec,
                                            const std::vector<std::string_view>& columns) {
    // rec is a copy, so setting the key leaves the caller's record alone. The filesBasesID
    // argument wins over whatever id rec carried.
    rec.filesBases_id = filesBasesID;
    return s.update(rec, columns);
}

utils::Error FilesBasesSettingModel::Create(db::Session& s, FilesBasesSetting& rec) { return s.create(rec); }

utils::Error FilesBasesSettingModel::CreateNull(db::Session& s, const std::string& filesBasesID) {
    // The JSON texts of the new record are empty strings, not nulls, whatever the method's name
    // suggests.
    FilesBasesSetting rec;
    rec.filesBases_id = filesBasesID;
    return Create(s, rec);
}

utils::Result<std::vector<FilesRelatedPerformerBases>> FilesRelatedPerformerBasesModel::ListByFilesBasesID(
    db::Session& s, const std::string& filesBasesID) {
    // No order is requested, so callers must not rely on which link comes first.
    return s.find<FilesRelatedPerformerBases>(
        db::tableOf<FilesRelatedPerformerBases>().where("filesBases_id = ?", filesBasesID));
}

utils::Error FilesRelatedPerformerBasesModel::Update(db::Session& s, const FilesRelatedPerformerBases& rec,
                                                     const std::vector<std::string_view>& columns) {
    return s.update(rec, columns);
}

utils::Error FilesRelatedPerformerBasesModel::DeleteIDS(db::Session& s, const std::vector<std::string>& ids) {
    // Returns before the IN condition is built, so it is not given an empty list.
    if (ids.empty()) return {};
    return s.deleteWhere<FilesRelatedPerformerBases>(db::Cond("id IN (?)", ids));
}

utils::Error FilesRelatedPerformerBasesModel::Creates(db::Session& s, std::vector<FilesRelatedPerformerBases>& records) {
    return s.createMany(records);
}

}  // namespace models
