#pragma once
// Fixture of the media route tests: the real server over SQLite and MariaDB, a resource with
// episodes pointing at clips made by ffmpeg, and a recording opener.
#include <filesystem>
#include <memory>
#include <string>

#include <boost/json.hpp>

#include "support/ApiServer.h"
#include "support/Database.h"

namespace mediatest {

class MediaApiTest : public testsupport::DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    testsupport::ApiServer& server() { return *server_; }
    testsupport::HttpResponse get(const std::string& target, const http::Headers& headers = {});
    // The envelope of a GET/POST answer.
    boost::json::object envelope(const std::string& method, const std::string& target, const std::string& body = "");

    // A new resource (files base "fb-media") with one episode per source, sort 1, 2, …; gives the
    // resource id and fills `episodes` with the episode ids.
    std::string addResource(const std::vector<std::string>& sources, std::vector<std::string>* episodes = nullptr);
    std::string addEpisode(const std::string& resourceId, const std::string& src, std::int64_t sort);

    // Sets the live configuration's play lists.
    void setPlayVideoFormats(std::vector<std::string> list);

    // Writes an executable "ffmpeg/<tool>" script into the server's working folder.
    void localTool(const std::string& tool, const std::string& body);

private:
    std::unique_ptr<testsupport::ApiServer> server_;
};

}  // namespace mediatest
