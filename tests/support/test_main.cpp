// Test entry: one QApplication for the whole binary (screens are tested as widgets under the
// offscreen platform), then GoogleTest; how the run ends is in suiteresult.h.
#include "tests/support/suiteresult.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return testsupport::runAllTestsOfSuite();
}
