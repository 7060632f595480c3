// Thumbnails of big pictures are scaled while decoding: the full-size picture is never held in
// memory, and the result has the asked size and the picture's colours.
#include <gtest/gtest.h>
#include <vips/vips8>

#include "utils/Image.h"

namespace {

using vips::VImage;

// A JPEG whose left half is red and right half blue.
std::string halves(int w, int h) {
    VImage red = VImage::black(w / 2, h).new_from_image({255, 0, 0});
    VImage blue = VImage::black(w - w / 2, h).new_from_image({0, 0, 255});
    VImage img = red.insert(blue, w / 2, 0, VImage::option()->set("expand", true)).cast(VIPS_FORMAT_UCHAR);
    img = img.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    void* buf = nullptr;
    std::size_t size = 0;
    img.write_to_buffer(".jpg", &buf, &size, VImage::option()->set("Q", 90));
    std::string out(static_cast<char*>(buf), size);
    g_free(buf);
    return out;
}

// libvips counts the pixel memory it takes; its high-water mark tells whether the full-size
// picture (72 MB decoded) was ever held.
// First in this program, so that no earlier test has raised the mark.
TEST(ImageShrink, FullSizePictureIsNeverDecoded) {
    const std::string in = halves(6000, 4000);
    const std::size_t decoded = 6000u * 4000u * 3u;
    ASSERT_LT(static_cast<std::size_t>(vips_tracked_get_mem_highwater()), decoded / 4);
    auto out = utils::ScaleImage(in, 100, 2);
    ASSERT_TRUE(out.ok()) << out.error().text();
    EXPECT_LT(static_cast<std::size_t>(vips_tracked_get_mem_highwater()), decoded / 4);
}


TEST(ImageShrink, SizesAndColoursAtEachShrink) {
    struct Case {
        int maxWidth, level, wantH;
    } cases[] = {
        {100, 2, 66},     // shrunk by 8 while decoding
        {1000, 1, 666},   // by 4
        {2000, 3, 1333},  // by 2
        {5999, 2, 3999},  // not at all
    };
    const std::string in = halves(6000, 4000);
    for (const auto& c : cases) {
        auto out = utils::ScaleImage(in, c.maxWidth, c.level);
        ASSERT_TRUE(out.ok()) << out.error().text();
        VImage img = VImage::new_from_buffer(out->data(), out->size(), "");
        EXPECT_EQ(img.width(), c.maxWidth);
        EXPECT_EQ(img.height(), c.wantH);
        // Red on the left, blue on the right, as in the picture.
        auto left = img.getpoint(c.maxWidth / 8, c.wantH / 2);
        auto right = img.getpoint(c.maxWidth - 1 - c.maxWidth / 8, c.wantH / 2);
        EXPECT_GT(left[0], 200) << c.maxWidth;
        EXPECT_LT(left[2], 60) << c.maxWidth;
        EXPECT_LT(right[0], 60) << c.maxWidth;
        EXPECT_GT(right[2], 200) << c.maxWidth;
    }
}

}  // namespace
