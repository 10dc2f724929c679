#pragma once
// Fixture of the client/server tests: skips when the server on localhost is not reachable,
// unless RENDO_REQUIRE_SERVER is set (the test command sets it, so CI never skips silently).
#include "tests/support/testdatabase.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace testsupport {

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (serverReachable()) return;
        const char* required = std::getenv("RENDO_REQUIRE_SERVER");
        if (required && *required)
            FAIL() << "the Firebird server on localhost:3050 is not reachable and RENDO_REQUIRE_SERVER is set "
                      "(start it with scripts/fbserver start)";
        GTEST_SKIP() << "the Firebird server on localhost:3050 is not reachable (scripts/fbserver start); "
                        "set RENDO_REQUIRE_SERVER=1 to make this a failure";
    }
};

}  // namespace testsupport
