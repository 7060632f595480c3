/*
 * Sends requests to a running API server and unpacks the JSON envelope of its answers for the
 * library tests. callJson turns a value into text for call, which parses the answer; ok adds the
 * checks of a successful envelope and hands back its data, and the helpers that create records are
 * built on ok. SetUp starts a server over the suite database, and useFreshDatabase swaps both for
 * a private pair. The server is always stopped before the fresh database it uses is released.
 */
#include "library/LibraryApi.h"

#include <openssl/evp.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "utils/json/Serialize.h"

namespace libtest {

namespace fs = std::filesystem;
namespace json = boost::json;

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const would otherwise be local to this source.
const std::string kPngDataUrl =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

std::string pngBytes() {
    const std::string b64 = kPngDataUrl.substr(kPngDataUrl.find(',') + 1);
    std::string out(b64.size(), '\0');
    // Every 4 characters become 3 bytes, so a buffer as long as the text is large enough. Padding
    // is decoded too, as zero bytes.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    // Drops one byte for each "=". For "QQ==" n is 3 and the last other character is at 1, so 4 -
    // 1 - 1 = 2 bytes go and 1 remains.
    out.resize(static_cast<std::size_t>(n) - (b64.size() - b64.find_last_not_of('=') - 1));
    return out;
}

std::string readFile(const fs::path& p) {
    // A file that cannot be opened gives an empty string, just like an empty file.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code ends the walk without an exception, so a missing root gives an empty list.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string text(const json::value& v) { return std::string(v.as_string()); }

std::string str(const json::value& v) { return utils::json::serialize(v); }

std::vector<std::string> names(const json::value& list) {
    std::vector<std::string> out;
    for (const auto& v : list.as_array()) out.push_back(text(v.at("name")));
    return out;
}

namespace {

// The id of the record named `name` in a list (the create routes of tags answer only true).
std::string idNamed(const json::value& list, const std::string& name) {
    // The first match wins, so the name has to be unique within the list.
    for (const auto& v : list.as_array()) {
        if (text(v.at("name")) == name) return text(v.at("id"));
    }
    throw std::runtime_error("not found after create: " + name);
}

}  // namespace

void LibraryTest::SetUp() {
    DbTest::SetUp();
    server_ = std::make_unique<testsupport::ApiServer>(database());
}

void LibraryTest::TearDown() {
    server_.reset();
    fresh_.reset();
}

void LibraryTest::useFreshDatabase(bool migrated) {
    // The server goes first, since it works on the database that the next line may release.
    server_.reset();
    fresh_ = testsupport::NewTestDatabase(engine(), migrated);
    server_ = std::make_unique<testsupport::ApiServer>(*fresh_);
}

Answer LibraryTest::call(const std::string& method, const std::string& target, const std::string& body) {
    auto res = server_->call(method, target, body);
    Answer a;
    a.http = res.status;
    auto parsed = testsupport::ApiServer::json(res);
    // Routes that answer something other than a JSON object, such as pictures, have to be read
    // through server().call.
    if (!parsed.is_object()) throw std::runtime_error("not an object: " + res.body);
    a.body = std::move(parsed.as_object());
    return a;
}

Answer LibraryTest::callJson(const std::string& method, const std::string& target, const json::value& body) {
    // Null means no body at all, not the text "null".
    return call(method, target, body.is_null() ? std::string() : str(body));
}

json::value LibraryTest::ok(const std::string& method, const std::string& target, const json::value& body) {
    Answer a = callJson(method, target, body);
    // EXPECT instead of ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(a.http, 200);
    EXPECT_TRUE(a.ok()) << method << " " << target << ": " << str(a.body);
    EXPECT_EQ(a.code(), 0);
    EXPECT_EQ(a.msg(), "OK");
    return a.data();
}

std::string LibraryTest::unique(const std::string& prefix) {
    // One counter for the whole process, so names differ across suites and engines as well.
    static std::atomic<int> n{0};
    return prefix + "-" + std::to_string(++n);
}

std::string LibraryTest::newPerformerBase(const std::string& name) {
    return text(ok("POST", "/api/performerBases/create", {{"name", name}}).at("id"));
}

json::object LibraryTest::newFilesBase(const std::string& name, const std::string& mainId,
                                       const std::vector<std::string>& related) {
    json::array ids;
    for (const auto& id : related) ids.emplace_back(id);
    // The create route calls the list relatedPerformerBasesIds, while setData calls it
    // relatedPerformerBases.
    return ok("POST", "/api/filesBases/create",
              {{"name", name}, {"mainPerformerBasesId", mainId}, {"relatedPerformerBasesIds", ids}})
        .as_object();
}

std::string LibraryTest::newTagClass(const std::string& filesBasesId, const std::string& name) {
    ok("POST", "/api/tagClass/create", {{"filesBases_id", filesBasesId}, {"name", name}});
    return idNamed(ok("GET", "/api/tagClass/list/" + filesBasesId), name);
}

std::string LibraryTest::newTag(const std::string& tagClassId, const std::string& name) {
    ok("POST", "/api/tag/create", {{"tagClass_id", tagClassId}, {"name", name}});
    return idNamed(ok("GET", "/api/tag/list/tagClassId/" + tagClassId), name);
}

json::object LibraryTest::newPerformer(const json::object& performer, const std::string& photoBase64) {
    return ok("POST", "/api/performer/create", {{"performer", performer}, {"photoBase64", photoBase64}}).as_object();
}

}  // namespace libtest
