// The program as a whole against leftovers of a crash and hostile requests: stale temporary
// files go at start, the real routes refuse bodies they do not take before reading them, and an
// over-long header leaves the server serving.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/HttpClient.h"
#include "support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpClient;

// Runs the real server as a separate process in its own directory. Starting is an explicit step
// rather than part of SetUp, so a test can place files in that directory first.
class HardenedProgram : public ::testing::Test {
protected:
    // The port has to be chosen before the configuration is written, and the configuration must
    // exist before the process starts. Waiting for the port keeps requests from arriving too
    // early; on failure the server's output is shown.
    void start() {
        port = testsupport::FreePort();
        proc.writeConfig(testsupport::MinimalConfigYaml(port));
        proc.start();
        ASSERT_TRUE(testsupport::WaitForPort(port)) << proc.stdoutText() << proc.stderrText();
    }
    // Sends a request head alone (its body never follows) and reads the answer.
    testsupport::HttpResponse headOnly(const std::string& head) {
        HttpClient client(static_cast<unsigned short>(port));
        // A server that waited for the missing body would send no answer, so the timeout ends the
        // read instead of letting the test hang.
        client.setTimeout(std::chrono::seconds(5));
        client.sendRaw(head);
        return client.readResponse();
    }

    testsupport::ServerProcess proc;
    int port = 0;
};

TEST_F(HardenedProgram, StaleTemporaryFilesAreRemovedAtStart) {
    // Made by hand because the server has not run yet.
    fs::create_directories(proc.dir() / "upload-tmp");
    const fs::path stale[] = {proc.dir() / "upload-tmp" / "trovix-upload-a1B2c3", proc.dir() / "config.yaml.tmp-XyZ123"};
    // Near misses: one lies in the same directory as a stale upload, the other also begins with
    // "config.yaml". Removal must therefore go by the temporary name, not by directory or a loose
    // prefix.
    const fs::path kept[] = {proc.dir() / "upload-tmp" / "notes.txt", proc.dir() / "config.yaml.bak"};
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the server starts.
    for (const auto& p : stale) std::ofstream(p) << "left by a crash";
    for (const auto& p : kept) std::ofstream(p) << "not ours";
    start();
    for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(proc.dir() / "config.yaml"));
}

TEST_F(HardenedProgram, RealRoutesRefuseBodiesTheyDoNotTakeUnread) {
    start();
    const std::string multipart = "Content-Type: multipart/form-data; boundary=b\r\n";
    // 415 refuses the content type even at 5000 bytes, and 413 refuses the declared length. Only
    // Content-Length states a size here, so each answer must come from the head alone.
    const struct {
        const char* what;
        std::string head;
        int status;
    } cases[] = {
        {"multipart to a GET-only admin path", "POST /api/app/getConfig HTTP/1.1\r\nHost: 127.0.0.1\r\n" + multipart +
                                                   "Content-Length: 104857600\r\n\r\n", 415},
        {"multipart to a json route", "POST /api/resource/dataList HTTP/1.1\r\nHost: 127.0.0.1\r\n" + multipart +
                                          "Content-Length: 5000\r\n\r\n", 415},
        {"json over the default limit", "POST /api/resource/dataList HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "Content-Type: application/json\r\nContent-Length: 2000000\r\n\r\n", 413},
        {"cover over the data-URL limit", "POST /api/resource/create HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: application/json\r\nContent-Length: 40000000\r\n\r\n", 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(headOnly(c.head).status, c.status);
    }
    // A cover of a few MB still reaches the route (which then judges its content).
    HttpClient client(static_cast<unsigned short>(port));
    // 5 << 20 is 5,242,880 characters, more than the 2,000,000 bytes refused on dataList: the
    // create route has a higher limit of its own.
    auto res = client.request("POST", "/api/resource/create", R"({"photoBase64":")" + std::string(5 << 20, 'A') + R"("})",
                              {{"Content-Type", "application/json"}});
    // Status 200 with "status":false is the route's own refusal, which shows that the body was let
    // through to it.
    EXPECT_EQ(res.status, 200);
    EXPECT_NE(res.body.find("\"status\":false"), std::string::npos) << res.body.substr(0, 200);
}

TEST_F(HardenedProgram, AnOverLongHeaderIsRefusedAndTheNextRequestServed) {
    start();
    // The header value alone is 66,000 bytes; 431 is the HTTP status for header fields that are
    // too large.
    auto res = headOnly("GET /api/app/data HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: " + std::string(66000, 'a') + "\r\n\r\n");
    EXPECT_EQ(res.status, 431);
    EXPECT_TRUE(proc.running());
    // A new client opens its own connection, so this shows that the server still accepts and
    // answers others.
    EXPECT_EQ(HttpClient(static_cast<unsigned short>(port)).request("GET", "/api/app/data").status, 200);
}

}  // namespace
