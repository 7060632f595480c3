// The data layer against the raw SQL of the same statements through the engine's command-line
// client: 100,000 resources inserted with their links in batches (as the import does), then
// pages of 50 read with their relations.
//
//   db_bench sqlite3|mysql WORKDIR [resources]
// MySQL: TROVIX_BENCH_MYSQL_PORT and TROVIX_BENCH_MYSQL_PASSWORD name a server on 127.0.0.1
// (bench/db_bench.sh starts one). Prints one line per measure and the ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "core/Database.h"
#include "db/Database.h"
#include "models/Entities.h"
#include "models/Migrations.h"
#include "models/Relations.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 1000;        // resources per import transaction
constexpr int kPageSize = 50;
// The reads cover 200 × 50 = 10,000 resource rows in all; readPages picks which pages, and main
// divides the total time by this count.
constexpr int kPages = 200;
constexpr int kPerformers = 2000;
constexpr int kTags = 300;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Pads the number with zeros to 19 digits after the kind letter, so each id is 20 characters and
// ids of one kind sort in number order. key('r', 42) gives "r", seventeen zeros, then "42". The
// number must not be negative.
std::string key(char kind, int n) {
    const std::string digits = std::to_string(n);
    return std::string(1, kind) + std::string(19 - digits.size(), '0') + digits;
}

