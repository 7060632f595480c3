// The scan of the disk-scan import: list, order, store the settings, drop what is stored.
#include "core/Database.h"
#include "models/FilesBasesModel.h"
#include "models/ResourcesDramaSeriesModel.h"
#include "processors/ImportData.h"
#include "utils/File.h"
#include "utils/json/Serialize.h"
#include "utils/json/ToJson.h"

namespace processors {

namespace {

// Writes the settings as received into the files base's setting row; an id without a row
// changes nothing and is no failure.
utils::Error storeScanSettings(const std::string& filesBasesId, const datatype::Config_ScanDisk& config) {
    models::FilesBasesSetting row;
    row.scan_disk_json_data = utils::json::serialize(utils::json::toJson(config));
    db::Session s = core::DBS();
    return models::FilesBasesSettingModel::Update(s, filesBasesId, std::move(row), {"scan_disk_json_data"});
}

}  // namespace

utils::Result<std::vector<std::string>> ImportData::ScanDiskImportPaths(const std::string& filesBasesId,
                                                                       const datatype::Config_ScanDisk& config) const {
    auto found = utils::GetFilesByExtensions(datatype::textsOf(config.scanDiskPaths),
                                             datatype::textsOf(config.videoSuffixName), true);
    if (!found) return found.error();
    std::vector<std::string> paths = utils::SortFilesByOrder(std::move(*found), utils::FileTimeAsc);
    // An empty id names no files base: nothing is stored and nothing filtered out.
    if (filesBasesId.empty()) return paths;
    if (auto err = storeScanSettings(filesBasesId, config)) return err;
    if (!config.checkPath) return paths;
    db::Session s = core::DBS();
    return models::ResourcesDramaSeriesModel::FilterNonExistingSrcPaths(s, filesBasesId, paths);
}

}  // namespace processors
