/*
 * Chooses a cover picture for a video by file name and turns raw picture bytes into the cover of
 * an import. findCoverPoster only compares names and returns a path or an empty string; its caller
 * reads the bytes and hands them to prepareCover. There they are measured, shrunk if they are a
 * video frame, cropped if configured and encoded last, each step working on the result of the one
 * before. No state is kept between calls.
 */
#include "processors/import/ImportCover.h"

#include <limits>

#include "processors/import/ImportData.h"
#include "utils/File.h"
#include "utils/Image.h"
#include "utils/Rand.h"

namespace processors {

namespace {

constexpr int kFrameMaxWidth = 400;

// Equal names match; in fuzzy mode also when either contains the other. Case counts.
bool nameMatches(const std::string& picture, const std::string& target, bool fuzzy) {
    if (picture == target) return true;
    // "movie-poster" matches the target "movie" here, and so would "mov". An empty name is
    // contained in every string, so in fuzzy mode an empty target matches the first picture.
    return fuzzy && (picture.find(target) != std::string::npos || target.find(picture) != std::string::npos);
}

// A configured side as the picture functions take it; out of range reads as 0 (no crop).
int toSide(std::int64_t v) { return v > 0 && v <= std::numeric_limits<int>::max() ? static_cast<int>(v) : 0; }

}  // namespace

std::string ImportData::findCoverPoster(const std::vector<std::string>& pictures, const std::string& videoBaseName,
                                        const std::vector<std::string>& matchNames, bool fuzzy,
                                        bool randomIfNoMatch) {
    std::vector<std::string> names;
    names.reserve(pictures.size());
    for (const auto& p : pictures) names.push_back(utils::GetFileNameFromPath(p, false));
    // names[i] is the base name of pictures[i], so the index found in one list gives the path from
    // the other.
    auto firstMatch = [&](const std::string& target) -> std::string {
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            if (nameMatches(names[i], target, fuzzy)) return pictures[i];
        }
        return "";
    };
    // An earlier entry beats an earlier picture; "fileName" stands for the video's base name.
    std::vector<std::string> targets = matchNames.empty() ? std::vector<std::string>{videoBaseName} : matchNames;
    // With entries {"poster", "fileName"} and pictures a.jpg, poster.jpg beside a.mp4, poster.jpg
    // wins although a.jpg is listed first.
    for (const auto& entry : targets) {
        std::string chosen = firstMatch(entry == "fileName" ? videoBaseName : entry);
        if (!chosen.empty()) return chosen;
    }
    if (randomIfNoMatch && !pictures.empty()) {
        return pictures[static_cast<std::size_t>(utils::Rand_Intn(static_cast<std::int64_t>(pictures.size())))];
    }
    return "";
}

ImportedCover prepareCover(std::string bytes, bool isFrame, const datatype::Config_ScanDisk& config) {
    ImportedCover cover;
    if (bytes.empty()) return cover;
    if (auto size = utils::GetImageDimensionsFromBytes(bytes)) {
        cover.width = size->width;
        cover.height = size->height;
    }
    // A frame exactly 400 wide stays as it is, and one whose size could not be read keeps the
    // default width of 200 and skips this step.
    if (isFrame && cover.width > kFrameMaxWidth) {
        if (auto shrunk = utils::ResizeImageByMaxWidth(bytes, kFrameMaxWidth)) {
            bytes = std::move(shrunk->bytes);
            cover.width = shrunk->width;
            cover.height = shrunk->height;
        }
    }
    // A negative type skips the crop. A frame is cropped from its shrunk bytes, not from the
    // full-size ones.
    if (config.coverPosterType >= 0) {
        auto cropped = utils::ResizeAndCropImage(bytes, toSide(config.coverPosterWidth), toSide(config.coverPosterHeight));
        if (cropped) {
            bytes = std::move(*cropped);
            cover.width = config.coverPosterWidth;
            cover.height = config.coverPosterHeight;
        }
    }
    // When encoding fails dataUrl stays empty, which means no cover, while width and height keep
    // their values.
    if (auto url = utils::ImageBytesToBase64(bytes)) cover.dataUrl = std::move(*url);
    return cover;
}

}  // namespace processors
