#pragma once
// Pictures made at test time with libvips, and their data URLs.
#include <string>

#include <vips/vips8>

namespace restest {

// A three-band black picture with the rectangle (x, y, w, h) white.
vips::VImage picture(int width, int height, int x = 0, int y = 0, int w = 0, int h = 0);
std::string jpeg(const vips::VImage& img, bool progressive = false);
std::string png(const vips::VImage& img);
// Decodes any picture libvips reads (for checking results).
vips::VImage decode(const std::string& bytes);

std::string base64(const std::string& bytes);
std::string dataUrl(const std::string& mediaType, const std::string& bytes);

std::string readFile(const std::string& path);

}  // namespace restest