// A SQL literal of a bound value (the generated data holds no backslashes).
std::string literal(const db::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "NULL";
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
    std::string out = "'";
    for (char c : std::get<std::string>(v)) {
        // A quote inside the text is doubled, as SQL requires, so it's becomes 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The statement with its values written in place of ":pN".
std::string inlined(const db::Bound& b) {
    std::string out;
    out.reserve(b.sql.size() + b.params.size() * 12);
    // Walks the statement text alone: written values go to the output and are not scanned again,
    // so a value that contains ":p1" stays as it is.
    for (std::size_t i = 0; i < b.sql.size();) {
        if (b.sql[i] == ':' && i + 1 < b.sql.size() && b.sql[i + 1] == 'p' && i + 2 < b.sql.size() &&
            std::isdigit(static_cast<unsigned char>(b.sql[i + 2]))) {
            // Reads the whole run of digits, so ":p12" picks parameter 12 and not parameter 1
            // followed by a "2". Numbering starts at 0, matching the vector's index.
            std::size_t j = i + 2;
            std::size_t n = 0;
            while (j < b.sql.size() && std::isdigit(static_cast<unsigned char>(b.sql[j]))) n = n * 10 + (b.sql[j++] - '0');
            // A number without a matching parameter makes at() throw, so a malformed statement
            // ends the run before it reaches a script.
            out += literal(b.params.at(n));
            i = j;
        } else {
            out += b.sql[i++];
        }
    }
    return out;
}

// What open() returns: the configuration it built and the shared handle, which main drops early on
// the database that the client will use.
struct Setup {
    config::Config cfg;
    std::shared_ptr<db::Database> handle;
};

// Builds the configuration for either engine, recreates the database when the engine is MySQL,
// then opens it and runs the migrations. Every failure that it checks is thrown as a
// runtime_error, which main catches.
Setup open(const std::string& engine, const fs::path& work, const std::string& name,
           std::function<void(const db::Bound&)> observer = {}) {
    Setup s;
    s.cfg.system.database = engine;
    s.cfg.sqlite3.path = (work / (name + ".db")).string();
    s.cfg.sqlite3.loggerLevel = "silent";
    // The fields are filled by position, so their order must match the struct. An unset port
    // becomes "0", because std::stoi throws on an empty string and SQLite runs set no port.
    s.cfg.mysql = {"127.0.0.1", std::stoi(env("TROVIX_BENCH_MYSQL_PORT").empty() ? "0" : env("TROVIX_BENCH_MYSQL_PORT")),
                   name, "root", env("TROVIX_BENCH_MYSQL_PASSWORD"), "charset=utf8mb4", 3, 20, "silent"};
    if (engine == "mysql") {
        config::Config admin = s.cfg;
        // The administrative connection uses the server's own "mysql" database, since the one
        // named here may not exist yet.
        admin.mysql.db = "mysql";
        auto a = core::openDatabase(admin);
        if (!a) throw std::runtime_error(a.error().text());
        auto as = (*a)->session();
        (void)as.exec(db::Bound{"DROP DATABASE IF EXISTS `" + name + "`", {}});
        (void)as.exec(db::Bound{"CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4", {}});
    }
    auto opts = core::databaseOptions(s.cfg);
    // The observer is in place before the database opens and DB_Init runs, so main needs its own
    // switch to keep the migrations out of the recorded scripts.
    opts.observer = std::move(observer);
    auto h = db::Database::open(opts);
    if (!h) throw std::runtime_error(h.error().text());
    s.handle = *h;
    auto session = s.handle->session();
    if (auto e = models::DB_Init(session)) throw std::runtime_error(e.text());
    return s;
}

// The import-like load: performers and tags first, then batches of resources with 3 tags,
// 2 performers, 1 director and 2 episodes each, one transaction per batch.
void load(db::Database& h, int resources) {
    auto s = h.session();
    std::vector<models::Performer> performers(kPerformers);
    for (int i = 0; i < kPerformers; ++i) {
        performers[i].id = key('p', i);
        performers[i].name = "performer " + std::to_string(i);
        performers[i].performerBases_id = "pb";
    }
    std::vector<models::Tag> tags(kTags);
    for (int i = 0; i < kTags; ++i) {
        tags[i].id = key('t', i);
        tags[i].name = "tag " + std::to_string(i);
        tags[i].sort = i % 17;
    }
    if (auto e = s.createMany(performers)) throw std::runtime_error(e.text());
    if (auto e = s.createMany(tags)) throw std::runtime_error(e.text());
    // One counter feeds the ids of all the link and episode rows. Each resource takes 3 + 2 + 1 +
    // 2 = 8 numbers, so resource i starts at 8 × i.
    int link = 0;
    // The last batch may be short: 2,500 resources give batches of 1,000, 1,000 and 500. With zero
    // resources no batch runs.
    for (int from = 0; from < resources; from += kBatch) {
        std::vector<models::Resources> res;
        std::vector<models::ResourcesTags> rt;
        std::vector<models::ResourcesPerformers> rp;
        std::vector<models::ResourcesDirectors> rd;
        std::vector<models::ResourcesDramaSeries> eps;
        for (int i = from; i < std::min(resources, from + kBatch); ++i) {
            models::Resources r;
            r.id = key('r', i);
            r.filesBases_id = "fb";
            r.title = "Resource title " + std::to_string(i);
            r.keyWords = "rt";
            r.mode = "movies";
            r.stars = i % 6;
            // Each resource is one second newer than the one before, so sorting by addTime has no
            // ties and the pages have a definite order.
            r.addTime = datatype::CustomTime::fromLocalUnix(1700000000 + i);
            res.push_back(r);
            // The three tags are neighbours modulo 300, so one resource never gets the same tag
            // twice. Resource 43 starts at 301 % 300 and gets tags 1, 2 and 3.
            for (int k = 0; k < 3; ++k) rt.push_back({key('a', link++), r.id, key('t', (i * 7 + k) % kTags), 0});
            for (int k = 0; k < 2; ++k) rp.push_back({key('b', link++), r.id, key('p', (i * 13 + k) % kPerformers), 0});
            // The director is drawn from the performers' ids as well; resource 401 gets performer
            // 2005 % 2000 = 5.
            rd.push_back({key('c', link++), r.id, key('p', (i * 5) % kPerformers), 0});
            for (int k = 0; k < 2; ++k) {
                models::ResourcesDramaSeries e;
                e.id = key('e', link++);
                e.resources_id = r.id;
                e.src = "/media/library/folder " + std::to_string(i) + "/episode " + std::to_string(k) + ".mp4";
                e.sort = k;
                eps.push_back(e);
            }
        }
        // Resources go in before the rows that carry their ids. The first error leaves the lambda
        // at once, skips the remaining inserts and comes back as the transaction's result, which
        // is thrown below.
        auto err = s.transaction([&](db::Session& tx) -> utils::Error {
            if (auto e = tx.createMany(res)) return e;
            if (auto e = tx.createMany(rt)) return e;
            if (auto e = tx.createMany(rp)) return e;
            if (auto e = tx.createMany(rd)) return e;
            return tx.createMany(eps);
        });
        if (err) throw std::runtime_error(err.text());
    }
}

// Pages of 50 of the files base, newest first, each with its four relations.
void readPages(db::Database& h, int resources) {
    auto s = h.session();
    // Counts full pages, so a partial last page is not read: 120 resources give 2 pages. The lower
    // bound of 1 keeps the modulo below from dividing by zero.
    const int lastPage = std::max(1, resources / kPageSize);
    for (int p = 0; p < kPages; ++p) {
        // Steps of 37 spread the reads over shallow and deep offsets. With 100,000 resources there
        // are 2,000 pages, and read 55 wraps from 2,035 to page 35; no page repeats within the 200
        // reads.
        const int page = (p * 37) % lastPage;
        auto rows = s.find<models::Resources>(db::tableOf<models::Resources>()
                                                  .where("filesBases_id = ?", "fb")
                                                  .order("addTime DESC")
                                                  .limit(kPageSize)
                                                  .offset(page * kPageSize));
        if (!rows) throw std::runtime_error(rows.error().text());
        if (auto e = models::LoadResourceRelations(s, *rows)) throw std::runtime_error(e.text());
        // The size is tested first, so front() is not reached on an empty page. Fewer than 50
        // resources cannot fill a page and end here with the exception.
        if (rows->size() != static_cast<std::size_t>(kPageSize) || rows->front().tags->size() != 3)
            throw std::runtime_error("unexpected page shape");
    }
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// An exception from the callable passes straight through, so a failed run yields no time.
template <class F>
double timed(F&& f) {
    const auto start = Clock::now();
    f();
    return seconds(Clock::now() - start);
}

// Feeds the script to the client through the shell. The measured time therefore includes starting
// the client and parsing the text, while the rows it prints are discarded.
double runClient(const std::string& engine, const fs::path& work, const std::string& name, const fs::path& script) {
    std::string cmd;
    if (engine == "mysql") {
        // Option files are ignored and TCP is forced, so the machine's own client settings do not
        // change which server is reached.
        cmd = "MYSQL_PWD='" + env("TROVIX_BENCH_MYSQL_PASSWORD") + "' mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P" +
              env("TROVIX_BENCH_MYSQL_PORT") + " -uroot " + name + " < '" + script.string() + "' > /dev/null";
    } else {
        cmd = "sqlite3 '" + (work / (name + ".db")).string() + "' < '" + script.string() + "' > /dev/null";
    }
    return timed([&] {
        // A non-zero status also covers a client that is not installed, which would otherwise
        // count as a very fast run.
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("client failed: " + cmd);
    });
}

}  // namespace

// Exits with 2 on missing arguments, 1 when a step throws and 0 after both result lines are
// printed.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: db_bench sqlite3|mysql WORKDIR [resources]\n";
        return 2;
    }
    const std::string engine = argv[1];
    const fs::path work = argv[2];
    const int resources = argc > 3 ? std::atoi(argv[3]) : 100000;
    fs::create_directories(work);
    try {
        // 1. Our data layer, timed.
        Setup ours = open(engine, work, "bench_ours");
        const double insertOurs = timed([&] { load(*ours.handle, resources); });
        const double readOurs = timed([&] { readPages(*ours.handle, resources); });

        // 2. The same statements recorded (untimed) on a second database …
        std::ofstream insertSql(work / "insert.sql"), readSql(work / "read.sql");
        // The observer writes through this pointer, so the same callback can switch from the
        // insert script to the read script. These variables are declared before the capture
        // database because the callback holds references to them.
        std::ofstream* sink = &insertSql;
        bool recording = false;
        Setup capture = open(engine, work, "bench_capture", [&](const db::Bound& b) {
            if (recording) *sink << inlined(b) << ";\n";
        });
        // Recording starts after open() has returned, so the scripts hold no migration statements;
        // the reference database gets its schema from its own open() call.
        recording = true;
        load(*capture.handle, resources);
        sink = &readSql;
        readPages(*capture.handle, resources);
        recording = false;
        // Closing flushes the buffered text, without which the client could read a truncated
        // script.
        insertSql.close();
        readSql.close();

        // 3. … replayed through the command-line client on a third, freshly migrated database.
        Setup ref = open(engine, work, "bench_ref");
        // Releases our handle before the client process opens the same database.
        ref.handle.reset();
        // The inserts must run first, since the read script queries the rows they create.
        const double insertRef = runClient(engine, work, "bench_ref", work / "insert.sql");
        const double readRef = runClient(engine, work, "bench_ref", work / "read.sql");

        // A ratio above 1 means the data layer is slower: 6 s against 4 s prints 1.50.
        std::printf("%s insert %d resources with links: data layer %.2f s, %s client %.2f s, ratio %.2f\n",
                    engine.c_str(), resources, insertOurs, engine == "mysql" ? "mariadb" : "sqlite3", insertRef,
                    insertOurs / insertRef);
        // Total seconds become milliseconds per page: 0.5 s over 200 pages prints 2.50.
        std::printf("%s read %d pages of %d with relations: data layer %.2f ms/page, client %.2f ms/page, ratio %.2f\n",
                    engine.c_str(), kPages, kPageSize, readOurs * 1000 / kPages, readRef * 1000 / kPages,
                    readOurs / readRef);
    } catch (const std::exception& e) {
        std::cerr << "db_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
