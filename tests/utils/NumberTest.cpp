/*
 * Runs each text through the integer parser twice, once for a wide signed type and once for a
 * narrow unsigned one, so that one row shows both the syntax rules and the range check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/CaseName.h"
#include "utils/Number.h"

namespace {

struct IntCase {
    std::string text;
    int base;
    // An empty optional means that the text must be refused for that type.
    std::optional<std::int64_t> asInt64;
    std::optional<std::uint8_t> asUint8;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << testsupport::quoted(c.text) << " base " << c.base; }

class ParseIntTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseIntTable, TakesOnlyTheWholeTextInRange) {
    const auto& c = GetParam();
    EXPECT_EQ(utils::ParseInt<std::int64_t>(c.text, c.base), c.asInt64);
    EXPECT_EQ(utils::ParseInt<std::uint8_t>(c.text, c.base), c.asUint8);
}

// "256" fits 64 bits but not 8, and the 64-bit limits are tried at the edge and one above the
// maximum. A plus sign, spaces and trailing letters are refused. "17" in base 8 is 8 + 7 = 15, and
// "102" fails in base 2 because 2 is no digit there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIntTable,
    ::testing::Values(IntCase{"42", 10, 42, 42}, IntCase{"0", 10, 0, 0}, IntCase{"-7", 10, -7, std::nullopt},
                      IntCase{"255", 10, 255, 255}, IntCase{"256", 10, 256, std::nullopt},
                      IntCase{"9223372036854775807", 10, INT64_MAX, std::nullopt},
                      IntCase{"9223372036854775808", 10, std::nullopt, std::nullopt},
                      IntCase{"-9223372036854775808", 10, INT64_MIN, std::nullopt},
                      IntCase{"", 10, std::nullopt, std::nullopt}, IntCase{"+5", 10, std::nullopt, std::nullopt},
                      IntCase{" 5", 10, std::nullopt, std::nullopt}, IntCase{"5 ", 10, std::nullopt, std::nullopt},
                      IntCase{"5x", 10, std::nullopt, std::nullopt}, IntCase{"ff", 16, 255, 255},
                      IntCase{"17", 8, 15, 15}, IntCase{"102", 2, std::nullopt, std::nullopt}));

}  // namespace
