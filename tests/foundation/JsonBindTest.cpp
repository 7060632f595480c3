/*
 * Checks the binding of JSON text to C++ records and the writing of records back to JSON. The
 * sample records are registered with Boost.Describe and cover a base class, nesting, lists, maps,
 * optionals, shared pointers and raw JSON values. bindJson fills a record and returns one error,
 * which holds either the reader's first failure or the list of required fields that were not met.
 * The tests compare both the filled members and the error texts, in most cases to the letter, so a
 * change of wording in the binder shows up here.
 */
#include <gtest/gtest.h>

#include <boost/describe/class.hpp>

#include "datatype/CustomTime.h"
#include "datatype/Paging.h"
#include "support/CaseName.h"
#include "utils/json/Json.h"

namespace jsontest {

struct Group {
    std::string logic;
    std::vector<std::string> options;
};
// Reflection sees only the members listed here, so a new member must be added to this list as well
// as to the struct.
BOOST_DESCRIBE_STRUCT(Group, (), (logic, options))

struct Search {
    std::vector<std::string> searchTextSlc;
    std::map<std::string, Group> tag;
};
BOOST_DESCRIBE_STRUCT(Search, (), (searchTextSlc, tag))

struct ReqParam_List : datatype::ParPaging {
    std::string filesBasesId;
    Search searchData;
};
// The base goes in the first list; that is how the paging members are reached, and they appear in
// JSON at the same level as the record's own.
BOOST_DESCRIBE_STRUCT(ReqParam_List, (datatype::ParPaging), (filesBasesId, searchData))

struct Action {
    std::string path;
    std::vector<std::string> files;
    bool sub_files = false;
    // Names the members that a body must supply, in their C++ spelling; sub_files is not listed
    // and may be left out.
    static constexpr std::array jsonRequired{"path", "files"};
};
BOOST_DESCRIBE_STRUCT(Action, (), (path, files, sub_files))

struct Nested {
    std::optional<Action> action;
    std::int32_t small = 0;
    std::uint16_t u = 0;
    double rate = 0;
    boost::json::value extra;
};
BOOST_DESCRIBE_STRUCT(Nested, (), (action, small, u, rate, extra))

struct Account {
    std::string name;
    std::string password;
    std::shared_ptr<datatype::CustomTime> addTime;
    std::optional<datatype::CustomDate> issuingDate;
    std::vector<std::int64_t> scores;
    std::map<std::string, bool> flags;
    // A member named here is skipped in both directions: a sent password is not stored, and a
    // stored one is not written.
    static constexpr std::array jsonOmit{"password"};
};
BOOST_DESCRIBE_STRUCT(Account, (), (name, password, addTime, issuingDate, scores, flags))

}  // namespace jsontest

namespace {

using namespace jsontest;
// Fills the caller's object in place, so whatever was read before a failure can still be
// inspected.
template <class T>
utils::Error bindJson(std::string_view body, T& out) {
    return utils::json::bind(body, out);
}

TEST(JsonBind, KeysMatchExactlyThenIgnoringCaseAndUnknownKeysAreIgnored) {
    ReqParam_List r;
    ASSERT_FALSE(bindJson(R"({"PAGE": 3, "limit": 20, "FetchCount": true, "filesbasesid": "fb1", "unknown": [1,2],
                         "searchData": {"searchTextSlc": ["a"], "tag": {"t1": {"logic": "not", "options": ["x"]}}}})",
                      r));
    EXPECT_EQ(r.page, 3);
    EXPECT_EQ(r.limit, 20);
    EXPECT_TRUE(r.fetchCount);
    EXPECT_EQ(r.filesBasesId, "fb1");
    EXPECT_EQ(r.searchData.searchTextSlc, std::vector<std::string>{"a"});
    EXPECT_EQ(r.searchData.tag.at("t1").logic, "not");

    // Keys are applied in their order; each matches exactly first, else ignoring case.
    Action a;
    // "Path" matches path by ignoring case and is stored first; the exact "path" comes later in
    // the body and overwrites it.
    ASSERT_FALSE(bindJson(R"({"Path": "folded", "path": "exact", "files": []})", a));
    EXPECT_EQ(a.path, "exact");
}

