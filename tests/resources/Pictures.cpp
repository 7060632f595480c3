/*
 * Builds small test pictures with libvips, encodes them, and wraps bytes as base64 data URLs for
 * requests. A typical path runs from picture through jpeg or png to dataUrl, while readFile and
 * decode serve to check what was stored. The libvips start-up sits in picture, so code that
 * decodes first needs libvips started some other way.
 */
#include "Pictures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

using vips::VImage;

namespace restest {

namespace {

// Takes over the caller's reference: the bytes are copied out before the unref, because the blob's
// memory may go with it.
std::string blobBytes(VipsBlob* blob) {
    std::size_t len = 0;
    const void* p = vips_blob_get(blob, &len);
    std::string out(static_cast<const char*>(p), len);
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

}  // namespace

VImage picture(int width, int height, int x, int y, int w, int h) {
    if (vips_init("test") != 0) throw std::runtime_error("vips init");
    VImage img = VImage::black(width, height, VImage::option()->set("bands", 3));
    // Adding 255 yields a float image, and the insert takes on that format, hence the cast back to
    // 8 bits below.
    if (w > 0 && h > 0) img = img.insert(VImage::black(w, h, VImage::option()->set("bands", 3)) + 255, x, y);
    return img.cast(VIPS_FORMAT_UCHAR);
}

std::string jpeg(const VImage& img, bool progressive) {
    return blobBytes(img.jpegsave_buffer(VImage::option()->set("Q", 95)->set("interlace", progressive)));
}

std::string png(const VImage& img) { return blobBytes(img.pngsave_buffer()); }

VImage decode(const std::string& bytes) {
    // libvips reads lazily from the caller's buffer without copying it, so copy_memory decodes the
    // pixels while bytes is still alive.
    return VImage::new_from_buffer(bytes.data(), bytes.size(), "", VImage::option()->set("access", VIPS_ACCESS_RANDOM))
        .copy_memory();
}

std::string base64(const std::string& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    // Written as i + 2 < size because size - 2 would wrap around for inputs under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += {a[v >> 18 & 63], a[v >> 12 & 63], a[v >> 6 & 63], a[v & 63]};
    }
    // One byte left gives two characters and two pads: "M" is 0x4D, v is 0x4D0000, the indexes are
    // 19 and 16, the result "TQ==".
    if (bytes.size() - i == 1) {
        unsigned v = at(i) << 16;
        out += {a[v >> 18 & 63], a[v >> 12 & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        unsigned v = at(i) << 16 | at(i + 1) << 8;
        out += {a[v >> 18 & 63], a[v >> 12 & 63], a[v >> 6 & 63], '='};
    }
    return out;
}

std::string dataUrl(const std::string& mediaType, const std::string& bytes) {
    return "data:" + mediaType + ";base64," + base64(bytes);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace restest
