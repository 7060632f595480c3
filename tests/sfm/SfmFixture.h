#pragma once
// Fixture of the file manager tests: the real server, and per test a temporary tree
//   <base>/outside/…          a folder outside every root (must never change)
//   <base>/root/              the one configured root
//   <base>/root/docs/a.txt    "alpha"
//   <base>/root/link_out      -> <base>/outside   (absolute link)
//   <base>/root/rel_out       -> ../outside        (relative link)
//   <base>/root/file_out      -> <base>/outside/secret.txt
// TearDown checks that nothing outside the root changed.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "support/ApiServer.h"
#include "support/Database.h"
#include "support/HttpClient.h"

namespace sfmtest {

namespace fs = std::filesystem;

struct Answer {
    int http = 0;
    boost::json::value body;

    bool ok() const { return body.at("status").as_bool(); }
    std::int64_t code() const { return body.at("statusCode").to_number<std::int64_t>(); }
    std::string msg() const { return std::string(body.at("msg").as_string()); }
    const boost::json::value& data() const { return body.at("data"); }
};

// Type, mode and content (or link target) of every entry below a folder, links not followed.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshot(const fs::path& dir, const std::string& skip = "");

std::string readFile(const fs::path& p);
void writeFile(const fs::path& p, const std::string& content);
// Runs a Python 3 program (argv only); fails the test when it does not exit with 0.
std::string runPython(const std::string& program, const std::vector<std::string>& args = {});

class SfmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static testsupport::ApiServer& server() { return *server_; }
    // POST /api/sfm/<route> with a JSON body.
    Answer call(const std::string& route, const boost::json::value& body);
    Answer parse(const testsupport::HttpResponse& res);
    testsupport::HttpResponse raw(const std::string& method, const std::string& target, const std::string& body,
                                  const http::Headers& headers);
    Answer upload(const std::string& uploadPath, const std::string& filePath, const std::string& content);
    testsupport::HttpResponse download(const std::string& filePath, const http::Headers& headers = {});
    void setRoots(const std::vector<std::string>& roots);

    fs::path base_, root_, outside_;
    std::string R;  // root_ as text

private:
    TreeSnapshot before_;
    static std::unique_ptr<testsupport::TestDatabase> db_;
    static std::unique_ptr<testsupport::ApiServer> server_;
};

std::string urlEncode(const std::string& s);

}  // namespace sfmtest
