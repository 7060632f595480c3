/*
 * Checks the conversion of XML text to a JSON object and the dotted-path lookups on that object.
 * The map and lookup tests go through parse(), which reports a failed conversion as a test
 * failure, and then compare whole JSON values or lists of texts. Documents that have to be
 * refused, or may be, are given to the converter directly so that the test can look at the result
 * itself.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "support/CaseName.h"
#include "utils/XmlMap.h"

namespace {

namespace json = boost::json;

// Falls back to an empty object after a failure, so the calling test goes on to its own comparison
// instead of dereferencing a result that holds no map.
json::object parse(std::string_view xml) {
    auto r = utils::XML_parseXMLToMap(xml);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() ? *r : json::object{};
}

constexpr std::string_view kMovie = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment -->
<movie>
  <title>  A  </title>
  <actor><name>First</name></actor>
  <actor><name>Second</name></actor>
  <rating max="10">10</rating>
  <plot>text <b>bold</b> more</plot>
  <empty/>
</movie>)";

TEST(XmlMap, MapForm) {
    const auto m = parse(kMovie);
    // The padding around "A" is trimmed, the two actors share one array, and "rating" becomes an
    // object because it has an attribute beside its text. In "plot" only the child element is
    // kept: the loose "text" and "more" are dropped.
    const auto expected = json::parse(R"({"movie":{
        "title":"A",
        "actor":[{"name":"First"},{"name":"Second"}],
        "rating":{"@max":"10","#text":"10"},
        "plot":{"b":"bold"},
        "empty":""}})");
    EXPECT_EQ(json::value(m), expected) << json::serialize(m);
}

TEST(XmlMap, AttributesNamespacesCdataEntitiesAndRepeatedRoots) {
    // Prefixes are cut from both attribute and element names, and the prefix needs no declaration:
    // ns:y gives "@y" and ns:b gives "b".
    EXPECT_EQ(json::value(parse(R"(<a x="1" ns:y="2"><ns:b>t</ns:b></a>)")),
              json::parse(R"({"a":{"@x":"1","@y":"2","b":"t"}})"));
    // CDATA, entities and character references join into one text; &#x4E2D; is 中.
    EXPECT_EQ(json::value(parse("<a><![CDATA[<x> & y]]> &amp; &#x4E2D;</a>")),
              json::parse(R"({"a":"<x> & y & 中"})"));
    // Several roots are accepted and grouped into an array, just as repeated children are.
    EXPECT_EQ(json::value(parse("<r>1</r><r>2</r>")), json::parse(R"({"r":["1","2"]})"));
    // Text of blanks alone adds no "#text" member.
    EXPECT_EQ(json::value(parse(R"(<a k="v">  </a>)")), json::parse(R"({"a":{"@k":"v"}})"));
    // U+3000, the full-width space, is trimmed like an ASCII blank.
    EXPECT_EQ(json::value(parse("<a>\u3000全角\u3000</a>")), json::parse(R"({"a":"全角"})"));
}

struct BadXml {
    const char* name;
    std::string text;
};

// GoogleTest finds this by argument type and prints the short name instead of the raw document,
// which may hold invalid UTF-8.
void PrintTo(const BadXml& c, std::ostream* os) { *os << c.name; }

class XmlRefused : public ::testing::TestWithParam<BadXml> {};

TEST_P(XmlRefused, GivesErrorAndNoMap) {
    EXPECT_FALSE(utils::XML_parseXMLToMap(GetParam().text).ok()) << GetParam().name;
}

// Gives depth elements inside one another: nested(2) is "<a><a></a></a>".
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

// In invalidUtf8, C3 opens a two-byte sequence but 28 is no continuation byte. The names become
// part of the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlRefused,
    ::testing::Values(BadXml{"missingEndTag", "<movie><title>x</title>"},
                      BadXml{"mismatchedTag", "<a><b></a></b>"},
                      BadXml{"invalidUtf8", "<a>\xC3\x28</a>"},
                      BadXml{"otherCharset", R"(<?xml version="1.0" encoding="GBK"?><a>x</a>)"},
                      BadXml{"tooDeep", nested(utils::kXmlMaxDepth + 1)}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(XmlMap, DepthAtTheCapIsAccepted) {
    // Together with the tooDeep case this pins the limit from both sides: kXmlMaxDepth levels pass
    // and one more is refused.
    EXPECT_TRUE(utils::XML_parseXMLToMap(nested(utils::kXmlMaxDepth)).ok());
}

TEST(XmlMap, ExternalEntitiesAreNeverResolved) {
    const std::string doc = R"(<?xml version="1.0"?>
<!DOCTYPE a [ <!ENTITY xxe SYSTEM "file:///etc/passwd"> ]>
<a>&xxe;</a>)";
    auto r = utils::XML_parseXMLToMap(doc);
    // Refusing the document is as good an outcome as accepting it without the file's content.
    if (r.ok()) {
        const auto v = utils::XML_getXMLValueByPath(*r, "a");
        EXPECT_EQ(v.as_string().find("root:"), json::string::npos);
    }
}

TEST(XmlMap, LookupByPath) {
    const auto m = parse(kMovie);
    EXPECT_EQ(utils::XML_getXMLValueByPath(m, "movie.title"), json::value("A"));
    // A step through an array goes on with its first element.
    EXPECT_EQ(utils::XML_getXMLValueByPath(m, "movie.actor.name"), json::value("First"));
    EXPECT_TRUE(utils::XML_getXMLValueByPath(m, "movie.rating").is_object());
    // A missing member gives an empty string, not null, and so does a step below a plain text.
    EXPECT_EQ(utils::XML_getXMLValueByPath(m, "movie.nothing"), json::value(""));
    EXPECT_EQ(utils::XML_getXMLValueByPath(m, "movie.title.deeper"), json::value(""));
    EXPECT_EQ(utils::XML_getXMLValueByPath(m, "movie"), json::value(m.at("movie")));
}

struct ValuesCase {
    const char* xml;
    const char* path;
    std::vector<std::string> values;
};

void PrintTo(const ValuesCase& c, std::ostream* os) {
    *os << testsupport::quoted(c.path) << " in " << testsupport::quoted(c.xml);
}

class XmlValuesByPath : public ::testing::TestWithParam<ValuesCase> {};

TEST_P(XmlValuesByPath, CollectsTexts) {
    const auto& c = GetParam();
    EXPECT_EQ(utils::XML_getXMLValuesByPath(parse(c.xml), c.path), c.values) << c.xml << " @ " << c.path;
}

// An array in the middle of a path is followed through its first element only, so "m.actor.name"
// gives just A, while an array at the end gives the text of each element that has one. An empty
// element counts as the text "", but an element with nothing except attributes or children adds
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlValuesByPath,
    ::testing::Values(
        ValuesCase{"<m><actor><name>A</name></actor><actor><name>B</name></actor></m>", "m.actor.name", {"A"}},
        ValuesCase{"<m><actor><name>A</name></actor><actor><name>B</name></actor></m>", "m.actor", {}},
        ValuesCase{"<m><actor>A</actor><actor>B</actor></m>", "m.actor", {"A", "B"}},
        ValuesCase{R"(<m><g k="1">X</g><g><x/></g><g>Y</g></m>)", "m.g", {"X", "Y"}},
        ValuesCase{"<m><t></t></m>", "m.t", {""}},
        ValuesCase{R"(<m><t a="1">v</t></m>)", "m.t", {"v"}},
        ValuesCase{R"(<m><t a="1"/></m>)", "m.t", {}},
        ValuesCase{"<m><t>v</t></m>", "m.none", {}},
        ValuesCase{"<m>text</m>", "m.t", {}}));

}  // namespace
