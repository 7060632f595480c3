#pragma once
// Fixture of the library API tests: each test runs on SQLite and on MariaDB against the real
// server, over one migrated database per suite and engine.
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "support/ApiServer.h"
#include "support/Database.h"

namespace libtest {

// An answer of the envelope: HTTP status and the parsed body.
struct Answer {
    int http = 0;
    boost::json::object body;

    bool ok() const { return body.at("status").as_bool(); }
    std::int64_t code() const { return body.at("statusCode").to_number<std::int64_t>(); }
    std::string msg() const { return std::string(body.at("msg").as_string()); }
    const boost::json::value& data() const { return body.at("data"); }
};

std::string text(const boost::json::value& v);  // a JSON string's text
std::string str(const boost::json::value& v);   // compact JSON text of any value
// The "name" of every record of a JSON list, in order.
std::vector<std::string> names(const boost::json::value& list);

class LibraryTest : public testsupport::DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    testsupport::ApiServer& server() { return *server_; }
    // Replaces the suite database by a fresh one (migrated or not) for this test only.
    void useFreshDatabase(bool migrated = true);

    Answer call(const std::string& method, const std::string& target, const std::string& body = "");
    Answer callJson(const std::string& method, const std::string& target, const boost::json::value& body);
    // Expects success and gives its data.
    boost::json::value ok(const std::string& method, const std::string& target, const boost::json::value& body = nullptr);

    // ---- fixtures made through the API ----
    std::string newPerformerBase(const std::string& name);
    boost::json::object newFilesBase(const std::string& name, const std::string& mainId,
                                     const std::vector<std::string>& related = {});
    std::string newTagClass(const std::string& filesBasesId, const std::string& name);
    std::string newTag(const std::string& tagClassId, const std::string& name);
    boost::json::object newPerformer(const boost::json::object& performer, const std::string& photoBase64 = "");

    // A name that no other test of the suite uses.
    static std::string unique(const std::string& prefix);

private:
    std::unique_ptr<testsupport::TestDatabase> fresh_;
    std::unique_ptr<testsupport::ApiServer> server_;
};

// The data URL of a 1×1 PNG picture, and its decoded bytes.
extern const std::string kPngDataUrl;
std::string pngBytes();

std::string readFile(const std::filesystem::path& p);
// Every regular file below `root`, relative to it.
std::vector<std::string> filesBelow(const std::filesystem::path& root);

}  // namespace libtest
