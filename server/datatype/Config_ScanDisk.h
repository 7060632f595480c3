#pragma once
// The disk-scan import settings and the bodies of the two import routes. The web client sends
// the whole settings record with every scan and every per-file import; the scan stores it as the
// files base's "scan_disk_json_data" in field order. Lists are optional so that a list the request
// left out is stored as null, as the client sent it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

namespace datatype {

using OptionalTexts = std::optional<std::vector<std::string>>;

// Where a new resource's title comes from; any other text counts as "fileName".
namespace ResourceNamingMode {
inline constexpr const char* FileName = "fileName";
inline constexpr const char* DirName = "dirName";
inline constexpr const char* DirFileName = "dirFileName";
inline constexpr const char* FullPathName = "fullPathName";
}  // namespace ResourceNamingMode

// Element paths ("actor.name") of the NFO file, each list tried in order.
struct Config_ScanDisk_Nfo {
    bool nfoStatus = false;
    OptionalTexts roots;
    OptionalTexts titles;
    OptionalTexts issueNumbers;
    OptionalTexts issuingDates;
    OptionalTexts abstracts;
    OptionalTexts tags;
    bool tagAutoCreate = false;           // stored only: missing tags are always created
    OptionalTexts performerNames;
    bool performerMatchAliasName = false;  // stored only: performers always match name or alias
    bool performerAutoCreate = false;      // stored only: missing performers are always created
    OptionalTexts performerThumbs;
};
BOOST_DESCRIBE_STRUCT(Config_ScanDisk_Nfo, (),
                      (nfoStatus, roots, titles, issueNumbers, issuingDates, abstracts, tags, tagAutoCreate,
                       performerNames, performerMatchAliasName, performerAutoCreate, performerThumbs))

struct Config_ScanDisk {
    OptionalTexts scanDiskPaths;
    OptionalTexts videoSuffixName;
    bool autoGetVideoDefinition = false;
    std::string resourceNamingMode;
    OptionalTexts coverPosterMatchName;
    bool coverPosterFuzzyMatch = false;
    bool coverPosterUseRandomImageIfNoMatch = false;
    OptionalTexts coverPosterSuffixName;
    std::int64_t coverPosterType = 0;  // -1 keeps the cover's own size, 0 or more crops to the size below
    std::int64_t coverPosterWidth = 0;
    std::int64_t coverPosterHeight = 0;
    bool autoCreatePoster = false;
    bool checkPath = false;
    bool folderToSeries = false;
    bool folderToSeriesSort = false;
    Config_ScanDisk_Nfo nfo;
};
BOOST_DESCRIBE_STRUCT(Config_ScanDisk, (),
                      (scanDiskPaths, videoSuffixName, autoGetVideoDefinition, resourceNamingMode,
                       coverPosterMatchName, coverPosterFuzzyMatch, coverPosterUseRandomImageIfNoMatch,
                       coverPosterSuffixName, coverPosterType, coverPosterWidth, coverPosterHeight,
                       autoCreatePoster, checkPath, folderToSeries, folderToSeriesSort, nfo))

// The list's entries, or none when it was left out.
inline const std::vector<std::string>& textsOf(const OptionalTexts& list) {
    static const std::vector<std::string> none;
    return list ? *list : none;
}

struct ReqParam_ImportData_ScanDisk_ImportPaths {
    std::string filesBases_id;
    Config_ScanDisk config;
};
BOOST_DESCRIBE_STRUCT(ReqParam_ImportData_ScanDisk_ImportPaths, (), (filesBases_id, config))

struct ReqParam_ImportData_ScanDisk_ImportData : ReqParam_ImportData_ScanDisk_ImportPaths {
    std::string filePath;
};
BOOST_DESCRIBE_STRUCT(ReqParam_ImportData_ScanDisk_ImportData, (ReqParam_ImportData_ScanDisk_ImportPaths),
                      (filePath))

}  // namespace datatype
