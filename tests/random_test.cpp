// The demo's generator against the C library's own rand(), where that is
// glibc's: the same seed must give the same sequence, value for value, or
// every random picture of the demo would change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "random.h"

namespace {

TEST(Random, GivesGlibcRandSequence) {
#ifndef __GLIBC__
    GTEST_SKIP() << "the C library is not glibc, whose rand() the sequence must match";
#else
    // 0 is taken as 1; seeds of 2^31 and above start from a negative word.
    const unsigned int seeds[] = {0, 1, 2, 94873683, 4711, 2147483646, 2147483647, 2147483648u, 4294967295u};
    const int draws = 50000;
    for (unsigned int seed : seeds) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        randomSeed(seed);
        for (int i = 0; i < draws; ++i) {
            int expected = std::rand();
            int got = randomNext();
            ASSERT_EQ(got, expected) << "draw " << i;
        }
    }
    // Seeding again starts over, whatever was drawn before.
    randomSeed(94873683);
    int first = randomNext();
    randomNext();
    randomSeed(94873683);
    EXPECT_EQ(randomNext(), first);
#endif
}

}  // namespace
