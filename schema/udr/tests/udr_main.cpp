// The plugin tests' entry: GoogleTest, ending as every test program of the build does
// (tests/support/suiteresult.h: a skip is reported as one, and fails with CI=true).
#include "tests/support/suiteresult.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return testsupport::runAllTestsOfSuite();
}
