/*
 * Runs an API server over the base fixture's database and fills that database with the rows media
 * requests need. Requests and tool scripts go through server_, which exists only between SetUp and
 * TearDown. Rows are inserted through a database session, not over HTTP, and a failed insert
 * throws.
 */
#include "media/MediaApi.h"

#include <fstream>
#include <stdexcept>

#include "core/Config.h"
#include "core/Database.h"
#include "core/Id.h"
#include "models/Entities.h"

namespace mediatest {

namespace fs = std::filesystem;

namespace {

void must(const utils::Error& e, const char* what) {
    if (e) throw std::runtime_error(std::string(what) + ": " + e.text());
}

}  // namespace

void MediaApiTest::SetUp() {
    // The base goes first because the server is built on its database().
    DbTest::SetUp();
    server_ = std::make_unique<testsupport::ApiServer>(database());
}

void MediaApiTest::TearDown() { server_.reset(); }

testsupport::HttpResponse MediaApiTest::get(const std::string& target, const http::Headers& headers) {
    return server_->call("GET", target, "", headers);
}

boost::json::object MediaApiTest::envelope(const std::string& method, const std::string& target, const std::string& body) {
    auto res = server_->call(method, target, body);
    // Thrown before parsing, so an error answer shows its status and body instead of a JSON
    // failure.
    if (res.status != 200) throw std::runtime_error(target + " answered HTTP " + std::to_string(res.status) + ": " + res.body);
    return testsupport::ApiServer::json(res).as_object();
}

std::string MediaApiTest::addEpisode(const std::string& resourceId, const std::string& src, std::int64_t sort) {
    db::Session s = session();
    models::ResourcesDramaSeries e;
    e.id = core::GenerateUniqueID();
    e.resources_id = resourceId;
    e.src = src;
    e.sort = sort;
    must(s.create(e), "insert episode");
    return e.id;
}

std::string MediaApiTest::addResource(const std::vector<std::string>& sources, std::vector<std::string>* episodes) {
    db::Session s = session();
    models::Resources r;
    r.id = core::GenerateUniqueID();
    r.filesBases_id = "fb-media";
    r.title = "media " + r.id;
    r.mode = "movies";
    r.status = true;
    must(s.create(r), "insert resource");
    // Inserted in reverse so that the episode order must come from `sort`, not from insertion.
    std::vector<std::string> ids(sources.size());
    // With three sources i runs 2, 1, 0: the third goes in first with sort 3, yet its id lands in
    // ids[2]. An empty list inserts no episode.
    for (std::size_t i = sources.size(); i-- > 0;) ids[i] = addEpisode(r.id, sources[i], static_cast<std::int64_t>(i + 1));
    if (episodes) *episodes = ids;
    return r.id;
}

void MediaApiTest::setPlayVideoFormats(std::vector<std::string> list) {
    core::UpdateConfig([&](config::Config& c) { c.play.playVideoFormats = std::move(list); });
}

void MediaApiTest::localTool(const std::string& tool, const std::string& body) {
    fs::path dir = server_->dir() / "ffmpeg";
    fs::create_directories(dir);
    fs::path p = dir / tool;
    fs::remove(p);
    // The temporary stream closes with this statement, so the script is fully written before it
    // becomes executable.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
}

}  // namespace mediatest
