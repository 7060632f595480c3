#pragma once
// The picture folders the services keep below system.filePath, one per files base or performer
// base: "<filePath>/<kind>/<folder id>/<name>.jpg".
#include <string>

#include "errorMessage/ErrorData.h"
#include "utils/Error.h"
#include "utils/ImageFolder.h"

namespace processors {

inline constexpr const char* kCoverPosterPictures = "resCoverPoster";
inline constexpr const char* kPerformerPhotoPictures = "performerFace";

utils::Result<utils::ImageFolder> PictureFolder(const std::string& kind, const std::string& folderId);

// Stores the data-URL picture as "<new id>.jpg" in the folder and gives the name; "" (nothing
// stored) when dataUrl or folderId is empty. Any failure is `failed` with the cause.
utils::Result<std::string> SaveNewPicture(const std::string& kind, const std::string& folderId,
                                          const std::string& dataUrl, const errorMessage::ErrorData& failed);

// Removes the picture; an empty name or a missing file is no error, any other failure is
// `failed` with the cause.
utils::Error RemovePicture(const std::string& kind, const std::string& folderId, const std::string& name,
                           const errorMessage::ErrorData& failed);

}  // namespace processors
