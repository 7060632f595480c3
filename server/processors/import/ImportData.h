#pragma once
// The disk-scan import: the scan that lists the videos of chosen folders (and stores the settings
// it was sent), and the per-file import that files one video as a new resource with cover, title,
// definition and NFO metadata, or as a further episode of the resource of its folder. Stateless;
// every call works on fresh database sessions through the catalogue services.
#include <cstddef>
#include <string>
#include <vector>

#include "datatype/Config_ScanDisk.h"
#include "datatype/ReqParam_Resource.h"
#include "utils/Error.h"
#include "utils/Image.h"

namespace processors {

// Files beside a video are read whole, so each is bounded: no real NFO comes near 4 MiB, and a
// picture file holding more bytes than the picture cap holds pixels is none we would decode.
inline constexpr std::size_t kMaxNfoBytes = 4u << 20;
inline constexpr std::size_t kMaxPictureBytes = static_cast<std::size_t>(utils::kMaxImagePixels);

class ImportData {
public:
    // The videos of the scan folders, oldest first; with checkPath, without those already stored
    // as episodes of the files base. The settings are stored first (not when the walk failed).
    utils::Result<std::vector<std::string>> ScanDiskImportPaths(const std::string& filesBasesId,
                                                               const datatype::Config_ScanDisk& config) const;

    // Files one video; "文件不存在" when the path names nothing.
    utils::Error ScanDiskImportData(const std::string& filesBasesId, const std::string& filePath,
                                    const datatype::Config_ScanDisk& config) const;

    // The chosen picture among `pictures` (in listing order), or "" (rules in ImportCover.cpp).
    static std::string findCoverPoster(const std::vector<std::string>& pictures, const std::string& videoBaseName,
                                       const std::vector<std::string>& matchNames, bool fuzzy, bool randomIfNoMatch);

    // The title of a new resource under the naming mode.
    static std::string resourceTitle(const std::string& mode, const std::string& filePath);

    // Fills title, issue number, date, abstract, tags and performers of `req` from the NFO file;
    // every failure leaves the request as it was (the error only says why). Only a regular file
    // of at most kMaxNfoBytes reached without a link out of its folder is read.
    utils::Error nfo(const std::string& filesBasesId, const std::string& nfoPath, datatype::ReqParam_Resource& req,
                     const datatype::Config_ScanDisk_Nfo& config) const;

private:
    // Step 3 of the import: true when the file became an episode of its folder's resource.
    utils::Result<bool> appendToFolderSeries(const std::string& filesBasesId, const std::string& filePath,
                                             const std::string& folder, bool sortBySrc) const;
};

}  // namespace processors
