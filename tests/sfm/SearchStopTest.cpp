// A search whose client goes away ends early on the real server: the walk stops, says so in the
// log with the number of folders it read, and the worker is free for the next request.
#include <chrono>
#include <fstream>
#include <thread>

#include "core/Log.h"
#include "sfm/SfmFixture.h"

namespace sfmtest {
namespace {

using namespace std::chrono_literals;
using SfmSearchStop = SfmTest;

// The folders read by the stopped search under `folder`, once its log line is written; -1
// when no such line came within the limit.
long foldersReadWhenStopped(const fs::path& log, const std::string& folder) {
    const std::string line = "search under " + folder + " stopped after ";
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms)) {
        const std::string text = readFile(log);
        if (std::size_t at = text.find(line); at != std::string::npos) return std::stol(text.substr(at + line.size()));
    }
    return -1;
}

TEST_F(SfmSearchStop, ASearchWhoseClientLeavesEndsEarly) {
    // 1 + 100 + 10,000 folders: a full walk reads every one of them.
    constexpr long kFolders = 1 + 100 + 100 * 100;
    const fs::path big = root_ / "big";
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) fs::create_directories(big / ("d" + std::to_string(i)) / ("e" + std::to_string(j)));
    const fs::path log = server().dir() / "search-stop.log";
    core::logInit(log.string(), "Info");

    testsupport::HttpClient client(server().port());
    const std::string body = "{\"path\":\"" + big.string() + "\",\"search\":\"no-such-name\"}";
    client.send("POST", "/api/sfm/searchFiles", body, {{"Content-Type", "application/json"}});
    client.close();  // gone before the answer

    const long read = foldersReadWhenStopped(log, big.string());
    ASSERT_GE(read, 0) << "the search was never stopped";
    EXPECT_LT(read, kFolders);

    // Searches of clients that stay run to the end and are answered.
    Answer a = call("searchFiles", {{"path", big.string()}, {"search", "e99"}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(a.data().as_array().size(), 100u);
}

}  // namespace
}  // namespace sfmtest
