/*
 * Builds real media files with ffmpeg, measures them with ffprobe, and drives a test server over
 * HTTP for the import tests. The tools run as child processes through one helper that throws on
 * failure, so a broken setup stops a test instead of skewing its result. For each test the fixture
 * starts a server on the test database, makes an empty directory tree and creates a performer
 * base, then the files base that refers to it. Requests go through call(), which returns the JSON
 * envelope; resources() and coverFile() read back what an import has stored.
 */
#include "import/ImportFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "processors/import/ImportProbe.h"
#include "support/BuildPaths.h"
#include "utils/json/Serialize.h"

// POSIX leaves it to the program to declare this variable. It is handed to the child so that the
// tools run with the test's own environment.
extern char** environ;

namespace importtest {

namespace json = boost::json;

std::string text(const json::value& v) { return std::string(v.as_string()); }

namespace {

// Runs argv with standard output into `out` (when given) and errors to /dev/null.
void spawnAndWait(const std::vector<std::string>& argv, const fs::path* out) {
    // The pointers refer to the strings in argv, which outlive the child's start. The list must
    // end with a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty because ffmpeg reads keyboard commands from it and could otherwise
    // take input meant for the test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out ? out->c_str() : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The program is looked up on PATH. Failure comes back as the return value, not through errno.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    // A signal can interrupt the wait, which then returns -1, so it is started again until the
    // child has been collected.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by a signal counts as failed too, since it has no exit status to look at.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
}

// The process id keeps parallel test processes apart, and the counter separates the tests inside
// one process.
fs::path tempRoot() {
    static std::atomic<int> n{0};
    fs::path p = fs::temp_directory_path() /
                 ("trovix-import-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::create_directories(p);
    return p;
}

}  // namespace

void run(const std::vector<std::string>& argv) { spawnAndWait(argv, nullptr); }

// At ten frames a second the default length of one second gives ten frames. An existing file is
// overwritten without a question, as there is no input to answer it.
void makeClip(const fs::path& path, int width, int height, double seconds) {
    fs::create_directories(path.parent_path());
    run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=10:duration=" +
             std::to_string(seconds),
         "-c:v", "mpeg4", "-pix_fmt", "yuv420p", path.string()});
}

// The colour source has no end of its own, so the limit of one frame is what makes ffmpeg stop.
void makePicture(const fs::path& path, int width, int height) {
    fs::create_directories(path.parent_path());
    run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "color=c=orange:size=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v", "1",
         path.string()});
}

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened gives an empty string and no error, so comparing two results proves
// something only when one is known to have content.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void setMtime(const fs::path& path, const std::string& when) {
    std::tm tm{};
    // The text is taken as UTC through timegm, so the result does not depend on the machine's time
    // zone.
    std::istringstream(when) >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = timegm(&tm);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // For a symbolic link the time of the link itself is set, not that of its target. The access
    // time changes along with the modification time.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat " + path.string());
    }
}

std::pair<int, int> pictureSize(const fs::path& path) {
    fs::path out = path.parent_path() / (path.filename().string() + ".size");
    // The options reduce the output to a single line such as 640x360. It goes to a file beside the
    // picture, which is removed before the numbers are parsed.
    spawnAndWait({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                  "-of", "csv=p=0:s=x", path.string()},
                 &out);
    std::string s = readFile(out);
    fs::remove(out);
    auto x = s.find('x');
    return {std::stoi(s.substr(0, x)), std::stoi(s.substr(x + 1))};
}

void ImportTest::SetUp() {
    // The database has to be ready first, since the server is built on it.
    DbTest::SetUp();
    server_ = std::make_unique<testsupport::ApiServer>(database());
    processors::SetImportProbeProgram(testsupport::probeProgram());  // the test program has no helper beside it
    root_ = tempRoot();
    static std::atomic<int> n{0};
    // The suffix keeps base names distinct between tests and between processes.
    const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(++n);
    auto base = call("POST", "/api/performerBases/create", {{"name", "cast-" + suffix}});
    auto files = call("POST", "/api/filesBases/create",
                      {{"name", "films-" + suffix},
                       {"mainPerformerBasesId", base.at("data").at("id")},
                       {"relatedPerformerBasesIds", json::array{}}});
    filesBasesId_ = text(files.at("data").at("id"));
}

void ImportTest::TearDown() {
    // The server goes first so that it no longer uses the tree while it is deleted. The error code
    // overload keeps a failed removal from throwing.
    server_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// Each call opens its own client, so threads can call at the same time without sharing a
// connection. A null body is sent as an empty payload. A refusal by the application arrives with
// HTTP 200 and stays in the returned envelope for the test to check.
json::object ImportTest::call(const std::string& method, const std::string& target, const json::value& body) {
    // A poster frame or a probe starts ffmpeg, which takes seconds on a busy machine.
    testsupport::HttpClient client(server_->port());
    client.setTimeout(std::chrono::minutes(2));
    const std::string payload = body.is_null() ? std::string() : utils::json::serialize(body);
    auto res = client.request(method, target, payload, {{"Content-Type", "application/json"}});
    if (res.status != 200) throw std::runtime_error(target + ": HTTP " + std::to_string(res.status));
    return testsupport::ApiServer::json(res).as_object();
}

json::object ImportTest::scan(const json::object& config) {
    return call("POST", "/api/importData/scanDiskImportPaths", {{"filesBases_id", filesBasesId_}, {"config", config}});
}

json::object ImportTest::import(const fs::path& file, const json::object& config) {
    return call("POST", "/api/importData/scanDiskImportData",
                {{"filesBases_id", filesBasesId_}, {"config", config}, {"filePath", file.string()}});
}

std::vector<json::object> ImportTest::resources() {
    // One page of up to 1000 rows is fetched, then one more request per row, because the relations
    // come from the info answer.
    auto page = call("POST", "/api/resource/dataList",
                     {{"page", 1}, {"limit", 1000}, {"filesBasesId", filesBasesId_}, {"searchData", json::object{}}});
    std::vector<json::object> out;
    for (const auto& row : page.at("data").at("dataList").as_array()) {
        auto info = call("GET", "/api/resource/info/" + text(row.at("id")));
        out.push_back(info.at("data").as_object());
    }
    return out;
}

json::object ImportTest::resourceOf(const fs::path& file) {
    for (auto& r : resources()) {
        for (const auto& e : r.at("dramaSeries").as_array()) {
            // Paths are compared as text, so the file must be spelled exactly as it was passed to
            // import().
            if (text(e.at("src")) == file.string()) return r;
        }
    }
    throw std::runtime_error("no resource holds " + file.string());
}

std::string ImportTest::coverFile(const std::string& coverPoster) const {
    return readFile(server_->dir() / "db" / "resCoverPoster" / filesBasesId_ / coverPoster);
}

}  // namespace importtest
