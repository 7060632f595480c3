// The cover crop of an import decodes within the process's picture budget: when other decodes
// hold it, the crop waits for its room and the stored cover is still the cropped one.
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "processors/import/ImportCover.h"
#include "utils/Base64.h"
#include "utils/DecodeBudget.h"
#include "utils/Image.h"

namespace importtest {
namespace {

std::string jpeg(int w, int h) {
    void* buf = nullptr;
    std::size_t size = 0;
    vips::VImage::black(w, h, vips::VImage::option()->set("bands", 3)).write_to_buffer(".jpg", &buf, &size);
    std::string out(static_cast<char*>(buf), size);
    g_free(buf);
    return out;
}

TEST(ImportCoverCrop, WaitsForOtherDecodesAndStillCrops) {
    datatype::Config_ScanDisk config;
    config.coverPosterType = 0;
    config.coverPosterWidth = 120;
    config.coverPosterHeight = 180;
    auto& budget = utils::DecodeBudget::shared();
    auto others = budget.take(utils::DecodeBudget::kSharedBytes);  // other decodes hold all of it
    ASSERT_TRUE(others.ok()) << others.error().text();
    auto cover = std::async(std::launch::async, [&] { return processors::prepareCover(jpeg(800, 600), false, config); });
    // The others take their time, longer than a request would wait for a turn.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_EQ(cover.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the crop did not wait";
    { auto done = std::move(*others); }
    const processors::ImportedCover got = cover.get();
    EXPECT_EQ(got.width, 120);
    EXPECT_EQ(got.height, 180);
    const std::string prefix = "data:image/jpeg;base64,";
    ASSERT_EQ(got.dataUrl.rfind(prefix, 0), 0u) << got.dataUrl.substr(0, 40);
    auto bytes = utils::Base64Decode(got.dataUrl.substr(prefix.size()));
    ASSERT_TRUE(bytes.ok());
    auto size = utils::GetImageDimensionsFromBytes(*bytes);
    ASSERT_TRUE(size.ok()) << size.error().text();
    EXPECT_EQ(size->width, 120);
    EXPECT_EQ(size->height, 180);
    EXPECT_EQ(budget.inUse(), 0u);
}

}  // namespace
}  // namespace importtest
