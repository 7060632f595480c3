// Every saved input of the fuzz targets (fuzz/corpus/<target>/) runs through its target again:
// the inputs that once found a fault stay fixed. A failed invariant stops the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzEntry.h"
#include "support/BuildPaths.h"

namespace {

namespace fs = std::filesystem;

// Pairs a fuzz target with its name, which serves both as the corpus folder and as the test's
// suffix, so renaming one means renaming the folder.
struct Target {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EverySavedInputPasses) {
    const fs::path folder = fs::path(testsupport::sourceDir()) / "fuzz" / "corpus" / GetParam().name;
    // Counts the inputs so that an empty folder fails the test instead of passing with nothing
    // run.
    std::size_t replayed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Binary mode and stream iterators keep each byte, including zeros and line breaks, so the
        // target sees the saved input unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses stop the compiler from reading this as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no saved inputs in " << folder;
}

// A new target needs an entry here as well as its corpus folder; a missing folder makes
// directory_iterator throw.
INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay,
                         ::testing::Values(Target{"RequestHead", fuzz::requestHead}, Target{"JsonBinder", fuzz::jsonBinder},
                                           Target{"RangeHeader", fuzz::rangeHeader},
                                           Target{"MultipartBody", fuzz::multipartBody}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
