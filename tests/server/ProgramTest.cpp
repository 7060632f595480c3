// The built trovix_server as a whole: start-up lines, stop signals, unmatched paths, the
// picture folders and the port it frees.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/HttpClient.h"
#include "support/ServerProcess.h"

namespace {

using testsupport::HttpClient;
using testsupport::ServerProcess;

// Starting is left to each test, because some need other arguments, another run mode or a start
// that fails. The get helper uses the port, so it works only after a server was started on it.
class RunningProgram : public ::testing::Test {
protected:
    // Takes a new free port on each call, so a test may start the server again after stopping it.
    // It returns once the port answers, and is therefore no use where the start is meant to fail.
    void startServer(const std::string& env = "release") {
        port = testsupport::FreePort();
        proc.writeConfig(testsupport::MinimalConfigYaml(port, env));
        proc.start();
        ASSERT_TRUE(testsupport::WaitForPort(port)) << proc.stdoutText() << proc.stderrText();
    }
    testsupport::HttpResponse get(const std::string& target, const http::Headers& headers = {}) {
        return HttpClient(static_cast<unsigned short>(port)).request("GET", target, "", headers);
    }

    ServerProcess proc;
    int port = 0;
};

TEST_F(RunningProgram, PrintsStartLinesAndStopsOnEitherSignalWithStatusZero) {
    // Both rounds use the same proc, so the second also shows that the server starts again in a
    // folder that already holds its files.
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        startServer();
        std::string out = proc.stdoutText();
        EXPECT_NE(out.find("以服务器模式运行\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Server started:  127.0.0.1:" + std::to_string(port) + "\n"), std::string::npos) << out;
        EXPECT_NE(proc.stderrText().find("config yamlFile load Init success."), std::string::npos);

        // A status of 0 means that the program handled the signal and left by itself.
        EXPECT_EQ(proc.stop(sig), 0);
        // Read again, since the lines about the signal and the exit are printed only after the
        // first reading.
        out = proc.stdoutText();
        const char* name = sig == SIGINT ? "Received signal: interrupt\n" : "Received signal: terminated\n";
        EXPECT_NE(out.find(name), std::string::npos) << out;
        EXPECT_NE(out.find("Server exiting\n"), std::string::npos) << out;
    }
}

// Without a display there is no tray: the server says so and serves as in server mode.
TEST_F(RunningProgram, TrayFlagAnywhereSelectsTrayModeAndServesWithoutADisplay) {
    // Has to come before the start: a change to this process's environment cannot reach a program
    // that is already running.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    port = testsupport::FreePort();
    proc.writeConfig(testsupport::MinimalConfigYaml(port));
    // The -x in front shows that --tray is found behind another argument. The startServer helper
    // passes no arguments, so the steps are written out here.
    proc.start({"-x", "--tray"});
    ASSERT_TRUE(testsupport::WaitForPort(port)) << proc.stderrText();
    EXPECT_NE(proc.stdoutText().find("以系统托盘模式运行\n"), std::string::npos);
    EXPECT_NE(proc.stderrText().find("系统托盘不可用"), std::string::npos) << proc.stderrText();
    EXPECT_EQ(get("/api/app/data").status, 200);
    EXPECT_EQ(proc.stop(SIGTERM), 0);
}

TEST_F(RunningProgram, CreatesItsWorkingFilesOnFirstStart) {
    startServer();
    // The test makes none of these files itself. They are looked for as soon as the port answers,
    // so the server has to create them before it listens.
    EXPECT_TRUE(std::filesystem::exists(proc.dir() / "db" / "trovix.db"));
    EXPECT_TRUE(std::filesystem::exists(proc.dir() / "cert" / "jwtPrivate.key"));
    EXPECT_TRUE(std::filesystem::exists(proc.dir() / "cert" / "jwtPublic.key"));
    EXPECT_EQ(proc.stop(SIGTERM), 0);
}

