// Calls on ten thousand chosen paths, with the server's open-file limit at 1024 soft / 4096 hard
// (set before the server starts, as a service manager may): what a call keeps between its check
// and its writes does not grow with the selection.
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "sfm/SfmFixture.h"

namespace sfmtest {
namespace {

namespace json = boost::json;

constexpr int kChosen = 10000;

std::size_t entriesIn(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The number of entries of the one archive in `dir`, each read back whole.
std::string archiveEntries(const fs::path& dir) {
    const char* countZip = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    print(len(z.infolist()))
)";
    std::vector<fs::path> archives;
    for (const auto& e : fs::directory_iterator(dir)) archives.push_back(e.path());
    return archives.size() == 1 ? runPython(countZip, {archives[0].string()}) : "archives: " + std::to_string(archives.size());
}

// A route called on every file of <root>/many with the destination <root>/out, and what it leaves.
struct ManyPathCall {
    std::string route;
    std::function<void(const fs::path& root)> check;
};

void PrintTo(const ManyPathCall& c, std::ostream* os) { *os << c.route; }

const std::vector<ManyPathCall> kManyPathCalls{
    {"deleteFile", [](const fs::path& root) { EXPECT_EQ(entriesIn(root / "many"), 0u); }},
    {"compressFile", [](const fs::path& root) { EXPECT_EQ(archiveEntries(root / "out"), std::to_string(kChosen) + "\n"); }},
    {"copyFile", [](const fs::path& root) { EXPECT_EQ(entriesIn(root / "out"), static_cast<std::size_t>(kChosen)); }},
    {"moveFile",
     [](const fs::path& root) {
         EXPECT_EQ(entriesIn(root / "out"), static_cast<std::size_t>(kChosen));
         EXPECT_EQ(entriesIn(root / "many"), 0u);
     }},
    {"permissionsFile",
     [](const fs::path& root) {
         struct stat st {};
         ASSERT_EQ(::stat((root / "many" / "9999.t").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 0777, 0600u);
     }},
};

class SfmManyPaths : public SfmTest, public ::testing::WithParamInterface<ManyPathCall> {
protected:
    static void SetUpTestSuite() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const rlimit narrow{1024, 4096};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &narrow), 0);
        SfmTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        SfmTest::TearDownTestSuite();
        ::setrlimit(RLIMIT_NOFILE, &saved_);  // raising the hard limit again needs root, as the tests run
    }

    static inline rlimit saved_{};
};

TEST_P(SfmManyPaths, OneCallOnTenThousandFilesSucceedsWithinTheLimit) {
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    ASSERT_EQ(now.rlim_max, 4096u);
    const ManyPathCall& c = GetParam();
    fs::create_directories(root_ / "many");
    fs::create_directories(root_ / "out");
    json::array files;
    for (int i = 0; i < kChosen; ++i) {
        const std::string name = std::to_string(i) + ".t";
        writeFile(root_ / "many" / name, name);
        files.emplace_back(R + "/many/" + name);
    }
    json::value body{{"path", R + "/out"}, {"files", files}};
    if (c.route == "permissionsFile") body = {{"files", files}, {"permissions", "600"}, {"sub_files", false}};
    Answer a = call(c.route, body);
    ASSERT_TRUE(a.ok()) << c.route << ": " << a.msg();
    c.check(root_);
}

INSTANTIATE_TEST_SUITE_P(Routes, SfmManyPaths, ::testing::ValuesIn(kManyPathCalls),
                         [](const ::testing::TestParamInfo<ManyPathCall>& info) { return info.param.route; });

}  // namespace
}  // namespace sfmtest
