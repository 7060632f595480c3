#pragma once
// Fixtures of the import tests: a tree of real clips, pictures and NFO files made at test time
// with ffmpeg, and a server over a real database (SQLite and MariaDB) to import into.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "support/ApiServer.h"
#include "support/Database.h"

namespace importtest {

namespace fs = std::filesystem;

// Runs a program with an argument list (no shell); throws when it does not end with status 0.
void run(const std::vector<std::string>& argv);
// A clip of `seconds` seconds at width × height (ffmpeg's lavfi colour source).
void makeClip(const fs::path& path, int width, int height, double seconds = 1);
// A one-colour picture; the format follows the extension (.jpg, .png, .bmp).
void makePicture(const fs::path& path, int width, int height);
void writeFile(const fs::path& path, const std::string& content);
std::string readFile(const fs::path& path);
// Sets the modification time, "YYYY-MM-DD hh:mm:ss" (UTC).
void setMtime(const fs::path& path, const std::string& when);
// The pixel size of a picture file (ffprobe).
std::pair<int, int> pictureSize(const fs::path& path);

// A files base with its own performer base on a fresh server; the tree lives in root().
class ImportTest : public testsupport::DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    const fs::path& root() const { return root_; }
    const testsupport::ApiServer& server() const { return *server_; }
    const std::string& filesBasesId() const { return filesBasesId_; }

    // The envelope of a request.
    boost::json::object call(const std::string& method, const std::string& target, const boost::json::value& body = nullptr);
    // The scan's answer; `config` is the settings record.
    boost::json::object scan(const boost::json::object& config);
    boost::json::object import(const fs::path& file, const boost::json::object& config);
    // The resources of the files base, newest first, each with its relations (Info's JSON).
    std::vector<boost::json::object> resources();
    // The resource (Info's JSON) whose episodes hold `file`; throws when there is none.
    boost::json::object resourceOf(const fs::path& file);
    // The stored picture of a cover name.
    std::string coverFile(const std::string& coverPoster) const;

private:
    std::unique_ptr<testsupport::ApiServer> server_;
    fs::path root_;
    std::string filesBasesId_;
};

std::string text(const boost::json::value& v);

}  // namespace importtest
