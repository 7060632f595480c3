/*
 * Checks how planChildRows compares stored child rows with a list of wanted keys and splits the
 * outcome into rows to keep, row ids to delete and keys to add. The table of cases at the end
 * feeds a single parameterised test. It runs on plain structs in memory, so no database is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processors/ChildRows.h"

namespace {

struct Link {
    std::string id;
    std::string target;
};

using List = std::vector<std::string>;

struct PlanCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<Link> stored;
    List wanted;
    List kept;     // ids of the rows kept
    List deleted;  // ids of the rows deleted
    List added;    // keys added
    processors::RepeatedKeys repeats = processors::RepeatedKeys::Fold;
};

// googletest finds this by argument lookup and prints the case name on failure instead of raw
// bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class ChildRowsTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ChildRowsTable, KeepsOneRowPerWantedKeyAndTouchesNothingElse) {
    // The plan hands back row pointers, so this copy must live as long as the plan.
    auto c = GetParam();
    const auto plan = processors::planChildRows(c.stored, &Link::target, c.wanted, c.repeats);
    List kept;
    for (const Link* row : plan.kept) kept.push_back(row->id);
    // Order counts: "unchanged" wants B, A yet expects r1, r2, the stored order.
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(plan.deleteRowIds, c.deleted);
    EXPECT_EQ(plan.addKeys, c.added);
}

// With AddEach a stored row covers one wanted copy: r1 takes the first A of A, A, B, B, leaving A,
// B, B to add.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildRowsTable,
    ::testing::Values(
        PlanCase{"overlap", {{"r1", "A"}, {"r2", "B"}}, {"B", "C"}, {"r2"}, {"r1"}, {"C"}},
        PlanCase{"nothingWanted", {{"r1", "A"}, {"r2", "B"}}, {}, {}, {"r1", "r2"}, {}},
        PlanCase{"nothingStored", {}, {"A", "B"}, {}, {}, {"A", "B"}},
        PlanCase{"repeatedWantedKeyAddedOnce", {}, {"A", "A", "B"}, {}, {}, {"A", "B"}},
        PlanCase{"repeatedStoredKeyKeepsTheFirstRow", {{"r1", "A"}, {"r2", "A"}}, {"A"}, {"r1"}, {"r2"}, {}},
        PlanCase{"repeatedWantedKeyAddedEachTime", {{"r1", "A"}}, {"A", "A", "B", "B"}, {"r1"}, {}, {"A", "B", "B"},
                 processors::RepeatedKeys::AddEach},
        PlanCase{"unchanged", {{"r1", "A"}, {"r2", "B"}}, {"B", "A"}, {"r1", "r2"}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
