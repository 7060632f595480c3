#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "utils/Base64.h"

namespace {

using namespace std::string_literals;

TEST(Base64, StandardVectorsBothWays) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff"s, "+/8="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(utils::Base64Encode(bytes), text) << text;
        auto decoded = utils::Base64Decode(text);
        ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error().text();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

TEST(Base64, StandardDecodingSkipsLineBreaksAndNamesTheBadByte) {
    for (const char* text : {"Zm9v\r\nYmFy", "Zm9vYmFy\n", "\nZm9vYmFy", "Zm9vY\nmFy"}) {
        auto decoded = utils::Base64Decode(text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().text();
        EXPECT_EQ(*decoded, "foobar");
    }
    EXPECT_EQ(*utils::Base64Decode("Zg\n=\n="), "f");
    const std::pair<const char*, const char*> failures[] = {
        {"Zm9vY", "4"},     // a quantum cut short without padding
        {"Zg=A", "2"},      // "=" that is not followed by a second one
        {"Zg==Zg==", "4"},  // text after the padding
        {"Zm9v\nZg", "5"},  // line breaks count as input bytes
        {"Zm$v", "2"},
        {"Zg=", "3"},
    };
    for (const auto& [text, offset] : failures) {
        auto decoded = utils::Base64Decode(text);
        ASSERT_FALSE(decoded.ok()) << text;
        EXPECT_EQ(decoded.error().text(), "illegal base64 data at input byte "s + offset) << text;
    }
}

TEST(Base64Url, RoundTripAndStrictDecoding) {
    for (std::string s : {""s, "f"s, "fo"s, "foo"s, "foob"s, "\xff\xfe\x00\x01"s}) {
        EXPECT_EQ(utils::Base64UrlDecode(utils::Base64UrlEncode(s)), s);
    }
    EXPECT_EQ(utils::Base64UrlEncode("\xfb\xff"), "-_8");
    for (const char* bad : {"Zg==", "Z", "Zh", "a+b/", "ab c"}) EXPECT_FALSE(utils::Base64UrlDecode(bad)) << bad;
}

}  // namespace
