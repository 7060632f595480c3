// The episode-folder image browser over HTTP: the list and one image with thumbnails.
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <vips/vips8>

#include "MediaFixture.h"
#include "support/ApiServer.h"
#include "support/Database.h"
#include "utils/Base64.h"
#include "utils/DecodeBudget.h"

namespace fs = std::filesystem;
namespace json = boost::json;
using mediatest::writeFile;

namespace {

// Encodes a black picture of three bands in memory. The suffix picks libvips' encoder and may
// carry its options in brackets. The buffer comes from GLib's allocator, so it is copied into the
// string and then given back with g_free, not free or delete.
std::string picture(int w, int h, const char* suffix) {
    void* buf = nullptr;
    std::size_t size = 0;
    vips::VImage::black(w, h, vips::VImage::option()->set("bands", 3)).write_to_buffer(suffix, &buf, &size);
    std::string out(static_cast<char*>(buf), size);
    g_free(buf);
    return out;
}

// The resident memory of this process (the server runs in it) at its highest since the last
// resetPeakRss(), in bytes.
std::uint64_t peakRss() {
    // The kernel writes the line as "VmHWM:", blanks, a number and "kB". substr(6) drops the
    // label, stoull skips the blanks and stops at the unit, so "VmHWM:  20480 kB" gives 20480 *
    // 1024 = 20971520 bytes.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    throw std::runtime_error("no VmHWM in /proc/self/status");
}
// Writing 5 to clear_refs sets the peak back to the memory resident now. The temporary stream is
// destroyed at the end of the statement, which flushes the write before the caller goes on to
// measure.
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The database and the encoded pictures are made once and shared by the suite's tests; the server
// and the folder of pictures are set up anew for each test. Files a test plants therefore go into
// its own server's directory, while episodes are added to the shared database.
class ImageBrowserApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // release() hands the database over to a raw static pointer, so TearDownTestSuite has to
        // delete it.
        database = testsupport::NewTestDatabase("sqlite3").release();
        jpeg = picture(2000, 1500, ".jpg");
        pngBytes = picture(40, 30, ".png");
    }
    static void TearDownTestSuite() { delete database; }
    void SetUp() override {
        server = std::make_unique<testsupport::ApiServer>(*database);
        dir = server->dir() / "comic";
        // Names that try the filter and the sorting: mixed-case extensions, two extensions that
        // must not be listed, a nested folder, a blank and a tilde. Their content is a single "x",
        // so a listing that decoded the files would lose them.
        for (const char* n : {"b.Png", "d.txt", "c.heic", "sub/deeper/x.gif", "z.jpeg", "ab~.jpg", "a b.jpg"})
            writeFile(dir / n, "x");
        writeFile(dir / "A.JPG", jpeg);
        writeFile(dir / "01.png", pngBytes);
        writeFile(dir / "sub" / "02.jpg", jpeg);
        // A directory with a picture's name: it must be missing from the list and refused when
        // fetched.
        fs::create_directories(dir / "folder.jpg");
    }
    // Failures of the list also come as HTTP 200, with their code in the body's statusCode, so the
    // status check here holds for the failing lookups too.
    json::object envelope(const std::string& target) {
        auto res = server->call("GET", target);
        EXPECT_EQ(res.status, 200) << target;
        return testsupport::ApiServer::json(res).as_object();
    }
    // The name travels Base64-encoded in the path, and the server unescapes it once more after
    // decoding; a "%20" or "+" in the name therefore arrives as a blank. The query is appended as
    // it is and must bring its own "?".
    testsupport::HttpResponse image(const std::string& episode, const std::string& name, const std::string& query = "") {
        return server->call("GET", "/api/files/image/" + episode + "/" + utils::Base64Encode(name) + query);
    }

    static inline testsupport::TestDatabase* database = nullptr;
    static inline std::string jpeg, pngBytes;
    std::unique_ptr<testsupport::ApiServer> server;
    fs::path dir;
};

