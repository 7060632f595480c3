#pragma once
// The cover of an imported video: the picture chosen beside it (or a frame of it) turned into the
// cover size and data URL that the resource request carries.
#include <cstdint>
#include <string>

#include "datatype/Config_ScanDisk.h"

namespace processors {

struct ImportedCover {
    std::string dataUrl;        // "" = no cover
    std::int64_t width = 200;   // 200 × 200 when the size cannot be read
    std::int64_t height = 200;
};

// Sizes and crops the cover bytes. A frame wider than 400 is shrunk to 400 first; a chosen
// picture is never shrunk. With coverPosterType 0 or more the cover is cropped to the configured
// size; every decoding failure keeps the bytes and size as they were.
ImportedCover prepareCover(std::string bytes, bool isFrame, const datatype::Config_ScanDisk& config);

}  // namespace processors
