#include <gtest/gtest.h>

#include "utils/Password.h"

namespace {

TEST(AdminPassword, HashRoundTrip) {
    std::string stored = utils::HashAdminPassword("s3cret 密码");
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_NE(utils::HashAdminPassword("s3cret 密码"), stored) << "each hash has its own salt";

    struct Case {
        const char* plain;
        bool matches;
    } cases[] = {{"s3cret 密码", true}, {"S3cret 密码", false}, {"s3cret", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(utils::VerifyAdminPassword(c.plain, stored), c.matches) << c.plain;
}

TEST(AdminPassword, HandTypedPlainValueStillMatches) {
    struct Case {
        const char* stored;
        const char* plain;
        bool matches;
    } cases[] = {
        {"abc", "abc", true},
        {"abc", "ABC", false},
        {"abc", "abc ", false},
        {"abc", "", false},
        {"", "", false},  // an empty stored password never logs in
        {"", "anything", false},
        // Looks like a hash but is not one: compared as typed.
        {"pbkdf2-sha256$x$y$z", "pbkdf2-sha256$x$y$z", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::VerifyAdminPassword(c.plain, c.stored), c.matches)
            << "stored '" << c.stored << "' plain '" << c.plain << "'";
    }
}

}  // namespace