TEST(JsonBind, OnlyTheFirstValueIsReadAndNullLeavesZero) {
    Action a;
    // Reading stops at the brace that closes the first value, so the text after it causes no
    // error.
    ASSERT_FALSE(bindJson(R"({"path": "/x", "files": ["f"]} trailing garbage {)", a));
    EXPECT_EQ(a.path, "/x");
    Nested n;
    ASSERT_FALSE(bindJson(R"({"action": null, "small": null, "extra": null})", n));
    EXPECT_FALSE(n.action.has_value());
    EXPECT_EQ(n.small, 0);
}

struct ReaderFailure {
    std::string body;
    std::string message;
};

void PrintTo(const ReaderFailure& c, std::ostream* os) { *os << testsupport::quoted(c.body); }

class JsonBindReaderFailure : public testing::TestWithParam<ReaderFailure> {};

TEST_P(JsonBindReaderFailure, FailsWithTheReaderText) {
    Nested n;
    const auto err = bindJson(GetParam().body, n);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), GetParam().message);
}

// An empty body, a blank one and a missing closing brace all give the same end-of-input text.
// Messages give the path from the outer record and use names such as int32, float64 and []string
// for the C++ types. A number is quoted when it does not fit its integer field: 3000000000 is
// above the int32 maximum of 2147483647, and -1 is below the range of uint16. The body with a
// wrong "files" also lacks the required "path", yet only the reader's failure is reported.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonBindReaderFailure,
    testing::Values(
        ReaderFailure{"", "unexpected end of JSON input"},
        ReaderFailure{"  \n", "unexpected end of JSON input"},
        ReaderFailure{R"({"small": 1)", "unexpected end of JSON input"},
        ReaderFailure{"[1,2]", "json: cannot unmarshal array into value of type Nested"},
        ReaderFailure{R"({"small": "1"})", "json: cannot unmarshal string into field Nested.small of type int32"},
        ReaderFailure{R"({"small": 1.5})", "json: cannot unmarshal number 1.5 into field Nested.small of type int32"},
        ReaderFailure{R"({"small": 3000000000})",
                      "json: cannot unmarshal number 3000000000 into field Nested.small of type int32"},
        ReaderFailure{R"({"u": -1})", "json: cannot unmarshal number -1 into field Nested.u of type uint16"},
        ReaderFailure{R"({"rate": true})", "json: cannot unmarshal bool into field Nested.rate of type float64"},
        ReaderFailure{R"({"action": {"files": "x"}})",
                      "json: cannot unmarshal string into field Nested.action.files of type []string"},
        ReaderFailure{R"({"action": 5})", "json: cannot unmarshal number into field Nested.action of type Action"}));

TEST(JsonBind, MalformedJsonNamesTheOffset) {
    Nested n;
    // The bare x cannot start a JSON value. Only the prefix and the word "offset" are checked,
    // which leaves the parser free in its wording.
    const auto err = bindJson("{\"small\": x}", n);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text().rfind("json: ", 0), 0u) << err.text();
    EXPECT_NE(err.text().find("offset"), std::string::npos) << err.text();
}

TEST(JsonBind, RequiredFieldsGiveOneLinePerFailureWithTheFieldPath) {
    ReqParam_List r;
    // For a number, required means not zero, so a sent page of 0 fails just like the limit that
    // was left out. The path names the base class ParPaging although the JSON has no such level.
    // Lines are joined by a newline, with none after the last.
    const auto err = bindJson(R"({"page": 0})", r);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(),
              "Key: 'ReqParam_List.ParPaging.Page' Error:Field validation for 'Page' failed on the 'required' tag\n"
              "Key: 'ReqParam_List.ParPaging.Limit' Error:Field validation for 'Limit' failed on the 'required' tag");
}

TEST(JsonBind, RequiredListPassesWhenSentEmptyAndFailsWhenLeftOut) {
    // A list is judged by whether it was sent, not by its length. The vector is empty both here
    // and when the key is left out, so its content alone cannot decide the check.
    Action sentEmpty;
    EXPECT_FALSE(bindJson(R"({"path": "/a", "files": []})", sentEmpty));

    Action leftOut;
    auto err = bindJson(R"({"path": "/a"})", leftOut);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "Key: 'Action.Files' Error:Field validation for 'Files' failed on the 'required' tag");

    Action nullList;
    // An empty string fails the check even though it was sent, and a null list counts as left out.
    err = bindJson(R"({"path": "", "files": null})", nullList);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(),
              "Key: 'Action.Path' Error:Field validation for 'Path' failed on the 'required' tag\n"
              "Key: 'Action.Files' Error:Field validation for 'Files' failed on the 'required' tag");
}

