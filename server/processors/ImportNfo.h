#pragma once
// Pictures named by NFO files.
#include <string>

#include "utils/Error.h"

namespace processors {

// The picture `value` names, relative to the NFO's folder, as a data URL. The value is joined to
// the folder as text and cleaned (an absolute value stays below the folder); a web address is
// never fetched. Only pictures the photo store keeps (PNG, JPEG, GIF, WebP) are given.
utils::Result<std::string> getPerformerImage(const std::string& value, const std::string& nfoFolder);

}  // namespace processors