TEST_F(RunningProgram, UnmatchedPathsAnswer404JsonUnderApiAndRedirectElsewhere) {
    startServer();
    struct Case { std::string method, target; int status; std::string location, body; };
    // A known path with the wrong method gets the same 404 as an unknown one, not a 405. The bare
    // "/api" has no slash after it and so counts as a path outside the API, which redirects.
    const Case cases[] = {
        {"GET", "/api/nothing/here", 404, "", R"({"error":"404 Not Found"})"},
        {"GET", "/api/resource/dataList", 404, "", R"({"error":"404 Not Found"})"},  // route is POST
        {"DELETE", "/api/app/data", 404, "", R"({"error":"404 Not Found"})"},
        {"GET", "/adminLogin", 302, "/", ""},
        {"GET", "/api", 302, "/", ""},
        {"POST", "/some/page", 302, "/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        auto res = HttpClient(static_cast<unsigned short>(port)).request(c.method, c.target);
        EXPECT_EQ(res.status, c.status);
        // An empty location or body in a case means that it is not compared, not that it has to be
        // empty.
        if (!c.location.empty()) { EXPECT_EQ(res.header("Location"), c.location); }
        if (!c.body.empty()) { EXPECT_EQ(res.body, c.body); }
    }
}

TEST_F(RunningProgram, ServesPictureFoldersWithRangesAndConditionalRequests) {
    startServer();
    // The folders are made after the start, so the server has to find pictures at the time of the
    // request.
    auto folder = proc.dir() / "db" / "resCoverPoster" / "base1";
    std::filesystem::create_directories(folder);
    // The values step by 7 and wrap at 256, so the picture holds zero bytes and line breaks, and
    // neighbours always differ. Byte 10 is 70 and byte 11 is 77, so a range that is off by one
    // shows up.
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // first GET.
    std::ofstream(folder / "cover.jpg", std::ios::binary) << bytes;
    std::filesystem::create_directories(proc.dir() / "db" / "performerFace" / "pb");
    std::ofstream(proc.dir() / "db" / "performerFace" / "pb" / "face.jpg", std::ios::binary) << "face";

    auto whole = get("/api/resCoverPoster/base1/cover.jpg");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);
    EXPECT_EQ(whole.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(whole.header("X-Content-Type-Options"), "nosniff");
    // Fatal, because the conditional request below sends this date back.
    ASSERT_FALSE(whole.header("Last-Modified").empty());

    // Both ends count: 10-19 is ten bytes, the same as substr(10, 10), and the total after the
    // slash is the full 3000.
    auto part = get("/api/resCoverPoster/base1/cover.jpg", {{"Range", "bytes=10-19"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, bytes.substr(10, 10));
    EXPECT_EQ(part.header("Content-Range"), "bytes 10-19/3000");

    // The server's own date means that nothing changed since, so it answers 304 and sends no body.
    auto unchanged = get("/api/resCoverPoster/base1/cover.jpg", {{"If-Modified-Since", whole.header("Last-Modified")}});
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_TRUE(unchanged.body.empty());

    auto face = get("/api/performerFace/pb/face.jpg");
    EXPECT_EQ(face.status, 200);
    EXPECT_EQ(face.body, "face");
    EXPECT_EQ(face.header("X-Content-Type-Options"), "nosniff");

    auto head = HttpClient(static_cast<unsigned short>(port)).request("HEAD", "/api/performerFace/pb/face.jpg");
    EXPECT_EQ(head.status, 200);
}

TEST_F(RunningProgram, PictureFoldersRefuseMissingFilesFoldersAndEscapes) {
    startServer();
    // The picture and the text file really exist, so a 404 for a path that leads to them is a
    // refusal and not just a missing file.
    std::filesystem::create_directories(proc.dir() / "db" / "resCoverPoster" / "base1");
    std::ofstream(proc.dir() / "db" / "resCoverPoster" / "base1" / "a.jpg") << "x";
    std::ofstream(proc.dir() / "db" / "secret.txt") << "secret";
    // The list covers a missing name, folders with and without a closing slash, and steps upward
    // written plainly, percent-encoded, with an encoded slash or with an encoded backslash. One
    // name carries an encoded NUL.
    const char* targets[] = {
        "/api/resCoverPoster/base1/missing.jpg",
        "/api/resCoverPoster/base1",
        "/api/resCoverPoster/base1/",
        "/api/resCoverPoster/",
        "/api/resCoverPoster/../secret.txt",
        "/api/resCoverPoster/%2e%2e/secret.txt",
        "/api/resCoverPoster/base1/..%2f..%2fsecret.txt",
        "/api/resCoverPoster/%2e%2e%2fsecret.txt",
        "/api/resCoverPoster/base1/a.jpg%00.png",
        "/api/performerFace/..%5c..%5cconfig.yaml",
        "/api/performerFace/../../config.yaml",
    };
    for (const char* t : targets) {
        SCOPED_TRACE(t);
        auto res = get(t);
        EXPECT_EQ(res.status, 404);
        // One and the same body for all of them, so the answer does not tell a refused path from a
        // missing file.
        EXPECT_EQ(res.body, R"({"error":"404 Not Found"})");
    }
}

TEST_F(RunningProgram, UnknownRunModeStopsTheStartWithFailure) {
    // Does not use startServer, which would fail the test when the port never opens.
    port = testsupport::FreePort();
    proc.writeConfig(testsupport::MinimalConfigYaml(port, "production"));
    proc.start();
    auto status = proc.waitExit(10000);
    // The status is an optional, so it has to be checked before it is read below.
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(proc.stderrText().find("production"), std::string::npos) << proc.stderrText();
}

TEST_F(RunningProgram, ListenFailureOnAForeignHolderEndsWithStatusOne) {
    // A holder that is not a trovix_server is left alone.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, which lets the system choose a free one at bind; getsockname then fills
    // in the number that the configuration needs.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);

    proc.writeConfig(testsupport::MinimalConfigYaml(port));
    proc.start();
    // The holder stays open until the server has ended; closing it earlier would free the port and
    // let the start succeed. The socket belongs to the test process itself, so ending its owner
    // would end the test.
    auto status = proc.waitExit(15000);
    ::close(holder);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    std::string out = proc.stdoutText();
    EXPECT_NE(out.find("端口 " + std::to_string(port) + " 已被占用，尝试释放..."), std::string::npos) << out;
    EXPECT_NE(out.find("无法释放端口 " + std::to_string(port)), std::string::npos) << out;
    EXPECT_NE(proc.stderrText().find("Failed to start server: "), std::string::npos) << proc.stderrText();
}

TEST_F(RunningProgram, ALeftoverServerOnThePortIsEndedAndReplaced) {
    startServer();
    // A second process with its own ServerProcess but the same port, started while the first still
    // serves.
    ServerProcess second;
    second.writeConfig(testsupport::MinimalConfigYaml(port));
    second.start();
    // Waits for the second server's own output, because the port alone would also answer while the
    // first one holds it.
    ASSERT_TRUE(second.waitForOutput("Server started:", 20000)) << second.stdoutText();
    std::string out = second.stdoutText();
    EXPECT_NE(out.find("已尝试释放端口 " + std::to_string(port)), std::string::npos) << out;
    auto firstStatus = proc.waitExit(5000);
    // Only the fact that the first server ended is checked, not its status.
    EXPECT_TRUE(firstStatus.has_value());
    ASSERT_TRUE(testsupport::WaitForPort(port));
    EXPECT_EQ(second.stop(SIGTERM), 0);
}

}  // namespace
