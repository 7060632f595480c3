#include <gtest/gtest.h>

#include "Bridge.h"
#include "UrlArgs.h"

namespace {

using Args = std::vector<std::string_view>;

TEST(DesktopUrlArgs, FirstDecidingArgumentWins) {
    const std::pair<Args, std::string> cases[] = {
        {{}, "http://127.0.0.1:12345"},
        {{"-url"}, "http://127.0.0.1:12345"},
        {{"-url="}, ""},
        {{"-url", "http://192.168.1.5:8080"}, "http://192.168.1.5:8080"},
        {{"-url=http://127.0.0.1:12345"}, "http://127.0.0.1:12345"},
        {{"-url", "-url=http://a"}, "-url=http://a"},
        {{"--url=http://a"}, "http://127.0.0.1:12345"},
        {{"x", "-url=host:1", "-url", "other"}, "host:1"},
        {{"-urlx", "-url=a=b"}, "a=b"},
        {{"-URL=http://a"}, "http://127.0.0.1:12345"},
    };
    for (const auto& [args, url] : cases) {
        EXPECT_EQ(desktop::parseURLFromArgs(args), url) << (args.empty() ? "" : args[0]);
    }
}

TEST(DesktopBridge, OnlyTheFixedCallsAreKnown) {
    using desktop::BridgeCall;
    EXPECT_EQ(desktop::parseBridgeCall("WindowMinimise"), BridgeCall::Minimise);
    EXPECT_EQ(desktop::parseBridgeCall("WindowToggleMaximise"), BridgeCall::ToggleMaximise);
    EXPECT_EQ(desktop::parseBridgeCall("WindowIsMaximised"), BridgeCall::IsMaximised);
    EXPECT_EQ(desktop::parseBridgeCall("Quit"), BridgeCall::Quit);
    EXPECT_EQ(desktop::parseBridgeCall("GetURL"), BridgeCall::GetURL);
    EXPECT_EQ(desktop::parseBridgeCall("Greet"), BridgeCall::Greet);
    for (std::string_view other : {"", "quit", "OpenFile", "Exec", "GetURL "}) {
        EXPECT_FALSE(desktop::parseBridgeCall(other)) << other;
    }
    EXPECT_EQ(desktop::greet("Ann"), "Hello Ann, It's show time!");
}

TEST(DesktopBridge, StringLiteralsCannotBreakOut) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://a/b", "\"http://a/b\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"</script>", "\"\\u003c/script>\""},
        {"x\ny\r\x01", "\"x\\ny\\r\\u0001\""},
        {"a\xE2\x80\xA8z\xE2\x80\xA9", "\"a\\u2028z\\u2029\""},
        {"中文", "\"中文\""},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(desktop::jsStringLiteral(text), literal);
}

}  // namespace
