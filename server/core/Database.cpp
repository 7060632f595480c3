/*
 * Turns the configuration into pool options, opens SQLite or MySQL with them and keeps the result
 * as one handle for the process. connectDatabase() runs openDatabase(), which goes to openSqlite()
 * or openMysql() by the engine that databaseOptions() chose, and stores the result with SetDB().
 * DBS() then makes sessions from that handle and throws std::logic_error while it is still null.
 * Opening failures travel as an error text plus a cause, which connectDatabase() joins for
 * Panic().
 */
#include "core/Database.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/Config.h"
#include "core/Log.h"
#include "db/Database.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// Guards every read and write of `handle`; held just long enough to copy or replace the pointer.
std::mutex handleMu;
std::shared_ptr<db::Database> handle;

// The "charset=…" option of the MySQL options text ("charset=utf8mb4&parseTime=True"), if any.
std::string charsetOption(const std::string& options) {
    std::size_t pos = 0;
    while (pos <= options.size()) {
        // find() gives npos for the last option, and min() clips it to the end of the text. In
        // "charset=utf8mb4,utf8&parseTime=True" the first part ends at 20, its value
        // "utf8mb4,utf8" is cut to "utf8mb4", and the second part is never looked at.
        const std::size_t end = std::min(options.find('&', pos), options.size());
        const std::string_view part(options.data() + pos, end - pos);
        if (part.rfind("charset=", 0) == 0) {
            std::string value(part.substr(8));
            value = value.substr(0, value.find(','));  // the first of a list of charsets
            return value;
        }
        pos = end + 1;
    }
    return {};
}

// Creates the folder and its missing parents with mode 0755.
utils::Error createFolder(const fs::path& dir) {
    // Collected before anything is created, because afterwards the new folders could not be told
    // from those that were there already and must keep their mode.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        // A root path is its own parent, so without this stop the walk would never end. A relative
        // path ends at the empty parent instead.
        if (p == p.parent_path()) break;
    }
    fs::create_directories(dir, ec);
    // The mode is set explicitly because the umask narrows what create_directories() gives. After
    // the first failure the remaining folders are skipped and that error is returned.
    for (const auto& p : missing)
        if (!ec) fs::permissions(p, fs::perms(0755), fs::perm_options::replace, ec);
    if (ec) return utils::Error::plain(ec.message());
    return {};
}

utils::Result<std::shared_ptr<db::Database>> openSqlite(const db::Options& o) {
    const fs::path file(o.sqlitePath);
    const fs::path dir = file.parent_path();
    std::error_code ec;
    // A bare file name has an empty parent path and needs no folder.
    if (!dir.empty() && !fs::exists(dir, ec)) {
        if (auto e = createFolder(dir))
            return utils::Error::plain("Failed to create directory: " + dir.string() + ", error: " + e.text());
    }
    // An existing file must be writable by us; only the owner's write bit is added.
    if (fs::status(file, ec).type() != fs::file_type::not_found) {
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
        // A failed mode change is only printed; whether the file can be used is left to the open
        // below.
        if (ec) std::printf("Failed to set file permissions: %s\n", ec.message().c_str());
    }
    auto opened = db::Database::open(o);
    if (!opened) {
        auto err = utils::Error::plain("failed to connect database");
        err.setCause(opened.error());
        return err;
    }
    return opened;
}

utils::Result<std::shared_ptr<db::Database>> openMysql(const config::Config& cfg, const db::Options& o) {
    auto opened = db::Database::open(o);
    if (!opened) {
        // Masks a copy, so the real password stays in `cfg` and does not reach the error text. An
        // empty password stays empty, which shows that none was set.
        config::Mysql masked = cfg.mysql;
        if (!masked.password.empty()) masked.password = "****";
        auto err = utils::Error::plain("mysql 链接失败：" + masked.Dsn());
        err.setCause(opened.error());
        return err;
    }
    return opened;
}

}  // namespace

db::Options databaseOptions(const config::Config& cfg) {
    db::Options o;
    if (cfg.system.database == "mysql") {
        o.engine = db::Engine::Mysql;
        o.host = cfg.mysql.host;
        o.port = static_cast<int>(cfg.mysql.port);
        o.database = cfg.mysql.db;
        o.user = cfg.mysql.user;
        o.password = cfg.mysql.password;
        // Without a charset in the options text, the default of db::Options stays in place.
        if (auto cs = charsetOption(cfg.mysql.config); !cs.empty()) o.charset = cs;
        o.maxOpen = static_cast<int>(cfg.mysql.maxOpenConns);
        o.maxIdle = static_cast<int>(cfg.mysql.maxIdleConns);
        o.maxLifetime = std::chrono::seconds(0);
        o.logLevel = db::parseLogLevel(cfg.mysql.loggerLevel);
    } else {
        o.engine = db::Engine::Sqlite;
        o.sqlitePath = cfg.sqlite3.path;
        o.maxOpen = 100;
        o.maxIdle = 10;
        o.maxLifetime = std::chrono::minutes(10);
        o.logLevel = db::parseLogLevel(cfg.sqlite3.loggerLevel);
    }
    return o;
}

utils::Result<std::shared_ptr<db::Database>> openDatabase(const config::Config& cfg) {
    const db::Options o = databaseOptions(cfg);
    return o.engine == db::Engine::Mysql ? openMysql(cfg, o) : openSqlite(o);
}

std::shared_ptr<db::Database> connectDatabase() {
    auto opened = openDatabase(*GetConfig());
    if (!opened) {
        std::string text = opened.error().text();
        if (const utils::Error* cause = opened.error().cause()) text += "\n" + cause->text();
        // Panic() ends the process, so `*opened` below is reached only with a value.
        Panic(text);
    }
    SetDB(*opened);
    return *opened;
}

// Returns a copy of the shared pointer, so the database stays alive for the caller even if SetDB()
// replaces the handle meanwhile.
std::shared_ptr<db::Database> DB() {
    std::lock_guard lock(handleMu);
    return handle;
}

void SetDB(std::shared_ptr<db::Database> h) {
    std::lock_guard lock(handleMu);
    handle = std::move(h);
}

db::Session DBS() {
    auto h = DB();
    if (!h) throw std::logic_error("the database is not connected");
    return h->session();
}

}  // namespace core
