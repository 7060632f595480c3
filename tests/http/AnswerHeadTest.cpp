// The head an answer goes out with: what a handler sets reaches the client as one header line
// each, and nothing it sets can add lines or take over the connection's framing.
#include <gtest/gtest.h>

#include "http/OutgoingAnswer.h"

namespace {

// Builds the head directly from a bare GET request, so the tests can inspect its exact lines
// without a connection.
std::string headFor(http::Response& res) {
    http::Request req;
    req.method = "GET";
    return http::prepareAnswer(req, res, 11, true).head;
}

// Each CR, LF or NUL becomes one space, so a value keeps its length: "\r\n\r\n" turns into four
// spaces after the usual one. An empty value still sends its field.
TEST(AnswerHead, ALineBreakInAValueCannotForgeAField) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain value", "X-Note: plain value\r\n"},
        {"a\r\nSet-Cookie: stolen=1", "X-Note: a  Set-Cookie: stolen=1\r\n"},
        {std::string("nul\0inside\n", 11), "X-Note: nul inside \r\n"},
        {"\r\n\r\n", "X-Note:     \r\n"},
        {"", "X-Note: \r\n"},
    };
    for (const auto& [value, line] : cases) {
        SCOPED_TRACE(value);
        http::Response res;
        res.text(200, "text/plain", "x");
        res.setHeader("X-Note", value);
        const std::string head = headFor(res);
        EXPECT_NE(head.find(line), std::string::npos) << head;
        // The words may remain inside the value; they must not begin a line.
        EXPECT_EQ(head.find("\r\nSet-Cookie"), std::string::npos) << head;
    }
}

// A space or colon is not allowed in a field name, so those fields are dropped. Framing names are
// matched without regard to case, which is why the odd spellings are used.
TEST(AnswerHead, NamesThatAreNotTokensAndFramingFieldsAreLeftOut) {
    http::Response res;
    res.text(200, "text/plain", "body");
    res.setHeader("Bad Name", "1");
    res.setHeader("Bad:Name", "2");
    res.setHeader("keep-ALIVE", "timeout=77");
    res.setHeader("CONTENT-LENGTH", "999");
    res.setHeader("x-good", "3");
    const std::string head = headFor(res);
    EXPECT_EQ(head.find("Bad"), std::string::npos) << head;
    // Looks for the value, not the name, because the head carries a Content-Length of its own: 4,
    // the size of "body".
    EXPECT_EQ(head.find("999"), std::string::npos) << head;
    EXPECT_EQ(head.find("77"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nx-good: 3\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Length: 4\r\n"), std::string::npos) << head;
}

}  // namespace