TEST_F(ImageBrowserApi, ListIsRecursiveInByteOrderIgnoringExtensionCase) {
    // Comparing JSON arrays also checks the order. By bytes, digits come before capitals and
    // capitals before small letters, and "a b.jpg" precedes "ab~.jpg" because a blank (0x20) is
    // less than "b" (0x62).
    const json::array expected = {"01.png", "A.JPG", "a b.jpg", "ab~.jpg", "b.Png", "sub/02.jpg", "sub/deeper/x.gif", "z.jpeg"};
    for (const fs::path& src : {dir, dir / "A.JPG"}) {  // the folder, or a picture inside it
        auto env = envelope("/api/files/list/image/" + mediatest::addEpisode(src.string()));
        EXPECT_EQ(env.at("statusCode"), 0);
        EXPECT_EQ(env.at("data"), expected) << src;
    }
    // An empty folder is a success with an empty list, unlike a source that does not exist (2101)
    // or an episode with an empty path (2100).
    fs::create_directories(server->dir() / "empty");
    EXPECT_EQ(envelope("/api/files/list/image/" + mediatest::addEpisode((server->dir() / "empty").string())).at("data"),
              json::array());
    auto gone = envelope("/api/files/list/image/" + mediatest::addEpisode((server->dir() / "gone" / "a.jpg").string()));
    EXPECT_EQ(gone.at("statusCode"), 2101);
    EXPECT_EQ(envelope("/api/files/list/image/" + mediatest::addEpisode("")).at("statusCode"), 2100);
}

// Files planted in or beside the episode's folder: only pictures that are regular files reached
// inside the folder, outside hidden entries, are listed, and exactly those are served.
TEST_F(ImageBrowserApi, ServesAndListsOnlyPlainPicturesInsideTheFolder) {
    writeFile(server->dir() / "secret.jpg", "secret");
    writeFile(server->dir() / "outside" / "o.jpg", "secret");
    writeFile(dir / ".hidden.jpg", "secret");
    writeFile(dir / ".ssh" / "id_rsa", "secret");
    writeFile(dir / ".private" / "p.jpg", "secret");
    writeFile(dir / "notes.txt", "secret");
    // Both links leave the folder, one by an absolute target and one by a relative target, which
    // is resolved from the link's own folder.
    fs::create_symlink(server->dir() / "secret.jpg", dir / "link-out-absolute.jpg");
    fs::create_symlink("../secret.jpg", dir / "link-out-relative.jpg");
    // A device that never ends: a server that followed this link and read to the end of the file
    // would not finish.
    fs::create_symlink("/dev/zero", dir / "zero.jpg");
    fs::create_symlink("/etc/passwd", dir / "passwd.jpg");
    fs::create_symlink(server->dir() / "outside", dir / "linked-folder");
    // A link is no reason for refusal by itself: this one stays inside the folder, so it is listed
    // and gives the bytes of A.JPG.
    fs::create_symlink("A.JPG", dir / "link-in.jpg");
    // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so
    // serving it like a file would hang the request.
    ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
    const std::string ep = mediatest::addEpisode((dir / "A.JPG").string());

    const json::array listed = {"01.png", "A.JPG", "a b.jpg", "ab~.jpg", "b.Png", "link-in.jpg",
                                "sub/02.jpg", "sub/deeper/x.gif", "z.jpeg"};
    EXPECT_EQ(envelope("/api/files/list/image/" + ep).at("data"), listed);
    for (const auto& name : listed) EXPECT_EQ(image(ep, std::string(name.as_string())).status, 200) << name;
    EXPECT_EQ(image(ep, "link-in.jpg").body, jpeg);

    // Each refusal looks like that of a missing file and repeats the name asked for.
    // "sub/./02.jpg" leads to a picture that exists, but not under the name the list gives it.
    for (const char* name : {".hidden.jpg", ".ssh/id_rsa", ".private/p.jpg", "notes.txt", "d.txt", "c.heic",
                             "link-out-absolute.jpg", "link-out-relative.jpg", "zero.jpg", "passwd.jpg",
                             "linked-folder/o.jpg", "fifo.jpg", "sub/./02.jpg"}) {
        auto env = testsupport::ApiServer::json(image(ep, name));
        EXPECT_EQ(env.at("statusCode"), 2101) << name;
        EXPECT_EQ(std::string(env.at("msg").as_string()), std::string("路径源错误 : ") + name) << name;
    }
}

