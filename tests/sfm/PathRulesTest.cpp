// Lexical rules of the file manager: roots, client/real mapping, validation, permission texts,
// the download header, and relative roots in the configuration.
#include <unistd.h>

#include <gtest/gtest.h>

#include "api/serverFileManagement/ContentDisposition.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/Permissions.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "config/Config.h"

namespace sfm = serverFileManagement;
using namespace std::string_literals;

namespace {

// Gives each root the same text in its first two members, so paths are expected to map to
// themselves. The list is filled before preprocessRoots is called.
sfm::ServerFileManagement withRoots(std::vector<std::string> roots) {
    sfm::ServerFileManagement m;
    for (auto& r : roots) m.RootPath.push_back({r, r, ""});
    m.preprocessRoots();
    return m;
}

// Folds value and error into one string, so a table needs a single column for both. An empty path
// that is accepted shows as "ok:" with nothing after it.
std::string validated(const sfm::ServerFileManagement& m, const std::string& path) {
    auto r = m.GetValidatePath(path);
    return r ? "ok:" + r->real : "err:" + r.error().text();
}

}  // namespace

TEST(SfmPathRules, CleanAndJoinAreTextOnly) {
    struct Case { std::string a, b, joined; };
    // Joining does not confine: "/srv/media" with "../../etc" gives "/etc". Keeping a path below a
    // root is the task of GetValidatePath, which has to see the joined result.
    const std::vector<Case> cases{
        {"/srv/media", "x.txt", "/srv/media/x.txt"},
        {"/srv/media", "/etc/passwd", "/srv/media/etc/passwd"},  // an absolute right side stays below
        {"/srv/media", "../../etc", "/etc"},
        {"/srv/media", "a//b/./c/", "/srv/media/a/b/c"},
        {"/", "..", "/"},
        {"/up", "", "/up"},
    };
    for (const auto& c : cases) EXPECT_EQ(sfm::joinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
    // Two steps up reach "/", and the third stays there. Only text is processed, so a symbolic
    // link before a ".." is not resolved.
    EXPECT_EQ(sfm::cleanPath("/a/b/../../.."), "/");
    EXPECT_EQ(sfm::baseName("/a/b"), "b");
    EXPECT_EQ(sfm::parentPath("/a"), "/");
}

TEST(SfmPathRules, ValidationTable) {
    auto m = withRoots({"/srv/media", "/data/"});
    struct Case { std::string path, expected; };
    const std::string invalid = std::string("err:") + sfm::Err_ServerFileManagement_InvalidPath;
    // Paths are cleaned before they are compared: "films/../x" ends inside the root and passes,
    // while "/srv/media/.." becomes "/srv" and fails. In the NUL case the s suffix keeps the bytes
    // after the NUL; without it the text would end as "/srv/media/a", which lies inside a root.
    const std::vector<Case> cases{
        {"", "ok:"},
        {"/srv/media", "ok:/srv/media"},
        {"/srv/media/", "ok:/srv/media"},
        {"/srv/media/films/../x", "ok:/srv/media/x"},
        {"/srv/media/..", invalid},
        {"/srv/media2/x", invalid},                    // a prefix that is not a folder boundary
        {"/SRV/media/x", invalid},                     // case is kept
        {"/etc/passwd", invalid},
        {"/srv/media/../../etc/passwd", invalid},
        {"films", std::string("err:") + sfm::Err_ServerFileManagement_NotAbsolutePath},
        {"/srv/media/a\0/../../x"s, invalid},  // NUL is refused
        {"/data", "ok:/data"},
        {"/data/x/y", "ok:/data/x/y"},
    };
    for (const auto& c : cases) EXPECT_EQ(validated(m, c.path), c.expected) << c.path;
    // With no roots, validation reports its own error and does not fall back to "/" by itself.
    EXPECT_EQ(validated(withRoots({}), "/x"), std::string("err:") + sfm::Err_ServerFileManagement_NoRootPaths);
}

TEST(SfmPathRules, ClientAndRealPathsMapBothWays) {
    // With "/" also a root, "/etc" has a mapping too. Trailing slashes are dropped, except that
    // "/" stays as it is instead of becoming empty.
    auto m = withRoots({"/srv/media", "/"});
    EXPECT_EQ(m.convertVirtualPathToCleanRoot("/srv/media/films"), "/srv/media/films");
    EXPECT_EQ(m.convertCleanRootToVirtualPath("/srv/media/"), "/srv/media");
    EXPECT_EQ(m.convertCleanRootToVirtualPath("/srv/media/films/"), "/srv/media/films");
    EXPECT_EQ(m.convertCleanRootToVirtualPath("/"), "/");
    EXPECT_EQ(m.convertCleanRootToVirtualPath("/etc"), "/etc");
    // The default roots on this system: "/" alone.
    auto defaults = sfm::DefaultPathEntrySlc();
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].RealPath, "/");
}

