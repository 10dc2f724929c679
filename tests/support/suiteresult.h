#pragma once
// How a test program's run ends, for CTest (cmake/SuiteTests.cmake): a run with a failed test
// fails, whatever else skipped; a run that skipped a test and failed none answers kSkippedStatus,
// which CTest reports as skipped (SKIP_RETURN_CODE). CTest cannot tell the two apart from the
// output: "[  SKIPPED ]" stands there in both.
//
// With CI=true a skipped test fails: the tests skip where a machine lacks something (root, the
// server, pyftpdlib), and the CI machine is set up to have all of it, so a skip there hides a test
// that never ran. Helpers that a test runs in a child process of its own are disabled suites
// (DISABLED_...), asked for by name, and never listed as tests.
//
// Header only: the test programs without the support library (the plugin's tests) use it too.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace testsupport {

inline constexpr int kSkippedStatus = 77;

inline bool runningInCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// Turns a skip into a failure of the same test, before the result is printed (the end of a test
// reaches the listeners in the reverse order of their adding, the printer last).
class SkipFailsInCi : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (test.result() && test.result()->Skipped())
            ADD_FAILURE() << "skipped with CI=true: the CI machine is set up to run every test (scripts/setup)";
    }
};

// RUN_ALL_TESTS, ending as above.
inline int runAllTestsOfSuite() {
    if (runningInCi()) ::testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsInCi);
    const int rc = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (rc != 0 || unit.failed_test_count() > 0) return rc != 0 ? rc : 1;
    return unit.skipped_test_count() > 0 ? kSkippedStatus : 0;
}

}  // namespace testsupport
