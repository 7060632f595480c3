#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errorMessage/ErrorCodes.h"
#include "utils/Error.h"

namespace {

TEST(ErrorIdentity, CodedErrorsCompareByCodeAndPlainErrorsByOrigin) {
    const utils::Error notFound = errorMessage::Err_Tag_Not_Found;
    // A coded error with more text is still that code; another code is not.
    EXPECT_TRUE(utils::Error(notFound.codedData().WithError(utils::Error::plain("db down"))).is(notFound));
    EXPECT_FALSE(utils::Error(errorMessage::Err_TagClaSS_Not_Found).is(notFound));

    // Plain errors: a copy is the same error; one made apart is not, whatever its text.
    const utils::Error first = utils::Error::plain("disk full");
    const utils::Error copy = first;
    EXPECT_TRUE(copy.is(first));
    EXPECT_FALSE(utils::Error::plain("disk full").is(first));

    // Causes are searched.
    const utils::Error wrapped = errorMessage::WrapError(utils::Error::plain("saving"), first);
    EXPECT_TRUE(wrapped.is(first));
    EXPECT_FALSE(wrapped.is(notFound));
}

TEST(FirstError, RunsTheStepsUntilOneFails) {
    const utils::Error failure = utils::Error::plain("step two");
    struct Case {
        std::vector<bool> fails;  // which steps fail
        std::size_t ran;          // steps that run
        bool failed;
    };
    for (const Case& c : {Case{{false, false, false}, 3, false}, Case{{false, true, false}, 2, true},
                          Case{{true, true, true}, 1, true}}) {
        std::size_t ran = 0;
        auto step = [&](std::size_t i) {
            return [&, i] {
                ++ran;
                return c.fails[i] ? failure : utils::Error();
            };
        };
        const utils::Error got = utils::FirstError(step(0), step(1), step(2));
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(static_cast<bool>(got), c.failed);
        if (c.failed) { EXPECT_TRUE(got.is(failure)); }
    }
}

}  // namespace
