// The per-file import: one video becomes an episode of its folder's resource or a new resource
// with cover, title, definition and NFO metadata.
#include <optional>

#include "core/Database.h"
#include "core/Log.h"
#include "processors/import/ImportCover.h"
#include "processors/import/ImportData.h"
#include "processors/import/ImportProbe.h"
#include "processors/import/ImportSeriesLock.h"
#include "processors/Resources.h"
#include "processors/ResourcesDramaSeries.h"
#include "processorsFFmpeg/Thumbnail.h"
#include "utils/File.h"
#include "utils/Image.h"
#include "utils/RegularFile.h"

namespace processors {

namespace {

// The cover bytes: the chosen picture's (none when it cannot be read: not a regular file in the
// video's folder, or larger than kMaxPictureBytes), else a frame of the video
// when asked for (`isFrame`); a frame that cannot be taken is logged and leaves no cover.
std::string coverBytes(const std::string& filePath, const std::vector<std::string>& pictures,
                       const std::string& baseName, const datatype::Config_ScanDisk& config, bool& isFrame) {
    isFrame = false;
    const std::string chosen =
        ImportData::findCoverPoster(pictures, baseName, datatype::textsOf(config.coverPosterMatchName),
                                    config.coverPosterFuzzyMatch, config.coverPosterUseRandomImageIfNoMatch);
    if (!chosen.empty()) {
        auto bytes = utils::readRegularFile(chosen, kMaxPictureBytes);
        if (!bytes) core::LogErr(bytes.error());
        return bytes ? std::move(*bytes) : std::string();
    }
    if (!config.autoCreatePoster) return {};
    auto frame = processorsFFmpeg::Thumbnail{}.ExtractThumbnailPoster(filePath);
    if (!frame) {
        core::LogErr(frame.error());
        return {};
    }
    isFrame = true;
    return std::move(*frame);
}

}  // namespace

std::string ImportData::resourceTitle(const std::string& mode, const std::string& filePath) {
    const std::string baseName = utils::GetFileNameFromPath(filePath, false);
    if (mode == datatype::ResourceNamingMode::DirName) return utils::GetDirNameFromFilePath(filePath);
    if (mode == datatype::ResourceNamingMode::DirFileName) return utils::GetDirNameFromFilePath(filePath) + baseName;
    if (mode == datatype::ResourceNamingMode::FullPathName) return filePath;
    return baseName;
}

utils::Result<bool> ImportData::appendToFolderSeries(const std::string& filesBasesId, const std::string& filePath,
                                                     const std::string& folder, bool sortBySrc) const {
    ResourcesDramaSeries episodes;
    auto found = episodes.FindDramaSeriesSlcBySearchPath(filesBasesId, folder);
    if (!found || found->empty()) return false;  // a new resource then; the lookup's error is not reported
    const std::string resourceId = found->front().resources_id;
    db::Session s = core::DBS();
    if (auto err = episodes.Create(s, resourceId, filePath, static_cast<std::int64_t>(found->size()))) return err;
    if (sortBySrc) {
        if (auto err = episodes.SortBySrc(resourceId)) return err;
    }
    return true;
}

utils::Error ImportData::ScanDiskImportData(const std::string& filesBasesId, const std::string& filePath,
                                            const datatype::Config_ScanDisk& config) const {
    if (!utils::FileExists(filePath)) return utils::Error::plain("文件不存在");
    const std::string folder = utils::GetDirPathFromFilePath(filePath);
    const std::string baseName = utils::GetFileNameFromPath(filePath, false);

    // From the folder lookup to the resource's creation no other import of this files base may
    // look for the same folder's resource.
    std::optional<ImportSeriesLock> seriesLock;
    if (config.folderToSeries) {
        seriesLock.emplace(filesBasesId);
        auto appended = appendToFolderSeries(filesBasesId, filePath, folder, config.folderToSeriesSort);
        if (!appended) return appended.error();
        if (*appended) return {};
    }

    auto pictures = utils::GetFilesByExtensions({folder}, datatype::textsOf(config.coverPosterSuffixName), false);
    if (!pictures) return pictures.error();
    bool isFrame = false;
    std::string bytes = coverBytes(filePath, *pictures, baseName, config, isFrame);
    ImportedCover cover = prepareCover(std::move(bytes), isFrame, config);

    datatype::ReqParam_Resource req;
    req.resource.filesBases_id = filesBasesId;
    req.resource.mode = "movies";
    req.resource.title = resourceTitle(config.resourceNamingMode, filePath);
    req.resource.coverPosterMode = -1;
    req.resource.coverPosterWidth = cover.width;
    req.resource.coverPosterHeight = cover.height;
    req.photoBase64 = std::move(cover.dataUrl);
    req.dramaSeries.push_back({.id = "", .src = filePath});

    // A video that cannot be probed is filed without a definition.
    if (config.autoGetVideoDefinition) {
        if (auto definition = ImportVideoDefinition(filePath)) req.resource.definition = std::move(*definition);
    }

    // NFO problems never stop the import.
    (void)nfo(filesBasesId, utils::CleanPath(folder + "/" + baseName + ".nfo"), req, config.nfo);

    auto created = Resources{}.CreateResource(req);
    return created ? utils::Error() : created.error();
}

}  // namespace processors
