/*
 * Tests the picture helpers: data URLs to files and back, folders that keep their files inside,
 * JPEG sizes, scaling and cropping. The ImageFiles tests work on real files in a temporary folder
 * of their own, while the decode, scale and crop tests stay in memory. Input pictures are
 * generated and encoded on the spot, and scaled or cropped results are decoded again, so the
 * checks look at the real picture and not just at what the helper reports.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "Pictures.h"
#include "utils/Image.h"
#include "utils/ImageFolder.h"

namespace fs = std::filesystem;
using vips::VImage;

namespace {

using restest::base64;
using restest::decode;
using restest::jpeg;
using restest::picture;
using restest::png;
using restest::readFile;

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/trovix-image-XXXXXX";
        // mkdtemp fills in the X's in place. If it fails, the fatal check here keeps the test body
        // from running with an empty root.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// The payload is a PNG in each filled case, so the accepted ones also show that the named type is
// not compared with the bytes. Refused are a type outside the four, a missing prefix, an empty
// payload and a prefix in capitals.
TEST_F(ImageFiles, DataUrlPrefixes) {
    std::string pngBytes = png(picture(4, 3));
    std::string payload = base64(pngBytes);
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {"data:image/png;base64," + payload, true},
        {"data:image/jpeg;base64," + payload, true},
        {"data:image/gif;base64," + payload, true},
        {"data:image/webp;base64," + payload, true},
        {"data:image/svg+xml;base64," + payload, false},
        {payload, false},
        {"data:image/png;base64,", false},
        {"DATA:image/png;base64," + payload, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh name per case, so the check that a refused picture leaves no file cannot stumble
        // over an earlier one.
        fs::path target = root / ("p" + std::to_string(n++) + ".jpg");
        utils::Error e = utils::SaveBase64AsImage(c.text, target.string());
        EXPECT_EQ(!e, c.ok) << c.text.substr(0, 30);
        if (c.ok) {
            EXPECT_EQ(readFile(target), pngBytes);  // stored unconverted under a ".jpg" name
        } else {
            EXPECT_EQ(e.text(), "unsupported or invalid base64 string");
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

TEST_F(ImageFiles, SaveCreatesFoldersWithModesAndRefusesBadBase64) {
    fs::path target = root / "a" / "b" / "c.jpg";
    ::mode_t old = ::umask(077);
    // The mask 077 set above would turn 0755 into 0700 and 0644 into 0600. The modes checked below
    // therefore hold only if the helper sets them itself, whatever the mask of the process.
    utils::Error e = utils::SaveBase64AsImage("data:image/jpeg;base64," + base64("xyz!"), target.string());
    ::umask(old);
    // The old mask is restored ahead of this check, because a failed ASSERT leaves the test at
    // once and the strict mask would stay on for later tests.
    ASSERT_FALSE(e) << e.text();
    EXPECT_EQ(readFile(target), "xyz!");
    EXPECT_EQ(fs::status(root / "a").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(root / "a" / "b").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));

    // In order: a character outside the alphabet, a length that is not a multiple of four, too
    // much padding, data after padding, and padding after a complete group.
    for (std::string bad : {"ab$d", "abc", "a===", "ab=d", "abcd="}) {
        fs::path t = root / "bad.jpg";
        EXPECT_TRUE(utils::SaveBase64AsImage("data:image/png;base64," + bad, t.string())) << bad;
        EXPECT_FALSE(fs::exists(t)) << bad;
    }

    // A folder that cannot be made: a file stands where a folder is needed.
    std::ofstream(root / "file") << "x";
    // The payload itself is valid, so making the folder is the step that fails.
    utils::Error blocked = utils::SaveBase64AsImage("data:image/png;base64,eHl6", (root / "file" / "x.jpg").string());
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked.text().rfind("failed to create directory: ", 0), 0u) << blocked.text();
    // The error text is for reading; the underlying error stays attached as its cause.
    ASSERT_NE(blocked.cause(), nullptr);
}

TEST_F(ImageFiles, ReplacingKeepsNoTemporaryFiles) {
    fs::path target = root / "same.jpg";
    ASSERT_FALSE(utils::SaveBase64AsImage("data:image/png;base64,YWFh", target.string()));
    ASSERT_FALSE(utils::SaveBase64AsImage("data:image/png;base64,YmJi", target.string()));
    EXPECT_EQ(readFile(target), "bbb");
    // Counts the entries of the folder: after two saves to one name just the target may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(ImageFiles, BytesAndDataUrls) {
    auto missing = utils::ImageToBytes((root / "none.jpg").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "文件不存在: " + (root / "none.jpg").string());

    std::string pngBytes = png(picture(2, 2));
    std::ofstream(root / "p.png", std::ios::binary) << pngBytes;
    auto read = utils::ImageToBytes((root / "p.png").string());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, pngBytes);

    // The type is read from the leading bytes, so short texts with the right start are enough. The
    // RIFF and icon entries give their lengths, 16 and 6, because a plain literal would end at its
    // first zero byte. Unknown bytes get the general octet-stream type; empty input is the error
    // checked after the loop.
    struct Case {
        std::string bytes, prefix;
    } cases[] = {
        {pngBytes, "data:image/png;base64,"},
        {jpeg(picture(2, 2)), "data:image/jpeg;base64,"},
        {"GIF89a....", "data:image/gif;base64,"},
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "data:image/webp;base64,"},
        {"BM......", "data:image/bmp;base64,"},
        {std::string("\0\0\1\0\1\0", 6), "data:image/x-icon;base64,"},
        {"plain words", "data:application/octet-stream;base64,"},
    };
    for (const auto& c : cases) {
        auto url = utils::ImageBytesToBase64(c.bytes);
        ASSERT_TRUE(url.ok());
        EXPECT_EQ(*url, c.prefix + base64(c.bytes));
    }
    EXPECT_EQ(utils::ImageBytesToBase64("").error().text(), "图片数据为空");
}

TEST_F(ImageFiles, PictureFoldersKeepEveryFileInside) {
    // The length 3 keeps the zero byte inside "a\0b"; without it the id would be just "a", which
    // is a valid one.
    for (std::string id : std::initializer_list<std::string>{"..", ".", "a/b", "a\\b", "", std::string("a\0b", 3), "/abs"}) {
        EXPECT_FALSE(utils::ImageFolder::Of(root.string(), "covers", id).ok()) << id;
    }
    // The slash at the end of the root must not show up twice in the path.
    auto folder = utils::ImageFolder::Of(root.string() + "/", "covers", "base1");
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder->path(), root.string() + "/covers/base1");
    const std::string url = "data:image/png;base64,eHl6";
    auto other = utils::ImageFolder::Of(root.string(), "covers", "base2");
    ASSERT_TRUE(other.ok());
    for (std::string name : {"../x.jpg", "..", "sub/x.jpg", ""}) {
        // These calls give an error that tests true, so EXPECT_TRUE asks for a refusal. A name has
        // to be a single plain file name for saving, removing and moving alike.
        EXPECT_TRUE(folder->save(name, url)) << name;
        EXPECT_TRUE(folder->remove(name)) << name;
        EXPECT_TRUE(folder->moveTo(name, *other)) << name;
    }
    ASSERT_FALSE(folder->save("a.jpg", url));
    EXPECT_EQ(readFile(root / "covers/base1/a.jpg"), "xyz");
    fs::create_directories(root / "covers/base1/inner");
    EXPECT_TRUE(folder->remove("inner"));  // a folder is never removed
    EXPECT_TRUE(fs::is_directory(root / "covers/base1/inner"));
    EXPECT_FALSE(folder->remove("a.jpg"));
    EXPECT_FALSE(fs::exists(root / "covers/base1/a.jpg"));
    EXPECT_FALSE(folder->remove("a.jpg"));  // already gone: no error

    ASSERT_FALSE(folder->save("b.jpg", url));
    // Asking for a folder object creates nothing on disk; base2 appears only with the move below.
    EXPECT_FALSE(fs::exists(other->path()));
    EXPECT_FALSE(folder->moveTo("b.jpg", *other));  // the target folder is made on the way
    EXPECT_FALSE(fs::exists(root / "covers/base1/b.jpg"));
    EXPECT_EQ(readFile(root / "covers/base2/b.jpg"), "xyz");
    EXPECT_EQ(fs::status(other->path()).permissions(), fs::perms(0755));
    EXPECT_FALSE(folder->moveTo("b.jpg", *other));  // nothing left to move: no error
}

TEST(ImageDecode, DimensionsOfJpegOnly) {
    // Baseline and progressive files mark their frame header differently, so both forms are tried.
    for (bool progressive : {false, true}) {
        auto size = utils::GetImageDimensionsFromBytes(jpeg(picture(640, 360), progressive));
        ASSERT_TRUE(size.ok()) << size.error().text();
        EXPECT_EQ(size->width, 640);
        EXPECT_EQ(size->height, 360);
    }
    // PNG is refused here even though the data URL helpers above take it.
    auto pngSize = utils::GetImageDimensionsFromBytes(png(picture(4, 4)));
    ASSERT_FALSE(pngSize.ok());
    EXPECT_EQ(pngSize.error().text(), "解码图片配置失败: image: unknown format");
    EXPECT_EQ(utils::GetImageDimensionsFromBytes("").error().text(), "图片数据为空");
    EXPECT_FALSE(utils::GetImageDimensionsFromBytes("\xFF\xD8\xFF garbage").ok());
}

TEST(ImageDecode, OversizedDeclaredPictureIsRefusedBeforeDecoding) {
    // A valid header declaring 20000 x 20000 pixels (400 megapixels) with almost no data.
    std::string small = jpeg(picture(16, 16));
    // Looks for the frame header, FF C0 for baseline or FF C2 for progressive. Behind the marker
    // come two length bytes and one precision byte, then height at i + 5 and width at i + 7, high
    // byte first. 20000 becomes 78 and 32, as 78 * 256 + 32 = 20000. The loop bound keeps i + 8
    // inside the data.
    for (std::size_t i = 0; i + 8 < small.size(); ++i) {
        auto b = static_cast<unsigned char>(small[i + 1]);
        if (static_cast<unsigned char>(small[i]) == 0xFF && (b == 0xC0 || b == 0xC2)) {
            small[i + 5] = static_cast<char>(20000 >> 8);
            small[i + 6] = static_cast<char>(20000 & 255);
            small[i + 7] = static_cast<char>(20000 >> 8);
            small[i + 8] = static_cast<char>(20000 & 255);
            break;
        }
    }
    auto size = utils::GetImageDimensionsFromBytes(small);
    ASSERT_FALSE(size.ok());
    EXPECT_NE(size.error().text().find("too many pixels"), std::string::npos) << size.error().text();
    // Scaling and cropping must refuse the picture too, not just the size query.
    EXPECT_FALSE(utils::ScaleImage(small, 100, 2).ok());
    EXPECT_FALSE(utils::ResizeAndCropImage(small, 10, 10).ok());
}

// Height follows the width and is cut, not rounded: 333 * 300 / 1000 = 99.9 gives 99. The levels
// 1, 2, 3 and 9 lead to the same size. A picture is never enlarged, so a limit of 1000 or 4000
// leaves a width of 1000 alone, and 0 means no limit.
TEST(ImageScale, SizesAndUnchangedInput) {
    struct Case {
        int w, h, maxWidth, level;
        int wantW, wantH;
        bool unchanged;
    } cases[] = {
        {1000, 750, 300, 2, 300, 225, false}, {1000, 333, 300, 2, 300, 99, false},
        {1000, 750, 300, 1, 300, 225, false}, {1000, 750, 300, 3, 300, 225, false},
        {1000, 750, 300, 9, 300, 225, false}, {1000, 750, 1000, 2, 1000, 750, true},
        {1000, 750, 4000, 2, 1000, 750, true}, {1000, 750, 0, 2, 1000, 750, true},
    };
    for (const auto& c : cases) {
        std::string in = jpeg(picture(c.w, c.h));
        auto out = utils::ScaleImage(in, c.maxWidth, c.level);
        ASSERT_TRUE(out.ok()) << out.error().text();
        if (c.unchanged) {
            // Compares the bytes, so an unchanged picture must come back as it was and not encoded
            // again.
            EXPECT_EQ(*out, in);
            continue;
        }
        VImage img = decode(*out);
        EXPECT_EQ(img.width(), c.wantW);
        EXPECT_EQ(img.height(), c.wantH);
        EXPECT_EQ(img.bands(), 3);
        // The reported size must be that of the returned bytes, hence the extra decode below.
        auto sized = utils::ResizeImageByMaxWidth(in, c.maxWidth);
        ASSERT_TRUE(sized.ok());
        EXPECT_EQ(sized->width, c.wantW);
        EXPECT_EQ(sized->height, c.wantH);
        EXPECT_EQ(decode(sized->bytes).height(), c.wantH);
    }
    auto same = utils::ResizeImageByMaxWidth(jpeg(picture(200, 100)), 0);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same->width, 200);
    EXPECT_EQ(same->height, 100);
}

TEST(ImageScale, NonJpegIsRefusedUnlessNoWidthIsAsked) {
    std::string in = png(picture(100, 50));
    EXPECT_EQ(utils::ScaleImage(in, 10, 2).error().text(), "image: unknown format");
    // With a limit of 0 the input is handed back without a look at its format, so even a PNG
    // passes.
    EXPECT_EQ(*utils::ScaleImage(in, 0, 2), in);
    EXPECT_EQ(utils::ResizeImageByMaxWidth(in, 10).error().text(), "image: unknown format");
    EXPECT_EQ(utils::ResizeAndCropImage(in, 10, 10).error().text(), "image: unknown format");
}

TEST(ImageCrop, KeepsTheCentredRegion) {
    // The crop is the largest centred region with the target's ratio. For 1000x500 to 300x300 that
    // is 500x500 with its left edge at (1000 - 500) / 2 = 250. For 500x1000 to 200x100 the height
    // is 500 / 2 = 250 and the top edge (1000 - 250) / 2 = 375.
    struct Case {
        int w, h;             // picture
        int x, y, rw, rh;     // the white region that the crop must keep
        int tw, th;           // target
    } cases[] = {
        {1000, 500, 250, 0, 500, 500, 300, 300},   // wider: middle square, left edge 250
        {500, 1000, 0, 375, 500, 250, 200, 100},   // taller: band 500x250 from top edge 375
        {400, 400, 0, 0, 400, 400, 50, 50},        // same ratio: the whole picture
    };
    for (const auto& c : cases) {
        auto out = utils::ResizeAndCropImage(jpeg(picture(c.w, c.h, c.x, c.y, c.rw, c.rh)), c.tw, c.th);
        ASSERT_TRUE(out.ok()) << out.error().text();
        VImage img = decode(*out);
        EXPECT_EQ(img.width(), c.tw);
        EXPECT_EQ(img.height(), c.th);
        // Only the white region was kept: no black border was scaled in.
        EXPECT_GT(img.min(), 200.0) << c.w << "x" << c.h;
    }
    EXPECT_EQ(utils::ResizeAndCropImage(jpeg(picture(10, 10)), 300, 0).error().text(), "目标宽度和高度必须大于0");
    // The input is not a picture, yet the message is about the size: the target is checked before
    // anything is decoded.
    EXPECT_EQ(utils::ResizeAndCropImage("not even a picture", -1, 5).error().text(), "目标宽度和高度必须大于0");
}

TEST(ImageScale, GreyscaleInputBecomesColourJpeg) {
    // A picture with a single band. The result must have three, and 300x200 at width 150 gives a
    // height of 100.
    VImage grey = VImage::black(300, 200).cast(VIPS_FORMAT_UCHAR);
    auto out = utils::ScaleImage(jpeg(grey), 150, 2);
    ASSERT_TRUE(out.ok()) << out.error().text();
    VImage img = decode(*out);
    EXPECT_EQ(img.bands(), 3);
    EXPECT_EQ(img.width(), 150);
    EXPECT_EQ(img.height(), 100);
}

}  // namespace
