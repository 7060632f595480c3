#pragma once
// Pictures named by NFO files.
#include <string>

#include "utils/Error.h"

namespace processors {

// The picture `value` names, relative to the NFO's folder, as a data URL. An absolute value is
// taken below the folder; a value that climbs above it, or a link leading out of it, names
// nothing; a web address is never fetched. Only regular files of at most kMaxPictureBytes holding
// pictures the photo store keeps (PNG, JPEG, GIF, WebP) are given.
utils::Result<std::string> getPerformerImage(const std::string& value, const std::string& nfoFolder);

}  // namespace processors