TEST_F(ImageBrowserApi, OnlyNamesThatCanBeFetchedAreListed) {
    // Names that are not UTF-8 could only be listed altered (U+FFFD), under a name that no file has.
    for (const char* n : {"sub/bad\xFF.jpg", "cut\xC3.jpg", "folder\xFE/inside.jpg", "\xE4\xB8\xAD\xE6\x96\x87.jpg"})
        writeFile(dir / n, "x");
    const std::string ep = mediatest::addEpisode(dir.string());
    auto res = server->call("GET", "/api/files/list/image/" + ep);
    EXPECT_EQ(res.body.find("\\ufffd"), std::string::npos) << res.body;
    const json::array listed = testsupport::ApiServer::json(res).at("data").as_array();
    EXPECT_NE(std::find(listed.begin(), listed.end(), json::value("中文.jpg")), listed.end()) << listed;
    for (const auto& name : listed)
        EXPECT_EQ(image(ep, std::string(name.as_string())).body, mediatest::readFile(dir / std::string(name.as_string())))
            << name;
    // Eight pictures from SetUp and the one valid UTF-8 name planted here; the three names with
    // stray bytes, one of them in a folder's name, are left out.
    EXPECT_EQ(listed.size(), 9u) << listed;
}

TEST_F(ImageBrowserApi, OneImageWithThumbnails) {
    const std::string ep = mediatest::addEpisode(dir.string());
    struct Case { std::string name, query, type; int width; };  // width 0: stored bytes expected
    // The stored A.JPG is 2000 pixels wide, so a thumbWidth of 4000 gives the stored bytes instead
    // of an enlarged picture; so do zero, a non-number and no width at all.
    const Case cases[] = {
        {"A.JPG", "?thumbWidth=300", "image/jpeg", 300},
        {"A.JPG", "?thumbWidth=300&thumbLevel=3", "image/jpeg", 300},
        {"A.JPG", "?thumbWidth=4000", "image/jpeg", 0},
        {"A.JPG", "?thumbWidth=abc", "image/jpeg", 0},
        {"A.JPG", "", "image/jpeg", 0},
        {"01.png", "?thumbWidth=0", "image/png", 0},
        {"sub/02.jpg", "?thumbWidth=500", "image/jpeg", 500},
    };
    for (const auto& c : cases) {
        auto res = image(ep, c.name, c.query);
        EXPECT_EQ(res.status, 200) << c.name << c.query;
        EXPECT_EQ(res.header("Content-Type"), c.type) << c.name << c.query;
        if (c.width == 0) {
            EXPECT_EQ(res.body, mediatest::readFile(dir / c.name)) << c.name << c.query;
        } else {
            auto img = vips::VImage::new_from_buffer(res.body.data(), res.body.size(), "");
            EXPECT_EQ(img.width(), c.width);
            // The source is 2000 x 1500, so a width of 300 must come with a height of 225, and 500
            // with 375.
            EXPECT_EQ(img.height(), c.width * 3 / 4);
            // JPEG data starts with the byte 0xFF, so this shows that the thumbnail really is
            // encoded as its Content-Type says.
            EXPECT_EQ(static_cast<unsigned char>(res.body[0]), 0xFF);
        }
    }
}

