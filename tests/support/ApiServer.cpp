/*
 * Starts the real router and server inside the test process and sends requests to it. The
 * constructor works in a fixed order: temporary folder, current folder, configuration, database,
 * routes, listener, thread; the destructor takes it down in reverse. Configuration and database
 * handle are process-wide state, so they are set before the server can answer a request.
 */
#include "support/ApiServer.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <boost/json/parse.hpp>

#include "core/Config.h"
#include "core/Database.h"
#include "http/Router.h"
#include "http/Server.h"
#include "routers/Router.h"

namespace testsupport {

namespace fs = std::filesystem;

// Members are destroyed from the last to the first, so the router outlives the server that uses
// it. The thread must be joined before that, as destroying a joinable std::thread ends the
// program.
struct ApiServer::Running {
    http::Router router;
    std::unique_ptr<http::Server> server;
    std::thread thread;
};

ApiServer::ApiServer(const TestDatabase& database, const std::function<void(config::Config&)>& edit) {
    std::string templ = (fs::temp_directory_path() / "trovix-api-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    dir_ = templ;
    previousDir_ = fs::current_path();
    fs::current_path(dir_);

    config::Config cfg = core::getDefaultConfig();
    cfg.system.database = database.config.system.database;
    cfg.sqlite3 = database.config.sqlite3;
    cfg.mysql = database.config.mysql;
    cfg.system.Env = "debug";
    cfg.system.serverHost = "127.0.0.1";
    cfg.system.filePath = (dir_ / "db").string() + "/";
    cfg.system.logFilePath = (dir_ / "err.log").string();
    // Runs last, so a test can override any value set above, and before the configuration is
    // published.
    if (edit) edit(cfg);
    core::SetConfig(cfg);
    core::SetDB(database.handle);

    running_ = std::make_unique<Running>();
    routers::InitRouter(running_->router);
    http::ServerOptions options;
    options.host = "127.0.0.1";
    // Port 0 lets the system pick a free port; port() gives the real one once listen() has run.
    options.port = 0;
    options.logRequests = false;
    running_->server = std::make_unique<http::Server>(options, running_->router);
    running_->server->listen();
    running_->thread = std::thread([s = running_->server.get()] { s->run(); });
}

ApiServer::~ApiServer() {
    running_->server->shutdown();
    running_->thread.join();
    running_.reset();
    std::error_code ec;
    // Leaves the folder before deleting it; the error codes keep the destructor from throwing.
    fs::current_path(previousDir_, ec);
    fs::remove_all(dir_, ec);
}

unsigned short ApiServer::port() const { return running_->server->port(); }

HttpResponse ApiServer::call(const std::string& method, const std::string& target, const std::string& body,
                             const http::Headers& headers) const {
    http::Headers all = headers;
    if (!body.empty() && all.find("Content-Type") == all.end()) all.emplace("Content-Type", "application/json");
    HttpClient client(port());
    // a deadline for the answer, not a wait: media routes probe and encode, slowly on a busy machine
    client.setTimeout(std::chrono::minutes(2));
    return client.request(method, target, body, all);
}

boost::json::value ApiServer::json(const HttpResponse& res) { return boost::json::parse(res.body); }

}  // namespace testsupport
