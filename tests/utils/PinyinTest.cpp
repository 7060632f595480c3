/*
 * Checks the initials made from Chinese text against a table, and the bounds of the random number
 * helper.
 */
#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "utils/Pinyin.h"
#include "utils/Rand.h"

namespace {

struct PinyinCase {
    const char* text;
    const char* initials;
};

void PrintTo(const PinyinCase& c, std::ostream* os) { *os << testsupport::quoted(c.text); }

class PinyinInitialsTest : public ::testing::TestWithParam<PinyinCase> {};

TEST_P(PinyinInitialsTest, GivesFirstReadingInitials) {
    EXPECT_EQ(utils::PinyinInitials(GetParam().text), GetParam().initials) << GetParam().text;
}

// A character with several readings uses its first, so 重庆 gives "zq" and 长城 gives "zc", not the
// "c" each word is spoken with. Latin letters, digits, kana and punctuation add nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, PinyinInitialsTest,
    ::testing::Values(PinyinCase{"", ""}, PinyinCase{"重庆", "zq"}, PinyinCase{"电影", "dy"},
                      PinyinCase{"电影2 Movie", "dy"}, PinyinCase{"All Latin 123", ""},
                      PinyinCase{"カタカナ", ""}, PinyinCase{"长城", "zc"}, PinyinCase{"北京欢迎你", "bjhyn"},
                      PinyinCase{"《三体》第1部", "stdb"}, PinyinCase{"我\xff爱", "wa"},  // bad byte skipped
                      PinyinCase{"𠀀", "h"}));                                           // U+20000

TEST(RandIntn, StaysBelowBoundAndNeverFails) {
    // Bounds of 0 or below have no valid result, so they give 0; a bound of 1 leaves only 0.
    EXPECT_EQ(utils::Rand_Intn(0), 0);
    EXPECT_EQ(utils::Rand_Intn(-5), 0);
    EXPECT_EQ(utils::Rand_Intn(1), 0);
    for (int i = 0; i < 1000; ++i) {
        const auto v = utils::Rand_Intn(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}

}  // namespace
