/*
 * Pins down how URL text becomes typed values and how base64 text holding a query-escaped string
 * is decoded. The getUrlParameter tests pass text and an output variable, then check the returned
 * error and the variable separately, because the two can disagree: text that does not parse still
 * counts as success and gives zero or false, while empty text is an error. The UrlDecode cases run
 * through a parameterized suite in which a row's error text decides whether a value or a failure
 * is asserted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "controllers/Common.h"
#include "support/CaseName.h"

namespace {

using controllers::getUrlParameter;

TEST(PathParameter, BooleanTable) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},  {"t", true},   {"T", true},     {"TRUE", true},  {"true", true},  {"True", true},
        {"0", false}, {"f", false},  {"FALSE", false}, {"yes", false}, {"tRUE", false}, {"2", false},
    };
    for (const auto& [text, expected] : cases) {
        // Starts from the opposite of the expected value, so a call that never writes its output
        // fails the check.
        bool v = !expected;
        EXPECT_FALSE(getUrlParameter(text, v)) << text;
        EXPECT_EQ(v, expected) << text;
    }
}

// Text out of range gives 0 and is not clamped: 9223372036854775807 is kept, but one more gives 0.
// A leading space, a digit separator or a hex prefix gives 0 as well.
TEST(PathParameter, IntegerTable) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"42", 42}, {"+7", 7}, {"-13", -13}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0}, {"abc", 0}, {"1.5", 0}, {" 1", 0}, {"1_000", 0}, {"+", 0}, {"0x10", 0},
    };
    for (const auto& [text, expected] : cases) {
        std::int64_t v = 99;
        EXPECT_FALSE(getUrlParameter(text, v)) << text;
        EXPECT_EQ(v, expected) << text;
    }
    // A minus sign makes unsigned text unparsable: "-1" gives 0 and does not wrap round to
    // UINT64_MAX.
    std::uint64_t u = 5;
    EXPECT_FALSE(getUrlParameter("-1", u));
    EXPECT_EQ(u, 0u);
    EXPECT_FALSE(getUrlParameter("18446744073709551615", u));
    EXPECT_EQ(u, UINT64_MAX);
}

// Hex floats need a binary exponent: "0x1p-2" is 1 * 2^-2 = 0.25 and "-0x1.8p1" is -(1.5 * 2) =
// -3, while "0x10" has none and gives 0. "1e400" is too large for a double and gives 0, not
// infinity.
TEST(PathParameter, FloatTable) {
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5},   {"-2", -2},      {"+.5", 0.5},   {"1e3", 1000},  {"6.02E-1", 0.602}, {"0x1p-2", 0.25},
        {"-0x1.8p1", -3}, {"1e400", 0}, {"abc", 0},     {"1.5s", 0},    {"0x10", 0},        {"nan(1)", 0},
    };
    for (const auto& [text, expected] : cases) {
        double v = 99;
        EXPECT_FALSE(getUrlParameter(text, v)) << text;
        EXPECT_DOUBLE_EQ(v, expected) << text;
    }
    // Infinities and NaN stay out of the table because NaN compares unequal even to itself.
    double v = 0;
    EXPECT_FALSE(getUrlParameter("-Inf", v));
    EXPECT_TRUE(std::isinf(v) && v < 0);
    EXPECT_FALSE(getUrlParameter("infinity", v));
    EXPECT_TRUE(std::isinf(v) && v > 0);
    EXPECT_FALSE(getUrlParameter("NaN", v));
    EXPECT_TRUE(std::isnan(v));
}

TEST(PathParameter, EmptyTextFailsAndKeepsTheValue) {
    bool b = true;
    std::int64_t i = 3;
    double d = 2.5;
    std::string s = "keep";
    EXPECT_EQ(getUrlParameter("", b).text(), "parameter is empty");
    EXPECT_EQ(getUrlParameter("", i).text(), "parameter is empty");
    EXPECT_EQ(getUrlParameter("", d).text(), "parameter is empty");
    EXPECT_EQ(getUrlParameter("", s).text(), "parameter is empty");
    EXPECT_TRUE(b);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(s, "keep");
    // String text is taken as it stands: the plus sign is not turned into a space.
    EXPECT_FALSE(getUrlParameter("x+y", s));
    EXPECT_EQ(s, "x+y");
}

struct DecodeCase {
    std::string input;
    std::string output;  // when error is empty
    std::string error;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << testsupport::quoted(c.input); }

class UrlDecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(UrlDecodeTable, DecodesBase64ThenQueryEscapes) {
    const auto& p = GetParam();
    const auto r = controllers::UrlDecode(p.input);
    if (p.error.empty()) {
        // Stops the test here on an error, so the next line never dereferences a result without a
        // value.
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(*r, p.output);
    } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), p.error);
    }
}

// The reported position is where decoding gave up. "YS5qcGc" has a whole group in bytes 0 to 3 and
// an unfinished one from 4, so it reports 4; "YQ=" lacks its second padding sign and reports 3,
// the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlDecodeTable,
    testing::Values(
        DecodeCase{"", "", ""},
        DecodeCase{"YS5qcGc=", "a.jpg", ""},                    // a.jpg
        DecodeCase{"YSUyMGIrYy5qcGc=", "a b c.jpg", ""},        // a%20b+c.jpg
        DecodeCase{"5Lit5paHLmpwZw==", "中文.jpg", ""},
        DecodeCase{"YS5q\r\ncGc=", "a.jpg", ""},                // line breaks are skipped
        DecodeCase{"YWJj%", "", "illegal base64 data at input byte 4"},
        DecodeCase{"YS5qcGc", "", "illegal base64 data at input byte 4"},
        DecodeCase{"Y", "", "illegal base64 data at input byte 0"},
        DecodeCase{"YQ=", "", "illegal base64 data at input byte 3"},
        DecodeCase{"YQ==YQ==", "", "illegal base64 data at input byte 4"},
        DecodeCase{"Y===", "", "illegal base64 data at input byte 1"},
        DecodeCase{"YS5q-Gc=", "", "illegal base64 data at input byte 4"},
        DecodeCase{"YSU0", "", "invalid URL escape \"%4\""},       // a%4
        DecodeCase{"YSV6eg==", "", "invalid URL escape \"%zz\""}));  // a%zz

}  // namespace
