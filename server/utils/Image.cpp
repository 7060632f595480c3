#include "utils/Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <vips/vips8>

#include "utils/AtomicFile.h"
#include "utils/Base64.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// ---- JPEG through libvips ----

void initVips() {
    static std::once_flag once;
    std::call_once(once, [] {
        vips_init("trovix");
        // Buffers are loaded by address; a cached operation could answer for freed memory.
        vips_cache_set_max(0);
    });
}

bool isJpeg(std::string_view data) {
    return data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF &&
           static_cast<unsigned char>(data[1]) == 0xD8 && static_cast<unsigned char>(data[2]) == 0xFF;
}

std::string vipsText(const vips::VError& e) {
    std::string t = e.what();
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
}

// Opens a JPEG lazily through `load` (given the load options): only the header is read here,
// pixels are decoded when first used, so the size check happens before any pixel memory is taken.
// With `shrink` (1, 2, 4 or 8) the decoder scales while decoding, in the DCT, and never holds the
// full-size picture; such an open comes after the plain one, which checked the size.
template <class Load>
Result<vips::VImage> openJpegWith(Load load, int shrink) {
    initVips();
    try {
        vips::VImage img = load(vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR)->set("shrink", shrink));
        if (shrink == 1 && static_cast<std::int64_t>(img.width()) * img.height() > kMaxImagePixels) {
            return Error::plain("image: too many pixels (" + std::to_string(img.width()) + "x" +
                                std::to_string(img.height()) + ")");
        }
        return img;
    } catch (const vips::VError& e) {
        return Error::plain(vipsText(e));
    }
}

// A JPEG in memory; `data` must outlive the image.
Result<vips::VImage> openJpeg(const std::string& data, int shrink = 1) {
    if (!isJpeg(data)) return Error::plain("image: unknown format");
    initVips();
    VipsBlob* blob = vips_blob_new(nullptr, data.data(), data.size());
    auto img = openJpegWith([blob](vips::VOption* options) { return vips::VImage::jpegload_buffer(blob, options); }, shrink);
    vips_area_unref(VIPS_AREA(blob));
    return img;
}

// A JPEG in an opened file, read through the descriptor as it is decoded; `fd` must stay open
// while the image is used.
Result<vips::VImage> openJpegFile(int fd, int shrink = 1) {
    char magic[3];
    if (::pread(fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) ||
        !isJpeg(std::string_view(magic, sizeof magic)))
        return Error::plain("image: unknown format");
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    return openJpegWith([&name](vips::VOption* options) { return vips::VImage::jpegload(name.c_str(), options); }, shrink);
}

// What decoding the picture of `header` (opened without shrinking) at `shrink` holds in memory
// at most: a progressive JPEG keeps all its DCT coefficients, two bytes for each sample of each
// component at full size whatever the shrink; the decoded picture is held at most once; and the
// decoder's and encoder's own buffers.
std::uint64_t decodeCost(const vips::VImage& header, int shrink) {
    constexpr std::uint64_t kWorkingBytes = 4u << 20;
    const std::uint64_t w = header.width(), h = header.height(), bands = header.bands();
    std::uint64_t cost = kWorkingBytes + ((w + shrink - 1) / shrink) * ((h + shrink - 1) / shrink) * bands;
    const bool progressive = vips_image_get_typeof(header.get_image(), "interlaced") != 0 && header.get_int("interlaced") != 0;
    if (progressive) cost += w * h * bands * 2;
    return cost;
}

// The largest shrink-on-load factor that still leaves at least w x h of the picture `full`, so
// the final resize only ever makes it smaller.
int shrinkFor(const vips::VImage& full, int w, int h) {
    for (int shrink : {8, 4, 2}) {
        if (full.width() / shrink >= w && full.height() / shrink >= h) return shrink;
    }
    return 1;
}

