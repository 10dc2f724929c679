// Test entry: one QApplication for the whole binary (screens are tested as widgets under the
// offscreen platform), then GoogleTest; how the run ends is in suiteresult.h.
#include "db/lockfolder.h"
#include "tests/support/suiteresult.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The engine's lock folder, as each program chooses it first, before any thread starts.
    db::prepareEngineLockFolder();
    // The databases the tests build (schema/build-databases, the demo builder, rendo-demo run by a
    // test) declare the server-side procedures in this build's own plugin, never in the product's
    // (librendo_udr.so, which another checkout may have installed).
    setenv("RENDO_UDR_MODULE", RENDO_UDR_MODULE_NAME, 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return testsupport::runAllTestsOfSuite();
}
