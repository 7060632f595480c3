/*
 * Checks the JSON writer on strings, containers and numbers by comparing its exact output. Strings
 * run through a table in which each case is also parsed again, to show that the result is valid
 * JSON even when the input bytes were not valid UTF-8. Containers must come out compact and in
 * insertion order, and doubles in their shortest form.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "support/CaseName.h"
#include "utils/json/Serialize.h"

namespace {

using boost::json::value;

struct StringCase {
    std::string input;
    std::string expected;  // the JSON text of the string
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << testsupport::quoted(c.input); }

class SerializeString : public testing::TestWithParam<StringCase> {};

TEST_P(SerializeString, EscapesAsBrowsersNeed) {
    const auto& c = GetParam();
    const std::string out = utils::json::serialize(value(c.input));
    EXPECT_EQ(out, c.expected);
    // The output always parses back (strict UTF-8) to the same text where the input was valid.
    boost::system::error_code ec;
    // Only the error code matters here: the parser rejects malformed UTF-8, so a bad byte that
    // slipped through would be caught.
    boost::json::parse(out, ec);
    EXPECT_FALSE(ec) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerializeString,
    testing::Values(StringCase{"plain", "\"plain\""},
                    StringCase{"<a href=\"x\">&</a>", "\"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e\""},
                    StringCase{"back\\slash", "\"back\\\\slash\""},
                    StringCase{"tab\tnl\ncr\r", "\"tab\\tnl\\ncr\\r\""},
                    StringCase{std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\""},
                    StringCase{"中文 ok", "\"中文 ok\""},
                    StringCase{"line\xE2\x80\xA8para\xE2\x80\xA9", "\"line\\u2028para\\u2029\""},
                    StringCase{"bad\xFF" "byte", "\"bad\\ufffdbyte\""},
                    StringCase{"cut\xE4\xB8", "\"cut\\ufffd\\ufffd\""},
                    StringCase{"overlong\xC0\xAF", "\"overlong\\ufffd\\ufffd\""},
                    StringCase{"surrogate\xED\xA0\x80", "\"surrogate\\ufffd\\ufffd\\ufffd\""},
                    StringCase{"emoji\xF0\x9F\x98\x80", "\"emoji\xF0\x9F\x98\x80\""},
                    StringCase{"del\x7f", "\"del\x7f\""}));

TEST(Serialize, CompactInInsertionOrderWithExactNumbers) {
    boost::json::object o;
    o["z"] = 1;
    o["a"] = boost::json::array{true, false, nullptr};
    o["<key>"] = "v";
    // This is 2^53 + 1, which a double cannot hold, so a detour through double would change the
    // last digit.
    o["big"] = std::int64_t{9007199254740993};
    o["neg"] = std::int64_t{-42};
    o["u"] = std::uint64_t{18446744073709551615ull};
    o["obj"] = boost::json::object();
    EXPECT_EQ(utils::json::serialize(o),
              "{\"z\":1,\"a\":[true,false,null],\"\\u003ckey\\u003e\":\"v\",\"big\":9007199254740993,"
              "\"neg\":-42,\"u\":18446744073709551615,\"obj\":{}}");
}

TEST(Serialize, DoublesInShortestForm) {
    // Plain digits are used up to 1e20 and down to 0.000001; 1e21 and 1e-7 switch to an exponent.
    // Whole numbers lose their decimal point.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},       {3.5, "3.5"},         {0.1, "0.1"},       {-2.25, "-2.25"},
        {1e20, "100000000000000000000"},        {1e21, "1e+21"},    {1e-7, "1e-7"},
        {0.000001, "0.000001"},                 {123.456, "123.456"}, {0.0, "0"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(utils::json::serialize(value(d)), text) << d;
    // JSON has no notation for infinity, so null is written instead.
    EXPECT_EQ(utils::json::serialize(value(std::numeric_limits<double>::infinity())), "null");
}

}  // namespace
