#pragma once
// Queries of the files-base tables: filesBases, filesBasesSetting and filesRelatedPerformerBases.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Db.h"
#include "models/Entities.h"
#include "utils/Error.h"

namespace models {

struct FilesBasesModel {
    // Every files base by sort, with its performer-base relations.
    static utils::Result<std::vector<FilesBases>> DataList(db::Session& s);
    // One files base with its relations; "record not found" when there is none.
    static utils::Result<FilesBases> Info(db::Session& s, const std::string& id);
    // One files base with its relations and its setting row (empty when it has none).
    static utils::Result<FilesBasesDetails> InfoDetails(db::Session& s, const std::string& id);
    static utils::Result<std::int64_t> GetTotal(db::Session& s);
    static utils::Error Create(db::Session& s, FilesBases& rec);
    static utils::Error Update(db::Session& s, const FilesBases& rec, const std::vector<std::string_view>& columns);
};

struct FilesBasesSettingModel {
    // "record not found" when the files base has no setting row.
    static utils::Result<FilesBasesSetting> InfoByFilesBasesID(db::Session& s, const std::string& filesBasesID);
    // Writes the named columns of the setting row of the files base.
    static utils::Error Update(db::Session& s, const std::string& filesBasesID, FilesBasesSetting rec,
                               const std::vector<std::string_view>& columns);
    // Inserts the row as given (an empty row when only its key is set).
    static utils::Error Create(db::Session& s, FilesBasesSetting& rec);
    static utils::Error CreateNull(db::Session& s, const std::string& filesBasesID);
};

struct FilesRelatedPerformerBasesModel {
    static utils::Result<std::vector<FilesRelatedPerformerBases>> ListByFilesBasesID(db::Session& s,
                                                                                     const std::string& filesBasesID);
    static utils::Error Update(db::Session& s, const FilesRelatedPerformerBases& rec,
                               const std::vector<std::string_view>& columns);
    // Deletes the rows with these ids; an empty list deletes nothing.
    static utils::Error DeleteIDS(db::Session& s, const std::vector<std::string>& ids);
    // Inserts all rows in one statement; an empty list inserts nothing.
    static utils::Error Creates(db::Session& s, std::vector<FilesRelatedPerformerBases>& records);
};

}  // namespace models
