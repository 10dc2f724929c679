/*
 * Checks a progress window that locks its owner while work runs, and the painted spinner. Without
 * an OnShow handler, Show returns with the window up and the caller ends it with Close or by
 * destroying the component. With a handler, Show runs the work inside itself and closes the window
 * before it returns. Either way the owner is enabled again and Handle is null afterwards, so a
 * pointer taken from Handle must not be kept.
 */
#include "controls/ProgressSpinner.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace controls;

TEST(ProgressDialog, ModelessDisablesTheOwnerUntilClose) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    TxAnimeProgressDialog progress(&owner);
    progress.setCaption("連動データの作成中");
    progress.setInfoLabel("準備中です…");
    progress.setAviFile("/nonexistent/progress.avi");
    progress.setCancelBtnShow(false);
    progress.Show(&owner);

    ASSERT_NE(progress.Handle(), nullptr);
    EXPECT_TRUE(progress.Handle()->isVisible());
    EXPECT_TRUE(progress.Running());
    EXPECT_FALSE(owner.isEnabled());
    // The owner is disabled but its progress window is not, or its cancel button could not be
    // pressed.
    EXPECT_TRUE(progress.Handle()->isEnabled());
    EXPECT_EQ(progress.Handle()->windowTitle(), "連動データの作成中");
    // A missing clip is dropped; the painted animation runs anyway.
    EXPECT_TRUE(progress.AviFile().isEmpty());
    EXPECT_TRUE(progress.AnimeActive());
    EXPECT_EQ(progress.Handle()->CancelButton(), nullptr);

    progress.setInfoLabel("勘定科目を集計しています…");
    EXPECT_EQ(progress.Handle()->Label()->text(), "勘定科目を集計しています…");

    progress.Close();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(progress.Running());
    EXPECT_EQ(progress.Handle(), nullptr);
    EXPECT_FALSE(progress.AnimeActive());
}

TEST(ProgressDialog, DestroyingWithoutCloseEnablesTheOwner) {
    QWidget owner;
    owner.show();
    {
        // The inner block makes the destructor run before the owner is checked. The owner is given
        // to Show alone here, and it must be released all the same.
        TxAnimeProgressDialog progress;
        progress.Show(&owner);
        ASSERT_FALSE(owner.isEnabled());
        QTest::mouseClick(progress.Handle()->CancelButton(), Qt::LeftButton);
        // The click is recorded as a request, which the working code has to ask for.
        EXPECT_TRUE(progress.CancelRequested());
        EXPECT_FALSE(progress.AnimeActive());  // no animation asked for
    }
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressDialog, ModalRunsTheWorkInsideAndClosesAfterIt) {
    QWidget owner;
    owner.show();
    TxAnimeProgressDialog progress(&owner);
    progress.setCommonAVI(aviCopyFiles);
    int runs = 0, closes = 0;
    bool shownDuringWork = false;
    progress.OnShow = [&](QObject* sender) {
        ++runs;
        auto* window = qobject_cast<TxProgressForm*>(sender);
        // Gathered into one flag during the work, because after Show the window is gone and can no
        // longer be asked.
        shownDuringWork = window && window == progress.Handle() && window->isVisible() && progress.Running() &&
                          progress.AnimeActive();
        progress.setInfoLabel("処理中");
    };
    progress.OnClose = [&](QObject*) { ++closes; };
    progress.Show(&owner);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shownDuringWork);
    // Nobody calls Close here: Show does the closing, and OnClose comes once.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(progress.Handle(), nullptr);
    EXPECT_FALSE(progress.Running());
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressDialog, TheHandlersExceptionComesBackAfterTheWindowIsGone) {
    // A type of its own, so that the catch below proves the exception comes back with its type and
    // not as a general error.
    struct WorkFailed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    TxAnimeProgressDialog progress;
    bool windowWasUp = false;
    progress.OnShow = [&](QObject* sender) {
        windowWasUp = static_cast<QWidget*>(sender)->isVisible();
        throw WorkFailed("残高の集計に失敗しました。");
    };
    try {
        progress.Show(nullptr);
        // Reached only if Show swallowed the exception.
        FAIL() << "the handler's error did not come back";
    } catch (const WorkFailed& e) {
        EXPECT_STREQ(e.what(), "残高の集計に失敗しました。");
        EXPECT_EQ(progress.Handle(), nullptr);
        EXPECT_FALSE(progress.Running());
    }
    EXPECT_TRUE(windowWasUp);

    // The component is usable again, and an error is not raised twice.
    progress.OnShow = [](QObject*) {};
    // A handler is set again, so this takes the same route as the failed run. A stored exception
    // that was not dropped would be thrown here.
    EXPECT_NO_THROW(progress.Show(nullptr));
}

// The spinner turns also in a disabled window (greyed there): a still wheel looks like a hang.
TEST(ProgressSpinnerLook, ItsFramesDifferInAnEnabledAndInADisabledWindow) {
    QWidget window;
    window.resize(120, 120);
    auto* spinner = new ProgressSpinner(&window);
    spinner->setGeometry(10, 10, 48, 48);
    window.show();
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        window.setEnabled(enabled);
        spinner->setActive(true);
        // Picture and frame number are taken together before any events run, so both belong to the
        // same frame.
        const QImage before = spinner->grab().toImage();
        const int frame = spinner->frame();
        // Waits in steps of 10 ms and stops as soon as the frame changes. The limit of 10000
        // leaves room for a slow machine.
        for (int waited = 0; spinner->frame() == frame && waited < 10000; waited += 10) QTest::qWait(10);
        ASSERT_NE(spinner->frame(), frame) << "the spinner did not turn";
        EXPECT_NE(spinner->grab().toImage(), before) << "two frames look the same";
        // Stopped so that the disabled pass has to start the animation itself.
        spinner->setActive(false);
    }
}
