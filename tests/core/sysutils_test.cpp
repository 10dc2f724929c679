/*
 * Checks waiting, naming, scaling and folder helpers against the running Qt application, the
 * environment and the real file system, so expected values that depend on the machine are worked
 * out at run time. Some helpers read the process-wide ConnectMode and SystemDef; the tests that
 * set these call resetProcessState() before and after, which keeps one test's settings out of the
 * next.
 */
#include "core/sysutils.h"

#include "core/accrecord.h"
#include "core/sysfolders.h"
#include "platform/identity.h"
#include "scriptedui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

TEST(WaitWithMessages, WaitsTheTimeAndRunsQueuedWork) {
    bool timerFired = false, queuedRan = false, workerCallRan = false;
    QTimer::singleShot(50, [&] { timerFired = true; });
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { queuedRan = true; }, Qt::QueuedConnection);
    // A worker thread's blocking call onto the user-interface thread, as the backup thread makes.
    std::thread worker([&] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { workerCallRan = true; },
                                  Qt::BlockingQueuedConnection);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitWithMessages(300));
    EXPECT_GE(clock.elapsed(), 300);
    // Joined only after the wait: the worker stays blocked until this thread's event loop has run
    // its call, so a join before WaitWithMessages would deadlock.
    worker.join();
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(workerCallRan);

    clock.restart();
    EXPECT_TRUE(WaitWithMessages(0));
    EXPECT_TRUE(WaitWithMessages(-5));
    EXPECT_LT(clock.elapsed(), 100);
}

TEST(GetPCName, TerminalServiceUsesTheUserName) {
    resetProcessState();
    ConnectMode = 2;
    // ConnectMode 2 with no Windows user name set falls back to a fixed name, not to the
    // computer's.
    EXPECT_EQ(GetPCName(), "ANONYMOUS");
    SystemDef.WinUserName = "tanaka";
    EXPECT_EQ(GetPCName(), "tanaka");
    ConnectMode = 0;
    const std::string host = platform::computerName();
    EXPECT_EQ(GetPCName(), host.empty() ? "PCNAME-ERROR" : host);
    resetProcessState();
}

TEST(ScaleByPPI, RoundsHalvesToEven) {
    struct Case {
        int value, target, base, expected;
    };
    // Each result is value * target / base. 3 * 144 / 96 is 4.5 and gives 4, while 5 gives 7.5 and
    // so 8; rounding halves away from zero would turn 3 into 5 and -3 into -5.
    const Case cases[] = {
        {100, 96, 96, 100}, {100, 144, 96, 150}, {3, 144, 96, 4} /* 4.5 */, {5, 144, 96, 8} /* 7.5 */,
        {1, 144, 96, 2} /* 1.5 */, {648, 120, 96, 810}, {1012, 120, 96, 1265}, {-3, 144, 96, -4}, {7, 96, 192, 4} /* 3.5 */,
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleByPPI(c.value, c.target, c.base), c.expected) << c.value << " " << c.target;
    // Base 0 is the screen's pixels per inch.
    const int screen = static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    EXPECT_EQ(ScaleByPPI(123, screen, 0), 123);
    EXPECT_EQ(ScaleByPPI(200, 2 * screen, 0), 400);
}

TEST(AdjustFrameSize, FrameAboveFourPixelsShrinks) {
    // A frame of 4 changes nothing. At 6, two pixels over, the second argument decides the cut: 8
    // for 1, 4 for 0 and none for 2.
    EXPECT_EQ(AdjustFrameSize(600, 1, 4), 600);
    EXPECT_EQ(AdjustFrameSize(600, 1, 6), 592);
    EXPECT_EQ(AdjustFrameSize(600, 0, 6), 596);
    EXPECT_EQ(AdjustFrameSize(600, 2, 6), 600);
    resetProcessState();
    SystemDef.FrameHeight = 6;
    EXPECT_EQ(AdjustFrameSize(600, 1), 592);
    resetProcessState();
}

TEST(SystemFolders, PathsAndFolders) {
    testing_support::TempDir tmp;
    const fs::path deep = tmp.path / "a" / "b" / "c";
    EXPECT_TRUE(ForceFolder(deep.string()));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(ForceFolder(deep.string() + "/"));
    EXPECT_TRUE(ForceFolder("/")) << "the root exists and is never created";
    EXPECT_FALSE(ForceFolder(""));
    std::ofstream(tmp.path / "file") << "x";
    EXPECT_FALSE(ForceFolder((tmp.path / "file").string())) << "a file is no folder";

    EXPECT_EQ(StripTrailingDelimiter("/a/b/"), "/a/b");
    EXPECT_EQ(StripTrailingDelimiter("/a/b"), "/a/b");
    EXPECT_EQ(AddTrailingDelimiter("/a/b"), "/a/b/");
    EXPECT_EQ(AddTrailingDelimiter("/a/b/"), "/a/b/");
    EXPECT_EQ(GetUncPath("/srv/data"), "/srv/data");

    fs::create_directory_symlink(tmp.path / "a", tmp.path / "link");
    // The link must be resolved and the step through .. removed. The expected side is made
    // canonical too, because the temporary folder may itself lie behind a link.
    EXPECT_EQ(GetShortPathText((tmp.path / "link" / "b" / ".." / "b").string()),
              fs::canonical(tmp.path / "a" / "b").string());
    try {
        GetShortPathText((tmp.path / "missing").string());
        ADD_FAILURE() << "no error for a missing path";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "ファイルが見つかりません。");
    }

    setenv("RENDO_DOCUMENTS_DIR", (tmp.path / "docs").c_str(), 1);
    setenv("RENDO_COMMON_DATA_DIR", (tmp.path / "common").c_str(), 1);
    EXPECT_EQ(GetSpecialFolderByName("MyDocument"), (tmp.path / "docs").string());
    EXPECT_EQ(GetDocumentsFolder(), (tmp.path / "docs").string());
    EXPECT_EQ(GetAppDataFolder(true), (tmp.path / "common").string());
    EXPECT_FALSE(GetSpecialFolderByName("Desktop").empty());
    EXPECT_EQ(GetSpecialFolderByName("favorites"), "");
    // The variables belong to the whole process, so leaving them set would send later tests to a
    // temporary folder that is gone.
    unsetenv("RENDO_DOCUMENTS_DIR");
    unsetenv("RENDO_COMMON_DATA_DIR");
    EXPECT_NE(GetTempFolder("/fallback"), "/fallback");
}
