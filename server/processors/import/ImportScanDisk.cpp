// The scan of the disk-scan import: list, order, store the settings, drop what is stored.
#include <set>

#include "core/Database.h"
#include "core/Log.h"
#include "models/FilesBasesModel.h"
#include "models/ResourcesDramaSeriesModel.h"
#include "processors/import/ImportData.h"
#include "utils/File.h"
#include "utils/Utf8.h"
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

// Paths that are not UTF-8 cannot travel through a JSON answer (they would arrive with U+FFFD
// and name no file), so they are left out of the list, with one log line per folder.
std::vector<std::string> importablePaths(std::vector<std::string> paths) {
    std::set<std::string> loggedFolders;
    std::erase_if(paths, [&](const std::string& p) {
        if (utils::utf8::valid(p)) return false;
        const std::string folder = utils::GetDirPathFromFilePath(p);
        if (loggedFolders.insert(folder).second) {
            core::LogErr(utils::json::serialize(boost::json::string(folder)) + ": file names that are not UTF-8 are not listed");
        }
        return true;
    });
    return paths;
}

}  // namespace

utils::Result<std::vector<std::string>> ImportData::ScanDiskImportPaths(const std::string& filesBasesId,
                                                                       const datatype::Config_ScanDisk& config) const {
    auto found = utils::GetFilesByExtensions(datatype::textsOf(config.scanDiskPaths),
                                             datatype::textsOf(config.videoSuffixName), true);
    if (!found) return found.error();
    std::vector<std::string> paths = importablePaths(utils::SortFilesByOrder(std::move(*found), utils::FileTimeAsc));
    // An empty id names no files base: nothing is stored and nothing filtered out.
    if (filesBasesId.empty()) return paths;
    if (auto err = storeScanSettings(filesBasesId, config)) return err;
    if (!config.checkPath) return paths;
    db::Session s = core::DBS();
    return models::ResourcesDramaSeriesModel::FilterNonExistingSrcPaths(s, filesBasesId, paths);
}

}  // namespace processors
