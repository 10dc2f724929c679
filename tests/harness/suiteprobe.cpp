// The suites of the harness check (check-suites.cmake): each ends its run in one way, so that
// the check sees how CTest reports it through cmake/SuiteTests.cmake and the test programs' main.
// Never a test of the product; its program is built for the check only.
#include <gtest/gtest.h>

TEST(SkipAndFail, Skips) { GTEST_SKIP() << "the probe's skip"; }
TEST(SkipAndFail, Fails) { FAIL() << "the probe's failure"; }

TEST(SkipOnly, Skips) { GTEST_SKIP() << "the probe's skip"; }
TEST(SkipOnly, Passes) {}

TEST(FailThenSkip, Fails) {
    ADD_FAILURE() << "the probe's failure";
    GTEST_SKIP() << "the probe's skip after a failure";
}

TEST(PassOnly, Passes) {}

TEST(DISABLED_Helper, SkipsWhenNotAskedFor) { GTEST_SKIP() << "a child's part, run by name only"; }
