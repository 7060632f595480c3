/*
 * Runs the file manager tests against one API server per test suite and gives each test a fresh
 * temporary tree. SetUp builds the tree, makes its root folder the configured root, and last
 * records everything beside that folder; TearDown records it again and compares. In between, call
 * and upload send requests and turn the replies into an Answer through parse, while raw and
 * download hand back the plain HTTP response. The server and its database are static and outlive
 * the single test, whereas the tree, the root list and the baseline are set anew each time.
 */
#include "sfm/SfmFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/Config.h"

// Handed to posix_spawnp so that Python runs with the environment of the test process.
extern char** environ;

namespace sfmtest {

namespace json = boost::json;

std::unique_ptr<testsupport::TestDatabase> SfmTest::db_;
std::unique_ptr<testsupport::ApiServer> SfmTest::server_;

// A file that cannot be opened reads as an empty string, so a caller that cares must check for
// existence separately.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

// Errors of the walk end the loop instead of throwing, so a folder that does not exist gives an
// empty map.
TreeSnapshot snapshot(const fs::path& dir, const std::string& skip) {
    TreeSnapshot out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto rel = fs::relative(it->path(), dir).string();
        // The added "/" makes the skip "root" match "root/docs" but not a sibling such as "root2".
        if (!skip.empty() && (rel == skip || rel.rfind(skip + "/", 0) == 0)) {
            // Without this the walk would still go down into the skipped folder and visit each
            // entry there.
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        // The mode holds the file type as well as the permission bits, so a chmod shows up like a
        // change of type. A regular file of mode 0644 holding "alpha" becomes "33188 alpha".
        std::string desc = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode)) desc += " -> " + fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode)) desc += " " + readFile(it->path());
        out[rel] = desc;
    }
    return out;
}

// Standard output goes to a file named after the process id, which is read and deleted once the
// program has ended. Calls within one process reuse that name, so they must not overlap.
std::string runPython(const std::string& program, const std::vector<std::string>& args) {
    std::string out = (fs::temp_directory_path() / ("sfm-py-" + std::to_string(::getpid()) + ".out")).string();
    std::vector<std::string> argv{"python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers lead into the strings of argv, which must therefore stay unchanged until the
    // spawn; the closing null pointer marks the end of the list.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "python3", &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    int status = 0;
    // Waiting first ensures the output is complete when it is read. If the spawn failed, status
    // stays 0 and only the check of rc reports it.
    if (rc == 0) ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;
    std::string text = readFile(out);
    fs::remove(out);
    return text;
}

std::string urlEncode(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would give a
    // negative index into kHex. Bytes are escaped one at a time, so a space (0x20) becomes "%20",
    // while "/" stays as it is.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void SfmTest::SetUpTestSuite() {
    db_ = testsupport::NewTestDatabase("sqlite3");
    server_ = std::make_unique<testsupport::ApiServer>(*db_);
}

void SfmTest::TearDownTestSuite() {
    // The server was built on the database, so it has to go first.
    server_.reset();
    db_.reset();
}

void SfmTest::SetUp() {
    std::string templ = (fs::temp_directory_path() / "trovix-sfm-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so templ holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    base_ = templ;
    root_ = base_ / "root";
    outside_ = base_ / "outside";
    R = root_.string();
    fs::create_directories(outside_ / "sub");
    writeFile(outside_ / "secret.txt", "secret");
    writeFile(outside_ / "sub" / "inner.txt", "inner");
    fs::create_directories(root_ / "docs");
    writeFile(root_ / "docs" / "a.txt", "alpha");
    fs::create_symlink(outside_, root_ / "link_out");
    fs::create_symlink("../outside", root_ / "rel_out");
    fs::create_symlink(outside_ / "secret.txt", root_ / "file_out");
    setRoots({R});
    // Taken last, so the files just made outside belong to the baseline; the root is left out
    // because tests may change it freely.
    before_ = snapshot(base_, "root");
}

void SfmTest::TearDown() {
    EXPECT_EQ(snapshot(base_, "root"), before_) << "something outside the root changed";
    std::error_code ec;
    // A test may have taken permissions away, which would keep remove_all out of a folder. Each
    // folder gets its owner bits back before the iterator steps into it; links are passed over
    // because the change would hit their target.
    for (auto it = fs::recursive_directory_iterator(base_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(base_, ec);
}

void SfmTest::setRoots(const std::vector<std::string>& roots) {
    core::UpdateConfig([&](config::Config& c) { c.serverFileManagement.rootPath = roots; });
}

Answer SfmTest::parse(const testsupport::HttpResponse& res) {
    Answer a;
    a.http = res.status;
    a.body = testsupport::ApiServer::json(res);
    return a;
}

Answer SfmTest::call(const std::string& route, const json::value& body) {
    return parse(server().call("POST", "/api/sfm/" + route, json::serialize(body)));
}

testsupport::HttpResponse SfmTest::raw(const std::string& method, const std::string& target, const std::string& body,
                                       const http::Headers& headers) {
    testsupport::HttpClient client(server().port());
    return client.request(method, target, body, headers);
}

// The file part is named "blob.bin" in every upload, so a test that expects another name shows
// that it comes from the two path fields.
Answer SfmTest::upload(const std::string& uploadPath, const std::string& filePath, const std::string& content) {
    testsupport::MultipartBody form;
    form.field("upload_path", uploadPath).field("file_path", filePath).file("file", "blob.bin", content);
    return parse(raw("POST", "/api/sfm/uploadFile", form.body(), {{"Content-Type", form.contentType()}}));
}

// Returns the response unparsed because a successful download is the file itself; callers pass
// refusals to parse.
testsupport::HttpResponse SfmTest::download(const std::string& filePath, const http::Headers& headers) {
    return raw("GET", "/api/sfm/downloadFile?filePath=" + urlEncode(filePath), "", headers);
}

}  // namespace sfmtest