TEST(SfmPathRules, RootItselfIsRecognisedInEveryForm) {
    // The second root lies below the first, so finding the first root that contains a path is not
    // enough: "/srv/media/films" is an ordinary folder to one root and a root in its own right.
    auto m = withRoots({"/srv/media", "/srv/media/films"});
    for (std::string p : {"/srv/media", "/srv/media/", "/srv/media/films", "/srv/media/films/x/.."}) {
        // isRootItself takes the validated path, not the client's text, so "films/x/.." has
        // already become "films" when it is compared.
        auto v = m.GetValidatePath(p);
        ASSERT_TRUE(v) << p;
        EXPECT_TRUE(m.isRootItself(*v)) << p;
    }
    auto slash = withRoots({"/"});
    auto v = slash.GetValidatePath("/tmp/..");
    ASSERT_TRUE(v);
    EXPECT_TRUE(slash.isRootItself(*v));
    EXPECT_FALSE(slash.isRootItself(*slash.GetValidatePath("/tmp")));
}

TEST(SfmPathRules, PermissionTexts) {
    struct Case { std::string text; int mode; std::string error; };
    const std::string prefix = std::string(sfm::Err_InvalidPermissionsFormat) + ": ";
    // The digits are read as octal without any prefix: "0x1ff" equals 0777 in value but is still
    // refused. "4777" parses and is then masked with 0777, which drops the set-user-ID bit.
    // Fourteen sevens need 42 bits and are out of range.
    const std::vector<Case> cases{
        {"755", 0755, ""},
        {"0755", 0755, ""},
        {"0644", 0644, ""},
        {"4777", 0777, ""},  // only the nine permission bits are applied
        {"9", 0, prefix + "strconv.ParseUint: parsing \"9\": invalid syntax"},
        {"0x1ff", 0, prefix + "strconv.ParseUint: parsing \"0x1ff\": invalid syntax"},
        {"-755", 0, prefix + "strconv.ParseUint: parsing \"-755\": invalid syntax"},
        {"", 0, prefix + "strconv.ParseUint: parsing \"\": invalid syntax"},
        {"77777777777777", 0, prefix + "strconv.ParseUint: parsing \"77777777777777\": value out of range"},
    };
    for (const auto& c : cases) {
        auto r = sfm::parsePermissions(c.text);
        // An empty error text marks a case that must succeed; mode is compared only then.
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(static_cast<int>(*r), c.mode) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().text(), c.error);
        }
    }
}

TEST(SfmPathRules, ContentDispositionEscapesTheName) {
    struct Case { std::string name, header; };
    // The quoted name escapes double quotes with a backslash and drops CR and LF, since a raw line
    // break would end the header line. The filename* form loses nothing: the same bytes appear
    // there as %0D%0A, and non-ASCII letters as their percent-encoded UTF-8 bytes.
    const std::vector<Case> cases{
        {"a.txt", "attachment; filename=\"a.txt\"; filename*=UTF-8''a.txt"},
        {"say \"hi\".txt", "attachment; filename=\"say \\\"hi\\\".txt\"; filename*=UTF-8''say%20%22hi%22.txt"},
        {"a\r\nSet-Cookie: x=1", "attachment; filename=\"aSet-Cookie: x=1\"; filename*=UTF-8''a%0D%0ASet-Cookie%3A%20x%3D1"},
        {"电影.mp4", "attachment; filename=\"电影.mp4\"; filename*=UTF-8''%E7%94%B5%E5%BD%B1.mp4"},
    };
    for (const auto& c : cases) EXPECT_EQ(sfm::attachmentDisposition(c.name), c.header);
}

TEST(SfmPathRules, RelativeRootsBecomeAbsoluteWhenTheConfigurationIsRead) {
    char buf[4096];
    const std::string cwd = ::getcwd(buf, sizeof buf);
    config::ServerFileManagement s;
    // Relative entries are resolved against the working directory and cleaned, so "./a/../b/"
    // becomes "<cwd>/b". The empty entry must stay empty; resolving it would turn the whole
    // working directory into a root.
    s.rootPath = {"media", "./a/../b/", "/srv/x", ""};
    s.makeRootsAbsolute();
    EXPECT_EQ(s.rootPath, (std::vector<std::string>{cwd + "/media", cwd + "/b", "/srv/x", ""}));
}
