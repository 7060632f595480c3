#pragma once
// Picture functions: storing a data-URL picture, turning bytes into a data URL, reading a
// picture's size, shrinking to a width and cutting to an exact size. Bytes travel as
// std::string. Only JPEG is decoded (the magic bytes are checked first; anything else fails
// with "image: unknown format"); every produced picture is a baseline JPEG of quality 90.
// Pictures declaring more than kMaxImagePixels pixels are refused before any pixel is decoded,
// and every decode takes what it will cost from the process's DecodeBudget first (for the server's
// own work unless an asker is given).
#include <cstdint>
#include <optional>
#include <string>

#include "utils/DecodeBudget.h"
#include "utils/Error.h"

namespace utils {

inline constexpr std::int64_t kMaxImagePixels = 100'000'000;

// Stores the bytes of a "data:image/{png,jpeg,gif,webp};base64," text at filePath unconverted,
// creating missing folders (0755); the file is written whole (0644) or not at all.
Error SaveBase64AsImage(const std::string& base64Str, const std::string& filePath);

// The whole file; "文件不存在: <path>" when it does not exist.
Result<std::string> ImageToBytes(const std::string& imagePath);

// "data:<sniffed type>;base64,<bytes>"; "图片数据为空" for no bytes.
Result<std::string> ImageBytesToBase64(const std::string& imageBytes);

struct ImageSize {
    int width = 0;
    int height = 0;
};

// Reads the header only; failures are "解码图片配置失败: <decoder text>".
Result<ImageSize> GetImageDimensionsFromBytes(const std::string& imageBytes);

struct SizedImage {
    std::string bytes;
    int width = 0;
    int height = 0;
};

// The input unchanged (with its own size) when maxWidth <= 0 or not below the picture's width,
// else ScaleImage(data, maxWidth, 2) with its new size.
Result<SizedImage> ResizeImageByMaxWidth(const std::string& data, int maxWidth);

// Shrinks to maxWidth keeping the aspect (height cut toward zero). The decoder already scales
// down by a power of two while decoding (never below the target), so a huge picture costs little
// time and memory; the rest is resized with `level`: 1 nearest neighbour, 3 cubic, anything else
// bilinear. Input comes back unchanged when maxWidth <= 0 (not decoded)
// or when the picture is already narrow enough (not re-encoded).
Result<std::string> ScaleImage(const std::string& data, int maxWidth, int level);

// The same for the picture in an opened file, read through `fd` as it is decoded (never held
// whole): the shrunk picture, or nothing when it stays as it is (maxWidth <= 0, or the picture
// not wider than that). `asker` asks for its decode's memory.
Result<std::optional<std::string>> ScaleImageFile(int fd, int maxWidth, int level, const DecodeBudget::Asker& asker);

// Cuts the centred region of the target aspect and scales it to exactly the target size.
// "目标宽度和高度必须大于0" when a target side is 0 or less.
Result<std::string> ResizeAndCropImage(const std::string& data, int targetWidth, int targetHeight);

}  // namespace utils