TEST(JsonBind, RequiredChecksDescendIntoPresentNestedRecords) {
    Nested n;
    auto err = bindJson(R"({"action": {"files": ["f"]}})", n);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(),
              "Key: 'Nested.Action.Path' Error:Field validation for 'Path' failed on the 'required' tag");
    // Without an "action" key the optional stays empty, and the required fields of Action are not
    // asked for.
    Nested absent;
    EXPECT_FALSE(bindJson(R"({"small": 1})", absent));
}

TEST(JsonBind, FieldsReadBeforeAFailureStayFilled) {
    Nested n;
    // Keys are handled in body order: rate is stored, small fails and ends the reading, so u is
    // never reached and keeps its 0.
    EXPECT_TRUE(bindJson(R"({"rate": 2.5, "small": "x", "u": 7})", n));
    EXPECT_EQ(n.rate, 2.5);
    EXPECT_EQ(n.u, 0);
}

TEST(JsonBind, OmittedMembersAreNeitherReadNorWritten) {
    Account a;
    ASSERT_FALSE(bindJson(R"({"name": "n", "password": "secret", "addTime": "2024-03-05 07:08:09",
                         "issuingDate": "2024-02-29", "scores": [1, -2], "flags": {"b": true, "a": false}})",
                      a));
    EXPECT_EQ(a.password, "");
    ASSERT_TRUE(a.addTime);
    EXPECT_EQ(a.addTime->toString(), "2024-03-05 07:08:09");
    // The flags were sent as b, a and come out as a, b, because std::map keeps its keys sorted.
    // The other members follow the order of the describe list.
    EXPECT_EQ(utils::json::marshal(a),
              R"({"name":"n","addTime":"2024-03-05 07:08:09","issuingDate":"2024-02-29","scores":[1,-2],)"
              R"("flags":{"a":false,"b":true}})");

    Account bad;
    const auto err = bindJson(R"({"issuingDate": "2024-02-30"})", bad);
    ASSERT_TRUE(err);
    // The date's own error comes through unchanged, without the "json:" prefix or a field path.
    EXPECT_EQ(err.text(), "parsing time \"2024-02-30\": day out of range");
}

TEST(JsonWrite, RecordsWriteBasesFirstAndEmptyValuesAsTheirJsonForms) {
    ReqParam_List r;
    r.page = 2;
    // Empty lists and maps are written as [] and {}, not as null, so a client can loop over them
    // without a check.
    EXPECT_EQ(utils::json::marshal(r),
              R"({"page":2,"limit":0,"fetchCount":false,"filesBasesId":"","searchData":{"searchTextSlc":[],"tag":{}}})");
    Account a;
    EXPECT_EQ(utils::json::marshal(a), R"({"name":"","addTime":null,"issuingDate":null,"scores":[],"flags":{}})");
    // The pointer is set but its time is zero, which is written as null, the same as an empty
    // pointer.
    a.addTime = std::make_shared<datatype::CustomTime>();  // present but zero
    a.issuingDate = datatype::CustomDate::parse("2024-01-02");
    EXPECT_EQ(utils::json::marshal(a),
              R"({"name":"","addTime":null,"issuingDate":"2024-01-02","scores":[],"flags":{}})");
}

TEST(JsonWrite, ResDataListCarriesRowsAndTotal) {
    datatype::ResDataList<Action> list;
    EXPECT_EQ(utils::json::marshal(list), R"({"dataList":[],"total":0})");
    list.dataList.push_back(Action{"/p", {"a&b"}, true});
    // The total is independent of the rows held: 41 is written beside a single row.
    list.total = 41;
    EXPECT_EQ(utils::json::marshal(list), R"({"dataList":[{"path":"/p","files":["a\u0026b"],"sub_files":true}],"total":41})");
}

TEST(JsonFromJson, ReadsAParsedValueWithTheSameRules) {
    Action a;
    // The input is already parsed, yet case is still ignored for "PATH" and the required check
    // still runs. The path is filled although the call as a whole fails.
    const auto err = utils::json::fromJson(boost::json::value{{"PATH", "/x"}}, a);
    ASSERT_TRUE(err);
    EXPECT_EQ(a.path, "/x");
    EXPECT_EQ(err.text(), "Key: 'Action.Files' Error:Field validation for 'Files' failed on the 'required' tag");
}

}  // namespace
