#pragma once
// The server under test: the real route table (routers::InitRouter) on a real listener on
// 127.0.0.1 (a free port), over a test database, with the picture folders and "config.yaml" in a
// temporary working folder.
//
//   auto database = testsupport::NewTestDatabase("sqlite3");
//   testsupport::ApiServer server(*database);
//   auto res = server.call("POST", "/api/tag/create", R"({"tagClass_id":"…","name":"x"})");
//   auto body = testsupport::ApiServer::json(res);   // the envelope as a JSON object
//
// The constructor publishes the live configuration (defaults, the database's sections, Env
// "debug", system.filePath = <dir>/db/) and installs the database as core::DB(); it also makes
// the working folder the process's current folder (restored by the destructor), so only one
// ApiServer may live at a time in a test program.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <boost/json/value.hpp>

#include "config/Config.h"
#include "support/Database.h"
#include "support/HttpClient.h"

namespace testsupport {

class ApiServer {
public:
    explicit ApiServer(const TestDatabase& database, const std::function<void(config::Config&)>& edit = {});
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    unsigned short port() const;
    // The working folder; pictures live under dir()/"db".
    const std::filesystem::path& dir() const { return dir_; }

    // One request on a fresh connection; a non-empty body is sent as application/json.
    HttpResponse call(const std::string& method, const std::string& target, const std::string& body = "",
                      const http::Headers& headers = {}) const;

    // The parsed answer body (throws when it is not JSON).
    static boost::json::value json(const HttpResponse& res);

private:
    struct Running;
    std::filesystem::path dir_;
    std::filesystem::path previousDir_;
    std::unique_ptr<Running> running_;
};

}  // namespace testsupport