TEST_F(ImageBrowserApi, ThumbnailsOfProgressivePicturesDecodeWithinTheMemoryBudget) {
    // A progressive JPEG keeps every DCT coefficient while it decodes, whatever the shrink:
    // two bytes for each sample of each of its three components (full-size chroma here).
    const int side = 5000;
    // For a side of 5000 this is 2 * 5000 * 5000 * 3 = 150,000,000 bytes.
    const std::uint64_t cost = 2ull * side * side * 3;
    void* buf = nullptr;
    std::size_t size = 0;
    // "interlace" makes the JPEG progressive and "subsample-mode=off" keeps the chroma at full
    // size; without either, the cost reckoned above would not fit the picture.
    vips::VImage::black(side, side, vips::VImage::option()->set("bands", 3)).write_to_buffer(".jpg[interlace,subsample-mode=off]", &buf, &size);
    writeFile(dir / "huge.jpg", std::string(static_cast<char*>(buf), size));
    g_free(buf);
    const std::string target = "/api/files/image/" + mediatest::addEpisode(dir.string()) + "/" +
                               utils::Base64Encode("huge.jpg") + "?thumbWidth=300";
    // The limit becomes 225,000,000 bytes: one decode of 150,000,000 fits, two together do not.
    utils::DecodeBudget::shared().setLimit(cost * 3 / 2);  // room for one such decode at a time

    // Encoding the picture above raised the peak in this same process, so it must be reset after
    // that and before the requests start.
    resetPeakRss();
    const std::uint64_t before = peakRss();
    // Thumbnails asked at once (from this machine, which has every media turn); a client told
    // to come back does so. The server ends every wait in line within its patience, so a client
    // waits for one answer that long and one decode more; on a loaded machine eight decodes one
    // after the other may take minutes.
    std::vector<std::future<testsupport::HttpResponse>> thumbs;
    for (int i = 0; i < 8; ++i)
        thumbs.push_back(std::async(std::launch::async, [&] {
            testsupport::HttpClient client(server->port());
            client.setTimeout(utils::DecodeBudget::kRequestPatience + std::chrono::minutes(5));
            // Answers of 503 are retried for up to ten minutes; after that the last answer is
            // returned as it is, and the status check below fails on it.
            for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);;) {
                auto res = client.request("GET", target);
                if (res.status != 503 || std::chrono::steady_clock::now() > until) return res;
                EXPECT_EQ(res.header("Retry-After"), "2");
                std::this_thread::sleep_for(std::chrono::seconds(std::stoi(res.header("Retry-After"))));
            }
        }));
    for (auto& t : thumbs) {
        auto res = t.get();
        ASSERT_EQ(res.status, 200) << res.body;
        EXPECT_EQ(vips::VImage::new_from_buffer(res.body.data(), res.body.size(), "").width(), 300);
    }
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer keeps freed memory in quarantine, which the peak would count.)
    EXPECT_LT(peakRss() - before, cost * 3 / 2) << "decodes ran one at a time";
#endif
    // With all answers in, each decode must have given its share back; a remainder would shrink
    // the budget for later requests.
    EXPECT_EQ(utils::DecodeBudget::shared().inUse(), 0u);
    // The budget is shared by the whole process, so the usual limit is put back for the tests that
    // follow.
    utils::DecodeBudget::shared().setLimit(utils::DecodeBudget::kSharedBytes);
}

TEST_F(ImageBrowserApi, HeadOfAThumbnailMakesNone) {
    const std::string ep = mediatest::addEpisode(dir.string());
    // The missing picture shows that HEAD reports the same status and type as GET for a failure as
    // well.
    for (const char* name : {"A.JPG", "missing.jpg"}) {
        SCOPED_TRACE(name);
        const std::string target = "/api/files/image/" + ep + "/" + utils::Base64Encode(name) + "?thumbWidth=300";
        testsupport::HttpResponse head;
        {
            // Other decodes hold all the memory: a thumbnail made for the HEAD would wait in line.
            auto others = utils::DecodeBudget::shared().take(utils::DecodeBudget::kSharedBytes);
            ASSERT_TRUE(others.ok());
            head = server->call("HEAD", target);
            EXPECT_EQ(utils::DecodeBudget::shared().waiting(), 0u);
            EXPECT_TRUE(head.body.empty());
        }
        // This has to stay outside the block above: the GET makes a real thumbnail and needs the
        // memory that "others" gives back at the closing brace.
        const auto whole = server->call("GET", target);
        EXPECT_EQ(head.status, whole.status);
        EXPECT_EQ(head.header("Content-Type"), whole.header("Content-Type"));
    }
}

