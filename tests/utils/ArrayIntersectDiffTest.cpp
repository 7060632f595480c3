/*
 * Compares a stored list with a wanted one and checks the three resulting lists, including their
 * order and how repeats are treated. Each table row runs as a test of its own.
 */
#include <gtest/gtest.h>

#include "utils/ArrayIntersectDiff.h"

namespace {

using List = std::vector<std::string>;

struct DiffCase {
    const char* name;
    List existing, incoming;
    List kept, toAdd, toDelete;
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class ArrayIntersectDiffTable : public ::testing::TestWithParam<DiffCase> {};

TEST_P(ArrayIntersectDiffTable, SplitsKeptAddedDeleted) {
    const auto& c = GetParam();
    auto d = utils::ArrayIntersectDiff(c.existing, c.incoming);
    EXPECT_EQ(d.kept, c.kept);
    EXPECT_EQ(d.toAdd, c.toAdd);
    EXPECT_EQ(d.toDelete, c.toDelete);
}

// Kept items follow the wanted list's order, as in C, A, B. One stored A matches only one wanted
// A, so the second is added, while an unwanted A stored twice is listed for deletion once.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayIntersectDiffTable,
    ::testing::Values(
        DiffCase{"overlap", {"A", "B"}, {"B", "C"}, {"B"}, {"C"}, {"A"}},
        DiffCase{"wantedEmpty", {"A", "B"}, {}, {}, {}, {"A", "B"}},
        DiffCase{"storedEmpty", {}, {"A", "B"}, {}, {"A", "B"}, {}},
        DiffCase{"sameOtherOrder", {"A", "B", "C"}, {"C", "A", "B"}, {"C", "A", "B"}, {}, {}},
        DiffCase{"repeatInWantedIsAdded", {"A"}, {"A", "A", "B"}, {"A"}, {"A", "B"}, {}},
        DiffCase{"repeatInStoredDeletedOnce", {"A", "B", "A"}, {"B"}, {"B"}, {}, {"A"}},
        DiffCase{"bothEmpty", {}, {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
