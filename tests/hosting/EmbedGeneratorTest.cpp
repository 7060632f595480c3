// The generator turns a built folder into a C++ source; compiling that source with a small
// program that writes every table entry back to disk must reproduce the folder byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "hosting/Fixture.h"
#include "support/BuildPaths.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that the comparison covers the exact bytes; an empty file gives an empty
// string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command) { return std::system(command.c_str()); }

// Works in stages that depend on each other: generate the table, compile it with the dumper, run
// the result, then compare. Each command is an ASSERT, so a failed stage ends the test before the
// next one uses its output.
TEST(EmbedGenerator, GeneratedTableReproducesTheFolder) {
    hostingtest::FixtureFolder input;
    hostingtest::FixtureFolder work;  // a scratch folder that is removed afterwards
    const fs::path source = testsupport::sourceDir();
    const fs::path generated = work.path() / "htmlFS.cpp";
    const fs::path dumper = work.path() / "dump.cpp";
    const fs::path program = work.path() / "dump";
    const fs::path output = work.path() / "out";

    // The last argument is the prefix put before each path, which is why the files are looked up
    // under output / "html" below.
    ASSERT_EQ(run("python3 '" + (source / "scripts/embed-web.py").string() + "' '" + input.path().string() + "' '" +
                  generated.string() + "' html"),
              0);
    // The dumper only calls htmlFS(); its definition comes from the generated source linked in
    // with it.
    std::ofstream(dumper) << R"(#include <filesystem>
#include <fstream>
#include "routers/EmbeddedFolder.h"
int main(int, char** argv) {
    for (const auto& f : routers::htmlFS().files()) {
        std::filesystem::path target = std::filesystem::path(argv[1]) / f.path;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary).write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
    }
})";
    ASSERT_EQ(run("g++ -std=c++20 -I'" + (source / "server").string() + "' '" + generated.string() + "' '" +
                  dumper.string() + "' -o '" + program.string() + "'"),
              0);
    ASSERT_EQ(run("'" + program.string() + "' '" + output.string() + "'"), 0);

    // Comparing the known files one by one would not notice extra ones, so the total is checked as
    // well.
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(output)) {
        if (entry.is_regular_file()) ++count;
    }
    EXPECT_EQ(count, hostingtest::fixtureFiles().size());
    for (const auto& f : hostingtest::fixtureFiles()) {
        EXPECT_EQ(readAll(output / "html" / f.path), f.content) << f.path;
    }
}

TEST(EmbedGenerator, EmptyFolderIsRefusedAndWritesNothing) {
    hostingtest::FixtureFolder work;
    const fs::path empty = work.path() / "empty";
    const fs::path generated = work.path() / "htmlFS.cpp";
    fs::create_directory(empty);
    const fs::path script = fs::path(testsupport::sourceDir()) / "scripts/embed-web.py";
    // The error output is discarded because a refusal is expected; the exit status alone tells
    // that the script failed.
    EXPECT_NE(run("python3 '" + script.string() + "' '" + empty.string() + "' '" + generated.string() + "' 2>/dev/null"), 0);
    // No output may remain, since a leftover source could be compiled into a program with an empty
    // table.
    EXPECT_FALSE(fs::exists(generated));
}

}  // namespace