// Exactly w x h: the scaler may round a side by one pixel.
vips::VImage exactSize(vips::VImage img, int w, int h) {
    if (img.width() > w || img.height() > h) {
        img = img.extract_area(0, 0, std::min(img.width(), w), std::min(img.height(), h));
    }
    if (img.width() < w || img.height() < h) {
        img = img.embed(0, 0, w, h, vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return img;
}

vips::VImage scaleTo(const vips::VImage& img, int w, int h, VipsKernel kernel) {
    double hs = static_cast<double>(w) / img.width();
    double vs = static_cast<double>(h) / img.height();
    vips::VImage out = img.resize(hs, vips::VImage::option()->set("vscale", vs)->set("kernel", kernel));
    return exactSize(out, w, h);
}

// Baseline JPEG, quality 90, three colour channels.
Result<std::string> encodeJpeg(vips::VImage img) {
    try {
        if (img.interpretation() != VIPS_INTERPRETATION_sRGB || img.bands() != 3) {
            img = img.colourspace(VIPS_INTERPRETATION_sRGB);
            if (img.bands() > 3) img = img.extract_band(0, vips::VImage::option()->set("n", 3));
        }
        VipsBlob* blob = img.jpegsave_buffer(vips::VImage::option()
                                                 ->set("Q", 90)
                                                 ->set("interlace", false)
                                                 ->set("strip", true));
        std::size_t len = 0;
        const void* bytes = vips_blob_get(blob, &len);
        std::string out(static_cast<const char*>(bytes), len);
        vips_area_unref(VIPS_AREA(blob));
        return out;
    } catch (const vips::VError& e) {
        return Error::plain(vipsText(e));
    }
}

int toPositive(double v) { return std::max(1, static_cast<int>(v)); }

// The picture that `open` opens (at a shrink factor) shrunk to maxWidth, within the decode
// budget; nothing when it is not wider than that.
template <class Open>
Result<std::optional<std::string>> scaleOpened(Open open, int maxWidth, int level, const DecodeBudget::Asker& asker) {
    auto header = open(1);
    if (!header) return header.error();
    int w = header->width(), h = header->height();
    if (maxWidth >= w) return std::optional<std::string>();
    int newHeight = toPositive(h * (static_cast<double>(maxWidth) / w));
    const int shrink = shrinkFor(*header, maxWidth, newHeight);
    auto lease = DecodeBudget::shared().take(decodeCost(*header, shrink), asker);
    if (!lease) return lease.error();
    auto img = open(shrink);
    if (!img) return img.error();
    VipsKernel kernel = level == 1 ? VIPS_KERNEL_NEAREST : level == 3 ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LINEAR;
    try {
        auto encoded = encodeJpeg(scaleTo(*img, maxWidth, newHeight, kernel));
        if (!encoded) return encoded.error();
        return std::optional<std::string>(std::move(*encoded));
    } catch (const vips::VError& e) {
        return Error::plain(vipsText(e));
    }
}

// The sniffed media type of picture bytes (the picture rows of the standard sniffing table).
std::string sniffImageType(std::string_view b) {
    auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
    using namespace std::string_view_literals;
    if (starts("\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (starts("\x89PNG\r\n\x1A\n"sv)) return "image/png";
    if (starts("GIF87a"sv) || starts("GIF89a"sv)) return "image/gif";
    if (b.size() >= 14 && starts("RIFF"sv) && b.substr(8, 6) == "WEBPVP"sv) return "image/webp";
    if (starts("BM"sv)) return "image/bmp";
    if (starts("\x00\x00\x01\x00"sv) || starts("\x00\x00\x02\x00"sv)) return "image/x-icon";
    return "application/octet-stream";
}

// Creates the missing folders of `dir`, each with mode 0755 whatever the process umask.
Error makeFolders(const fs::path& dir) {
    fs::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0755) == 0) {
            ::chmod(partial.c_str(), 0755);
        } else if (errno != EEXIST) {
            return Error::plain("mkdir " + partial.string() + ": " + std::strerror(errno));
        }
    }
    struct stat st {};
    if (!dir.empty() && (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        return Error::plain("mkdir " + dir.string() + ": not a directory");
    }
    return {};
}

}  // namespace

Error SaveBase64AsImage(const std::string& base64Str, const std::string& filePath) {
    static constexpr std::string_view kPrefixes[] = {
        "data:image/png;base64,", "data:image/jpeg;base64,", "data:image/gif;base64,",
        "data:image/webp;base64,"};
    std::string_view payload;
    bool found = false;
    for (auto prefix : kPrefixes) {
        if (std::string_view(base64Str).substr(0, prefix.size()) == prefix) {
            payload = std::string_view(base64Str).substr(prefix.size());
            found = true;
            break;
        }
    }
    if (!found || payload.empty()) return Error::plain("unsupported or invalid base64 string");

    auto bytes = Base64Decode(payload);
    if (!bytes) return bytes.error();

    if (Error e = makeFolders(fs::path(filePath).parent_path())) {
        Error wrapped = Error::plain("failed to create directory: " + e.text());
        wrapped.setCause(e);
        return wrapped;
    }
    return writeFileAtomic(filePath, *bytes, 0644);
}

Result<std::string> ImageToBytes(const std::string& imagePath) {
    std::error_code ec;
    if (!fs::exists(imagePath, ec)) return Error::plain("文件不存在: " + imagePath);
    std::ifstream in(imagePath, std::ios::binary);
    if (!in) return Error::plain("open " + imagePath + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Error::plain("read " + imagePath + ": " + std::strerror(errno));
    return bytes;
}

Result<std::string> ImageBytesToBase64(const std::string& imageBytes) {
    if (imageBytes.empty()) return Error::plain("图片数据为空");
    std::string type = sniffImageType(std::string_view(imageBytes).substr(0, 512));
    return "data:" + type + ";base64," + Base64Encode(imageBytes);
}

Result<ImageSize> GetImageDimensionsFromBytes(const std::string& imageBytes) {
    if (imageBytes.empty()) return Error::plain("图片数据为空");
    auto img = openJpeg(imageBytes);
    if (!img) return Error::plain("解码图片配置失败: " + img.error().text());
    return ImageSize{img->width(), img->height()};
}

Result<SizedImage> ResizeImageByMaxWidth(const std::string& data, int maxWidth) {
    auto img = openJpeg(data);
    if (!img) return img.error();
    int w = img->width(), h = img->height();
    if (maxWidth <= 0 || maxWidth >= w) return SizedImage{data, w, h};
    auto scaled = ScaleImage(data, maxWidth, 2);
    if (!scaled) return scaled.error();
    int newHeight = toPositive(h * (static_cast<double>(maxWidth) / w));
    return SizedImage{std::move(*scaled), maxWidth, newHeight};
}

Result<std::string> ScaleImage(const std::string& data, int maxWidth, int level) {
    if (maxWidth <= 0) return data;
    auto scaled = scaleOpened([&data](int shrink) { return openJpeg(data, shrink); }, maxWidth, level, {});
    if (!scaled) return scaled.error();
    return *scaled ? std::move(**scaled) : data;
}

Result<std::optional<std::string>> ScaleImageFile(int fd, int maxWidth, int level, const DecodeBudget::Asker& asker) {
    if (maxWidth <= 0) return std::optional<std::string>();
    return scaleOpened([fd](int shrink) { return openJpegFile(fd, shrink); }, maxWidth, level, asker);
}

Result<std::string> ResizeAndCropImage(const std::string& data, int targetWidth, int targetHeight) {
    if (targetWidth <= 0 || targetHeight <= 0) return Error::plain("目标宽度和高度必须大于0");
    if (static_cast<std::int64_t>(targetWidth) * targetHeight > kMaxImagePixels) {
        return Error::plain("image: target size too large");
    }
    auto img = openJpeg(data);
    if (!img) return img.error();
    auto lease = DecodeBudget::shared().take(decodeCost(*img, 1));
    if (!lease) return lease.error();
    int w = img->width(), h = img->height();
    double targetRatio = static_cast<double>(targetWidth) / targetHeight;
    double ratio = static_cast<double>(w) / h;
    int cropW = w, cropH = h, left = 0, top = 0;
    if (ratio > targetRatio) {
        cropW = std::min(w, toPositive(h * targetRatio));
        left = (w - cropW) / 2;
    } else {
        cropH = std::min(h, toPositive(w / targetRatio));
        top = (h - cropH) / 2;
    }
    try {
        vips::VImage crop = img->extract_area(left, top, cropW, cropH);
        return encodeJpeg(scaleTo(crop, targetWidth, targetHeight, VIPS_KERNEL_LINEAR));
    } catch (const vips::VError& e) {
        return Error::plain(vipsText(e));
    }
}

}  // namespace utils