TEST_F(ImageBrowserApi, FullSizePicturesGoOutFromTheirFileWhole) {
    // A large picture (sparse) with bytes of its own at both ends.
    const std::uint64_t size = 96ull << 20;
    const fs::path big = dir / "big.tiff";
    writeFile(big, "II*");
    // Growing the file fills it with zeros up to 96 MiB, without writing them out where the file
    // system supports sparse files.
    fs::resize_file(big, size);
    {
        // Opening for both input and output keeps the existing content; output alone would
        // truncate the file. The four bytes written from size - 4 end exactly at the file's size.
        std::fstream tail(big, std::ios::in | std::ios::out | std::ios::binary);
        tail.seekp(static_cast<std::streamoff>(size - 4));
        tail << "tail";
    }
    const std::string target = "/api/files/image/" + mediatest::addEpisode(dir.string()) + "/" + utils::Base64Encode("big.tiff");

    resetPeakRss();
    const std::uint64_t before = peakRss();
    // Clients that ask and read nothing but the head.
    std::vector<std::unique_ptr<testsupport::HttpClient>> unread;
    for (int i = 0; i < 8; ++i) {
        unread.push_back(std::make_unique<testsupport::HttpClient>(server->port()));
        unread.back()->send("GET", target);
        auto head = unread.back()->readHead();
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.header("Content-Type"), "image/jpeg");
    }
    // The bound is the size of one picture for eight open requests, so even a single full copy
    // held in memory would exceed it.
    EXPECT_LT(peakRss() - before, size) << "no copy of the picture in memory";
    unread.clear();

    // This client collects the whole body in the test's own process, which raises the peak, so it
    // must come after the memory check.
    auto whole = server->call("GET", target);
    ASSERT_EQ(whole.status, 200);
    ASSERT_EQ(whole.body.size(), size);
    EXPECT_EQ(whole.body.substr(0, 3), "II*");
    EXPECT_EQ(whole.body.substr(size - 4), "tail");
}

TEST_F(ImageBrowserApi, NamesAndFailures) {
    const std::string ep = mediatest::addEpisode(dir.string());
    // "+" inside the Base64 path value is a Base64 character: "ab~.jpg" is "YWJ+LmpwZw==".
    ASSERT_NE(utils::Base64Encode("ab~.jpg").find('+'), std::string::npos);
    EXPECT_EQ(image(ep, "ab~.jpg").status, 200);
    // After decoding, "+" and "%20" are blanks (query unescaping).
    EXPECT_EQ(image(ep, "a+b.jpg").body, "x");
    EXPECT_EQ(image(ep, "a%20b.jpg").body, "x");

    struct Case { std::string name; std::int64_t code; std::string msg; };
    // "sub/../A.JPG" would end at an existing picture and is refused all the same. The explicit
    // length of 8 keeps the zero byte and the "x" after it; cut at the zero, the name would be the
    // existing "01.png".
    const Case cases[] = {
        {"../x.jpg", 2101, "路径源错误 : ../x.jpg"},
        {"sub/../A.JPG", 2101, "路径源错误 : sub/../A.JPG"},
        {"/etc/passwd", 2101, "路径源错误 : /etc/passwd"},
        {"a\\b.jpg", 2101, "路径源错误 : a\\b.jpg"},
        {"missing.jpg", 2101, "路径源错误 : missing.jpg"},
        {"folder.jpg", 2101, "路径源错误 : folder.jpg"},
        {std::string("01.png\0x", 8), 2101, "路径源错误 : " + std::string("01.png\0x", 8)},
        {"01.png", 1, "image: unknown format"},
    };
    for (const auto& c : cases) {
        // The width is added for "01.png" alone. That file is a valid PNG 40 pixels wide, so
        // asking for 10 calls for a real thumbnail, which fails for this format with code 1
        // instead of 2101.
        auto res = image(ep, c.name, c.name == "01.png" ? "?thumbWidth=10" : "");
        auto env = testsupport::ApiServer::json(res);
        EXPECT_EQ(env.at("statusCode"), c.code) << c.name;
        EXPECT_EQ(std::string(env.at("msg").as_string()), c.msg) << c.name;
    }
    // The path unescapes to "!!!", which is outside the Base64 alphabet. rfind with position 0
    // tests for the prefix, leaving the rest of the message free.
    auto bad = testsupport::ApiServer::json(server->call("GET", "/api/files/image/" + ep + "/%21%21%21"));
    EXPECT_EQ(bad.at("statusCode"), 1);
    EXPECT_EQ(std::string(bad.at("msg").as_string()).rfind("Base64解码失败: ", 0), 0u) << bad;
    // Here the Base64 is valid and the later unescaping fails, since "%" needs two hex digits; the
    // message has the same prefix.
    auto badEscape = testsupport::ApiServer::json(image(ep, "a%4"));
    EXPECT_EQ(badEscape.at("msg"), "Base64解码失败: invalid URL escape \"%4\"");
}

}  // namespace
