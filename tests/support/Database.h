#pragma once
// Real databases for tests: a fresh SQLite file in a temporary folder, or a fresh schema on a
// real MariaDB server on a loopback port.
//
// The MariaDB server: when TROVIX_TEST_MARIADB_DIR names the folder of a server started with
// `scripts/mariadb-test-server.sh start DIR` (its DIR/env file), that server is used: ctest
// starts one so for its whole run (tests/CMakeLists.txt). Otherwise one server is shared by the
// test programs started meanwhile: the first asking process starts it (about 2 s), each
// registers its pid, and the script's reaper stops it by its process id once no registered
// process has been alive for 5 seconds.
//
// Typical use, every test on both engines with one migrated database per test suite:
//
//   class TagModelTest : public testsupport::DbTest {};
//   TEST_P(TagModelTest, CreatesAndReads) {
//       db::Session s = core::DBS();        // DbTest installs the suite's database as core::DB()
//       ...
//   }
//   TROVIX_DB_ENGINES(TagModelTest);
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/Config.h"
#include "db/Db.h"

namespace testsupport {

// The shared MariaDB server of this test program (started on first use).
struct MariaDbServer {
    int port = 0;
    std::string password;
    std::string socket;
    static MariaDbServer& instance();
};

// One fresh database with the configuration that opens it.
struct TestDatabase {
    std::string engine;                 // "sqlite3" or "mysql"
    std::filesystem::path dir;          // temporary working folder (SQLite file: dir/db/trovix.db)
    std::string schema;                 // MySQL schema name
    config::Config config;              // system.database, sqlite3 or mysql section; SQL log silent
    std::shared_ptr<db::Database> handle;

    TestDatabase() = default;
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase();                    // closes it, drops the schema, removes the folder
};

// A new empty database of `engine` ("sqlite3" or "mysql"), opened through core::openDatabase;
// when `migrated`, the catalogue's migrations have run on it.
std::unique_ptr<TestDatabase> NewTestDatabase(const std::string& engine, bool migrated = true);

// A fresh configuration for `engine` whose database does not exist yet (for tests of opening).
std::unique_ptr<TestDatabase> NewUnopenedDatabase(const std::string& engine);

// A test suite run once per engine, with one migrated database per suite and engine, installed
// as the shared handle (core::DB()) before each test.
class DbTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    static void TearDownTestSuite();

    const std::string& engine() const { return GetParam(); }
    bool isMysql() const { return GetParam() == "mysql"; }
    TestDatabase& database();
    db::Session session();
};

}  // namespace testsupport

#define TROVIX_DB_ENGINES(Suite)                                                   \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values("sqlite3", "mysql"), \
                             [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })
