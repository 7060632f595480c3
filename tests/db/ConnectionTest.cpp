// Opening the database from the configuration: engine choice, folder and file permissions,
// failure texts (the MySQL password masked), pool options and the SQL log levels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "core/Config.h"
#include "core/Database.h"
#include "models/Entities.h"
#include "support/Database.h"

namespace {

namespace fs = std::filesystem;

// The mask drops the file type and keeps the permission bits plus setuid, setgid and sticky, so an
// unexpected special bit fails a comparison with 0755 as well. When stat fails, the check is
// recorded and the zeroed struct yields 0.
unsigned mode(const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(DatabaseOptions, EngineAndLevelsFromConfiguration) {
    config::Config cfg;
    cfg.system.database = "MySQL";  // not exactly "mysql": SQLite
    cfg.sqlite3.path = "./db/trovix.db";
    cfg.sqlite3.loggerLevel = "Info";
    auto o = core::databaseOptions(cfg);
    EXPECT_EQ(o.engine, db::Engine::Sqlite);
    EXPECT_EQ(o.sqlitePath, "./db/trovix.db");
    // None of these three was set above, so they are what an SQLite configuration gets by default.
    EXPECT_EQ(o.maxOpen, 100);
    EXPECT_EQ(o.maxIdle, 10);
    EXPECT_EQ(o.maxLifetime, std::chrono::minutes(10));
    EXPECT_EQ(o.logLevel, db::LogLevel::Info);

    cfg.system.database = "mysql";
    // The two numbers after the parameter text are the idle limit, then the open limit: 3 ends up
    // in maxIdle and 20 in maxOpen. Of the parameter text, the value of charset is picked out.
    cfg.mysql = {"h", 3307, "d", "u", "p", "charset=utf8&parseTime=True", 3, 20, "silent"};
    o = core::databaseOptions(cfg);
    EXPECT_EQ(o.engine, db::Engine::Mysql);
    EXPECT_EQ(o.host, "h");
    EXPECT_EQ(o.port, 3307);
    EXPECT_EQ(o.charset, "utf8");
    EXPECT_EQ(o.maxOpen, 20);
    EXPECT_EQ(o.maxIdle, 3);
    EXPECT_EQ(o.maxLifetime.count(), 0);
    EXPECT_EQ(o.logLevel, db::LogLevel::Silent);

    // Names match in exact case and other text falls back to Info, so "Silent" logs like "info"
    // instead of switching the log off.
    const std::pair<const char*, db::LogLevel> levels[] = {
        {"silent", db::LogLevel::Silent}, {"error", db::LogLevel::Error}, {"warn", db::LogLevel::Warn},
        {"info", db::LogLevel::Info},     {"debug", db::LogLevel::Info},  {"Silent", db::LogLevel::Info}};
    for (const auto& [text, level] : levels) EXPECT_EQ(db::parseLogLevel(text), level) << text;
}

TEST(OpenSqlite, CreatesFoldersWith0755AndTheFileInWalMode) {
    auto t = testsupport::NewUnopenedDatabase("sqlite3");
    const fs::path file = t->dir / "a" / "b" / "trovix.db";
    t->config.sqlite3.path = file.string();
    // With a umask of 0 the folders get exactly the mode that was asked for; under 022 a request
    // for 0777 would also end as 0755. The umask belongs to the whole process, so it is restored
    // before an assertion can leave the test.
    const auto old = ::umask(0);
    auto opened = core::openDatabase(t->config);
    ::umask(old);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(mode(t->dir / "a"), 0755u);
    EXPECT_EQ(mode(t->dir / "a" / "b"), 0755u);
    EXPECT_TRUE(fs::exists(file));
    auto s = (*opened)->session();
    std::string journal;
    // query returns an error object that is true on failure, hence ASSERT_FALSE; the rows arrive
    // through the callback.
    ASSERT_FALSE(s.query({"PRAGMA journal_mode", {}}, {db::CellKind::Text}, [&](auto& c) { journal = c[0].text; }));
    EXPECT_EQ(journal, "wal");
}

TEST(OpenSqlite, ExistingReadOnlyFileGetsOnlyTheOwnerWriteBit) {
    auto t = testsupport::NewUnopenedDatabase("sqlite3");
    const fs::path file = t->config.sqlite3.path;
    fs::create_directories(file.parent_path());
    // SQLite takes a zero-length file as an empty database, so the permissions are the one
    // obstacle to opening it.
    std::ofstream(file).close();
    fs::permissions(file, fs::perms(0400), fs::perm_options::replace);
    auto opened = core::openDatabase(t->config);
    ASSERT_TRUE(opened) << opened.error().text();
    // 0400 plus the owner write bit 0200 gives 0600; group and others still have no access.
    EXPECT_EQ(mode(file), 0600u);
}

TEST(OpenSqlite, FailureTexts) {
    auto t = testsupport::NewUnopenedDatabase("sqlite3");
    fs::create_directories(t->dir / "isadir.db");
    // The parent folder exists here, so the failure comes from opening the path itself and has the
    // general text. The second case fails one step earlier, since no folder can be made below a
    // plain file, and its text names that folder.
    t->config.sqlite3.path = (t->dir / "isadir.db").string();
    auto opened = core::openDatabase(t->config);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "failed to connect database");

    std::ofstream(t->dir / "plainfile").close();
    t->config.sqlite3.path = (t->dir / "plainfile" / "sub" / "trovix.db").string();
    opened = core::openDatabase(t->config);
    ASSERT_FALSE(opened);
    // rfind with position 0 is a prefix test; the system's own reason follows the prefix and is
    // not pinned down.
    EXPECT_EQ(opened.error().text().rfind("Failed to create directory: " + (t->dir / "plainfile" / "sub").string() + ", error: ", 0), 0u)
        << opened.error().text();
}

TEST(OpenMysql, WrongPasswordFailsWithTheConnectionStringMasked) {
    auto t = testsupport::NewUnopenedDatabase("mysql");
    t->config.mysql.password = "Secret-Wrong-Pw";
    auto opened = core::openDatabase(t->config);
    ASSERT_FALSE(opened);
    const std::string text = opened.error().text();
    EXPECT_EQ(text.rfind("mysql 链接失败：", 0), 0u) << text;
    // User, address, schema and charset must stay readable in the message so that a wrong setting
    // can be found; the password alone has to be missing.
    EXPECT_NE(text.find("root:"), std::string::npos) << text;
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(t->config.mysql.port)), std::string::npos) << text;
    EXPECT_NE(text.find(t->schema), std::string::npos) << text;
    EXPECT_NE(text.find("charset=utf8mb4"), std::string::npos) << text;
    EXPECT_EQ(text.find("Secret-Wrong-Pw"), std::string::npos) << text;
    ASSERT_NE(opened.error().cause(), nullptr);
    // The cause has a text of its own, so masking the outer message would not cover it.
    EXPECT_EQ(opened.error().cause()->text().find("Secret-Wrong-Pw"), std::string::npos);
}

TEST(OpenMysql, PasswordsWithQuotesBlanksAndBackslashesConnect) {
    auto t = testsupport::NewTestDatabase("mysql", false);
    // An apostrophe, blanks, double quotes, an equals sign and a backslash: characters that could
    // end or split a value if the connection settings were joined into one string.
    const std::string odd = "it's a \"pw\" = \\x";
    auto s = t->handle->session();
    // The password is passed as a bound value, while the schema name below is pasted between
    // backticks because SQL cannot bind an identifier.
    ASSERT_TRUE(s.exec(db::Cond("CREATE USER 'odd'@'127.0.0.1' IDENTIFIED BY ?", odd)));
    ASSERT_TRUE(s.exec(db::Bound{"GRANT ALL ON `" + t->schema + "`.* TO 'odd'@'127.0.0.1'", {}}));
    config::Config cfg = t->config;
    cfg.mysql.user = "odd";
    cfg.mysql.password = odd;
    auto opened = core::openDatabase(cfg);
    // EXPECT rather than ASSERT, so that a failed connection still reaches DROP USER. The account
    // belongs to the server, not to the schema, and a leftover would make the next CREATE USER
    // fail.
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().cause()->text());
    ASSERT_TRUE(s.exec(db::Bound{"DROP USER 'odd'@'127.0.0.1'", {}}));
}

TEST(OpenMysql, MissingSchemaIsNotCreated) {
    auto t = testsupport::NewUnopenedDatabase("mysql");
    auto opened = core::openDatabase(t->config);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text().rfind("mysql 链接失败：", 0), 0u);
}

TEST(ConnectDatabase, KeepsTheSharedHandle) {
    auto t = testsupport::NewUnopenedDatabase("sqlite3");
    // connectDatabase takes no argument and works from the shared configuration, so this has to
    // come first.
    core::SetConfig(t->config);
    auto handle = core::connectDatabase();
    ASSERT_TRUE(handle);
    EXPECT_EQ(core::DB(), handle);
    auto s = core::DBS();
    EXPECT_TRUE(s.count(db::Query::table("sqlite_master")));
    // Takes the handle out of the shared place again, where it would otherwise outlast this test.
    core::SetDB(nullptr);
}

TEST(ConnectDatabase, StopsTheStartWithTheFaultText) {
    config::Config bad;
    bad.sqlite3.path = "/dev/null/trovix.db";  // below a file: cannot be opened, nothing written
    core::SetConfig(bad);
    // A forked child must not close this process's MariaDB connections at its exit: re-execute.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The start ends the process with code 2, and the text is searched for in the child's stderr.
    // In the threadsafe style the child runs this test from its beginning, so it sets the bad
    // configuration itself.
    EXPECT_EXIT(core::connectDatabase(), ::testing::ExitedWithCode(2), "failed to connect database");
}

TEST(SqlLog, LevelsDecideWhatIsWritten) {
    auto t = testsupport::NewTestDatabase("sqlite3");
    // Opens the database anew for each level, since the level is read from the configuration at
    // opening. Capturing starts after the session exists, which keeps output from the opening out
    // of the result.
    const auto logged = [&](const char* level, const std::function<void(db::Session&)>& work) {
        t->config.sqlite3.loggerLevel = level;
        auto opened = core::openDatabase(t->config);
        EXPECT_TRUE(opened);
        auto s = (*opened)->session();
        ::testing::internal::CaptureStdout();
        work(s);
        return ::testing::internal::GetCapturedStdout();
    };
    auto select = [](db::Session& s) { (void)s.count(db::Query::table("tag")); };
    auto missing = [](db::Session& s) { (void)s.first<models::Tag>(db::tableOf<models::Tag>().where("id = ?", "none")); };
    const std::string info = logged("info", select);
    EXPECT_NE(info.find(R"(SELECT COUNT(*) FROM "tag")"), std::string::npos) << info;
    EXPECT_NE(info.find("[rows:1]"), std::string::npos) << info;
    EXPECT_NE(info.find("ms]"), std::string::npos) << info;
    // A successful statement is written at info but not at warn or error. The lookup of a missing
    // row counts as an error, so it shows at "error", and "silent" drops even that.
    EXPECT_EQ(logged("warn", select), "");
    EXPECT_EQ(logged("error", select), "");
    EXPECT_NE(logged("error", missing).find("record not found"), std::string::npos);
    EXPECT_EQ(logged("silent", missing), "");
}

TEST(Pool, LimitsOpenConnectionsAndKeepsFewIdle) {
    auto t = testsupport::NewTestDatabase("sqlite3");
    db::Options o = core::databaseOptions(t->config);
    o.maxOpen = 2;
    o.maxIdle = 1;
    auto pool = db::Database::open(o);
    ASSERT_TRUE(pool);
    {
        auto a = (*pool)->session(), b = (*pool)->session();
        // Both sessions have run a statement and stay alive, so the two connections allowed by
        // maxOpen are in use.
        ASSERT_TRUE(a.count(db::Query::table("tag")));
        ASSERT_TRUE(b.count(db::Query::table("tag")));
        EXPECT_EQ((*pool)->openConnections(), 2);
        std::atomic<bool> leased{false};
        std::thread waiter([&] {
            auto c = (*pool)->session();
            (void)c.count(db::Query::table("tag"));  // waits until a or b gives its connection back
            leased = true;
        });
        // Gives the waiter time to reach the limit. A thread that starts late cannot fail the next
        // check, since leased is still false then.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(leased.load());
        // The new session is made before the old one is replaced, while both connections are out.
        // That works because a session takes its connection at its first statement, not at
        // creation. The line must precede join, or the waiter would block it forever.
        a = (*pool)->session();  // gives the first connection back
        waiter.join();
        EXPECT_TRUE(leased.load());
    }
    // All sessions of the block have ended. Of the two connections one is kept, as maxIdle is 1,
    // and the other is closed.
    EXPECT_EQ((*pool)->openConnections(), 1);
    EXPECT_EQ((*pool)->idleConnections(), 1);
}

// A MySQL link that broke under a failed statement is dropped, not handed to the next request.
TEST(Pool, DropsAMysqlLinkTheServerClosed) {
    auto t = testsupport::NewTestDatabase("mysql");
    db::Options o = core::databaseOptions(t->config);
    // With a single connection, the later session can get nothing but the old link or its
    // replacement.
    o.maxOpen = 1;
    o.maxIdle = 1;
    auto pool = db::Database::open(o);
    ASSERT_TRUE(pool);
    {
        auto s = (*pool)->session();
        std::int64_t id = 0;
        // Asks the server for its id of this link, so that a session from the other pool can end
        // it with KILL.
        ASSERT_FALSE(s.query(db::Bound{"SELECT CONNECTION_ID()", {}}, {db::CellKind::Int},
                             [&](std::vector<db::Cell>& cells) { id = cells[0].i; }));
        ASSERT_GT(id, 0);
        auto killer = t->handle->session();
        ASSERT_TRUE(killer.exec(db::Bound{"KILL " + std::to_string(id), {}}));
        EXPECT_FALSE(s.count(db::Query::table("tag")));  // the link is gone
    }
    // A healthy link would have been kept, as maxIdle is 1; zero shows that the broken one was
    // dropped when its session ended.
    EXPECT_EQ((*pool)->idleConnections(), 0);
    auto again = (*pool)->session();
    EXPECT_TRUE(again.count(db::Query::table("tag")));
}

}  // namespace
