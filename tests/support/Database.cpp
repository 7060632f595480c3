/*
 * Creates and removes the databases that tests run on. SQLite needs only a temporary folder, while
 * MySQL tests get a schema of their own on a MariaDB server that several test programs may share.
 * MariaDbServer::instance finds or starts that server, adminExec creates and drops schemas over a
 * separate root connection, and TestDatabase removes in its destructor what was made for it.
 * DbTest keeps one database per suite and engine and installs it as core::DB() before each test.
 */
#include "support/Database.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

#include "core/Database.h"
#include "models/Migrations.h"
#include "support/BuildPaths.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The checkout: TROVIX_SOURCE_DIR when set, else the one this build came from.
std::string checkoutDir() {
    if (const char* env = std::getenv("TROVIX_SOURCE_DIR")) return env;
    return sourceDir();
}

fs::path scratchRoot() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";  // no disk syncs: faster tests
    return fs::temp_directory_path();
}

fs::path makeTempDir(const std::string& prefix) {
    std::string templ = (scratchRoot() / prefix).string() + "XXXXXX";
    // mkdtemp replaces the six X in place, so templ holds the real folder name afterwards.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    return templ;
}

std::map<std::string, std::string> readEnvFile(const fs::path& file) {
    std::map<std::string, std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first '=', so a value may contain more of them. Lines without one are
        // skipped, and a missing file gives an empty map.
        const auto eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

std::string script() { return checkoutDir() + "/scripts/mariadb-test-server.sh"; }

// Together with the process id this keeps schema names apart, both within one program and between
// programs on the same server.
std::atomic<int> schemaCounter{0};

// An admin connection to the server for creating and dropping schemas.
std::shared_ptr<db::Database> adminHandle() {
    static std::mutex mu;
    static std::shared_ptr<db::Database> admin;
    std::lock_guard lock(mu);
    // The connection is opened once and kept. When opening throws, admin stays null and the next
    // call tries again.
    if (admin) return admin;
    const auto& server = MariaDbServer::instance();
    db::Options o;
    o.engine = db::Engine::Mysql;
    o.host = "127.0.0.1";
    o.port = server.port;
    o.user = "root";
    o.password = server.password;
    // The server's own "mysql" schema exists before any test schema does, so there is something to
    // connect to.
    o.database = "mysql";
    o.maxOpen = 2;
    o.maxIdle = 1;
    o.logLevel = db::LogLevel::Silent;
    auto opened = db::Database::open(o);
    if (!opened) throw std::runtime_error("MariaDB admin connection: " + opened.error().text());
    admin = *opened;
    return admin;
}

void adminExec(const std::string& sql) {
    auto s = adminHandle()->session();
    auto r = s.exec(db::Bound{sql, {}});
    if (!r) throw std::runtime_error(sql + ": " + r.error().text());
}

std::string sqlLogLevel() {
    const char* env = std::getenv("TROVIX_TEST_SQL_LOG");
    return env ? env : "silent";
}

// The folder of the server shared by the test programs of this user and source tree.
fs::path sharedServerDir() {
    // The canonical path makes different spellings of the same checkout share a server, while the
    // user id keeps the servers of different users apart.
    const auto tree = std::hash<std::string>{}(fs::weakly_canonical(checkoutDir()).string());
    return scratchRoot() / ("trovix-test-mariadb-" + std::to_string(getuid()) + "-" + std::to_string(tree % 1000000));
}

// Registers this process as a client of the shared server (starting it when needed) and gives
// the folder holding its env file.
fs::path joinSharedServer() {
    const fs::path dir = sharedServerDir();
    // The script gets this process's id, by which it knows the server is still in use. Only its
    // standard output is dropped, so its error messages still reach the test log.
    const std::string cmd = "'" + script() + "' shared '" + dir.string() + "' " + std::to_string(getpid()) + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("could not start MariaDB (" + cmd + ")");
    return dir / "server";
}

}  // namespace

MariaDbServer& MariaDbServer::instance() {
    // Set up once, even when several threads ask together; if it throws, the next call starts
    // over.
    static MariaDbServer server = [] {
        const char* given = std::getenv("TROVIX_TEST_MARIADB_DIR");
        // A given folder counts only when its env file exists; otherwise the shared server is
        // joined.
        const fs::path dir = given && fs::exists(fs::path(given) / "env") ? fs::path(given) : joinSharedServer();
        const auto env = readEnvFile(dir / "env");
        MariaDbServer s;
        // at() throws when the key is missing, so an incomplete env file fails here and not later
        // at connecting.
        s.port = std::stoi(env.at("PORT"));
        s.password = env.at("PASSWORD");
        s.socket = env.at("SOCKET");
        return s;
    }();
    return server;
}

TestDatabase::~TestDatabase() {
    // Takes the handle out of core first, but only if it is this one: another database may have
    // been installed since.
    if (handle && core::DB() == handle) core::SetDB(nullptr);
    // Our reference to the database goes before its schema is dropped and its folder deleted.
    handle.reset();
    if (!schema.empty()) {
        try {
            adminExec("DROP DATABASE IF EXISTS `" + schema + "`");
        } catch (const std::exception&) {  // the server may already be gone at exit
        }
    }
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
}

std::unique_ptr<TestDatabase> NewUnopenedDatabase(const std::string& engine) {
    auto t = std::make_unique<TestDatabase>();
    t->engine = engine;
    t->dir = makeTempDir("trovix-dbtest-");
    config::Config& c = t->config;
    c.system.database = engine;
    // Only the outer folder exists at this point; neither the "db" folder nor the file is created
    // here.
    c.sqlite3.path = (t->dir / "db" / "trovix.db").string();
    c.sqlite3.loggerLevel = sqlLogLevel();
    c.mysql.loggerLevel = sqlLogLevel();
    if (engine == "mysql") {
        const auto& server = MariaDbServer::instance();
        // For process 4711 the first schema is trovix_4711_0, the next trovix_4711_1.
        t->schema = "trovix_" + std::to_string(getpid()) + "_" + std::to_string(schemaCounter++);
        c.mysql.host = "127.0.0.1";
        c.mysql.port = server.port;
        c.mysql.db = t->schema;
        c.mysql.user = "root";
        c.mysql.password = server.password;
        c.mysql.config = "charset=utf8mb4&parseTime=True&loc=Local";
        c.mysql.maxIdleConns = 3;
        c.mysql.maxOpenConns = 20;
    }
    return t;
}

std::unique_ptr<TestDatabase> NewTestDatabase(const std::string& engine, bool migrated) {
    auto t = NewUnopenedDatabase(engine);
    // The schema must exist before openDatabase connects to it. If a later step throws, t is
    // destroyed and its destructor drops the schema and removes the folder.
    if (engine == "mysql") adminExec("CREATE DATABASE `" + t->schema + "` CHARACTER SET utf8mb4");
    auto opened = core::openDatabase(t->config);
    if (!opened) throw std::runtime_error("open test database: " + opened.error().text());
    t->handle = *opened;
    if (migrated) {
        auto s = t->handle->session();
        if (auto e = models::DB_Init(s)) throw std::runtime_error("migrate test database: " + e.text());
    }
    return t;
}

namespace {
std::map<std::string, std::unique_ptr<TestDatabase>>& suiteDatabases() {
    static std::map<std::string, std::unique_ptr<TestDatabase>> dbs;
    return dbs;
}
}  // namespace

TestDatabase& DbTest::database() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite name includes the prefix from TROVIX_DB_ENGINES, so a key reads like
    // Engines/TagModelTest/mysql.
    const std::string key = std::string(info->test_suite_name()) + "/" + GetParam();
    auto& slot = suiteDatabases()[key];
    // Created by the first test that asks and reused by the rest of the suite, so rows written by
    // one test are still there for the next. If creation throws, the slot stays empty and the next
    // test tries again.
    if (!slot) slot = NewTestDatabase(GetParam());
    return *slot;
}

void DbTest::SetUp() { core::SetDB(database().handle); }

void DbTest::TearDownTestSuite() {
    core::SetDB(nullptr);
    // Destroys the suite's databases for both engines here, while the server is still up, rather
    // than at program exit.
    suiteDatabases().clear();
}

// Comes from the handle that SetUp installed, so a test that installs another one gets its
// sessions from that.
db::Session DbTest::session() { return core::DBS(); }

}  // namespace testsupport
