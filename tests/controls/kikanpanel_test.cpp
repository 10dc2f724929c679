// The period-range panels as widgets: captions and cells after SetKikan, selection by mouse and
// keys, the report to the owner through OnMouseUp, colours, and failures of owner handlers.
#include "controls/TxKikanPanel12.h"
#include "controls/TxKikanPanel16.h"
#include "controls/TxKikanPanel4.h"
#include "controls/colorvalue.h"
#include "core/messages.h"
#include "tests/controls/support.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace controls;

namespace {

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }

// Takes the place of the message presenter while it exists and answers mrOk at once, so no dialog
// waits for a user. The destructor sets the presenter to null rather than to the previous one, so
// two of these must not be nested.
struct RecordingPresenter : ui::MessagePresenter {
    std::vector<ui::MessageRequest> shown;
    RecordingPresenter() { ui::setMessagePresenter(this); }
    ~RecordingPresenter() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        shown.push_back(r);
        return ui::mrOk;
    }
};

std::vector<QString> captions(const KikanPanelBase& panel) {
    std::vector<QString> out;
    for (int i = 0; i < panel.CellCount(); ++i) out.push_back(panel.Cell(i)->Caption());
    return out;
}

// isEnabledTo leaves the panel's own state out, so this gives the state of each cell even when the
// panel is disabled.
std::vector<bool> enabledCells(const KikanPanelBase& panel) {
    std::vector<bool> out;
    for (int i = 0; i < panel.CellCount(); ++i) out.push_back(panel.Cell(i)->isEnabledTo(&panel));
    return out;
}

// A window with an edit before and after the panel, active, so that focus moves for real.
template <class Panel>
struct Host {
    QWidget window;
    QLineEdit* before;
    Panel* panel;
    QLineEdit* after;
    int mouseUps = 0;
    std::vector<std::pair<int, int>> reported;  // Stno, Edno as the owner read them

    Host() {
        window.resize(420, 120);
        // The edits and the panel are created in tab order: Enter on the panel should lead to the
        // second edit and Up to the first.
        before = new QLineEdit(&window);
        before->setGeometry(10, 10, 100, 24);
        panel = new Panel(&window);
        panel->move(10, 44);
        after = new QLineEdit(&window);
        after->setGeometry(10, 80, 100, 24);
        // Reads the range inside the handler, so the recorded pairs show that the selection is
        // already final when the owner hears of it. A test that sets its own OnMouseUp replaces
        // this and must count for itself.
        panel->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::MouseButtons, Qt::KeyboardModifiers, QPoint) {
            ++mouseUps;
            reported.emplace_back(panel->Stno(), panel->Edno());
        };
        window.show();
        window.activateWindow();
        // Waits for activation and not only for exposure, because hasFocus() is true only in the
        // active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void focusPanel() {
        panel->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(panel->hasFocus());
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The key goes to whatever has the focus now, not always to the panel. After Enter or Tab
        // has moved on, call focusPanel() before sending the panel more keys.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), mods);
    }
    QPoint centreOf(int cell) const { return panel->Cell(cell)->geometry().center(); }
    // Press on one cell, drag to another, release there (the pressed cell holds the mouse).
    void drag(int from, int to) {
        KikanCell* c = panel->Cell(from);
        QTest::mousePress(c, Qt::LeftButton, {}, c->rect().center());
        // The events are sent to the pressed cell, so the target is given in its coordinates. It
        // lies outside the cell's rectangle, with a negative x when the drag goes left.
        const QPoint target = c->mapFrom(panel, centreOf(to));
        QTest::mouseMove(c, target);
        QTest::mouseRelease(c, Qt::LeftButton, {}, target);
    }
};


// Twelve months in groups of three. Cells 3, 7 and 11 hold the dot after a group and cell 15 the
// closing period, so July, the fourth month, is cell 4.
const std::vector<QString> AprilCaptions = {"4", "5", "6", "・", "7", "8", "9", "・",
                                            "10", "11", "12", "・", "1", "2", "3", "決"};

}  // namespace

// ---- 16-period panel: cells after SetKikan

TEST(KikanPanel16, FiscalYearFromAprilCaptionsEveryPeriod) {
    TxKikanPanel16 panel;
    // The arguments are the closing day, the first and last day of the year, and the date from
    // which cells can be selected. With period moving on, the selection then covers everything
    // selectable, here cells 0 to 15.
    panel.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    EXPECT_EQ(captions(panel), AprilCaptions);
    EXPECT_EQ(panel.LastNo(), 15);
    EXPECT_EQ(panel.Stno(), 0);
    EXPECT_EQ(panel.Edno(), 15);
    EXPECT_EQ(panel.StMonthNo(), 0);
    EXPECT_EQ(panel.EdMonthNo(), 15);
    EXPECT_EQ(enabledCells(panel), std::vector<bool>(16, true));
    // Object names count from one: cell 0 is No1 and cell 15 is No16.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(panel.Cell(i)->objectName(), QStringLiteral("No%1").arg(i + 1));

    // Turning period moving off shrinks the range at once to its start cell, so Edno drops from 15
    // to 0. A later SetKikan then selects a single cell as well.
    panel.setKikanMove(false);
    EXPECT_EQ(panel.Edno(), 0);
    panel.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    EXPECT_EQ(panel.Stno(), 0);
    EXPECT_EQ(panel.Edno(), 0);
}

TEST(KikanPanel16, ShortYearsClosingDaysAndStartDates) {
    struct Case {
        const char* name;
        int closingDay;
        Date start, end, first;
        std::vector<QString> captions;  // of the cells that are on
        int firstOn, lastNo, stno;
    };
    // A shorter year uses fewer cells. Six months take six month cells, one dot and the closing
    // cell, eight in all, so the last index is 7.
    const std::vector<Case> cases = {
        {"six months from October", 99, ymd(2024, 10, 1), ymd(2025, 3, 31), ymd(2024, 10, 1),
         {"10", "11", "12", "・", "1", "2", "3", "決"}, 0, 7, 0},
        // The first month closes on 20 May.
        {"closing day 20 from 21 April", 20, ymd(2024, 4, 21), ymd(2025, 4, 20), ymd(2024, 4, 21),
         {"5", "6", "7", "・", "8", "9", "10", "・", "11", "12", "1", "・", "2", "3", "4", "決"}, 0, 15, 0},
        // A start in the fourth fiscal month: cells 0-3 are off but keep their captions.
        {"start in July", 99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 7, 1),
         {"7", "8", "9", "・", "10", "11", "12", "・", "1", "2", "3", "決"}, 4, 15, 4},
        // A closing day the calendar does not know counts the months from the dates as given.
        {"closing day 30", 30, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1), AprilCaptions, 0, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxKikanPanel16 panel;
        panel.SetKikan(c.closingDay, c.start, c.end, c.first);
        EXPECT_EQ(panel.LastNo(), c.lastNo);
        EXPECT_EQ(panel.Stno(), c.stno);
        EXPECT_EQ(panel.Edno(), c.lastNo);
        const std::vector<QString> all = captions(panel);
        const std::vector<bool> on = enabledCells(panel);
        // The end of the slice is exclusive, hence the + 1. For the July start it runs from cell 4
        // to cell 15 and gives twelve captions.
        std::vector<QString> shown(all.begin() + c.firstOn, all.begin() + c.lastNo + 1);
        EXPECT_EQ(shown, c.captions);
        for (int i = 0; i < 16; ++i) {
            const bool expectOn = i >= c.firstOn && i <= c.lastNo;
            EXPECT_EQ(on[i], expectOn) << "cell " << i;
            // Only the cells after the last one must be blank. Those before the start date are off
            // too but keep their text, so they are not checked here.
            if (i > c.lastNo) {
                EXPECT_TRUE(all[i].isEmpty()) << "cell " << i;
            }
        }
    }
    TxKikanPanel16 july;
    july.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 7, 1));
    EXPECT_EQ(captions(july)[0], QStringLiteral("4"));  // off, caption kept

    TxKikanPanel16 six;
    six.SetKikan(99, ymd(2024, 10, 1), ymd(2025, 3, 31), ymd(2024, 10, 1));
    // Month numbers are not cell indexes. The closing cell of this short year has index 7, but
    // both month numbers read 15, the place it has in a full year.
    six.setStno(7);
    EXPECT_EQ(six.EdMonthNo(), 15);  // cell 7 is the closing period
    EXPECT_EQ(six.StMonthNo(), 15);
    six.setEdno(12);                 // clamped to LastNo
    EXPECT_EQ(six.Edno(), 7);
}

// Without the closing period LastNo still counts its cell, 15, while the selection ends one cell
// earlier at 14. Switching the property later changes the cell at once, with no new SetKikan.
TEST(KikanPanel16, KessanOffLeavesTheClosingCellOut) {
    TxKikanPanel16 panel;
    panel.setKESSAN(false);
    panel.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    EXPECT_EQ(panel.LastNo(), 15);
    EXPECT_EQ(panel.Edno(), 14);
    EXPECT_FALSE(panel.Cell(15)->isEnabledTo(&panel));
    EXPECT_TRUE(panel.Cell(15)->Caption().isEmpty());
    EXPECT_EQ(panel.EdMonthNo(), 14);

    panel.setKESSAN(true);
    EXPECT_TRUE(panel.Cell(15)->isEnabledTo(&panel));
    EXPECT_EQ(panel.Cell(15)->Caption(), QStringLiteral("決"));
    EXPECT_EQ(panel.Edno(), 14);  // the range stays as it was
    panel.setKESSAN(false);
    EXPECT_FALSE(panel.Cell(15)->isEnabledTo(&panel));
    EXPECT_TRUE(panel.Cell(15)->Caption().isEmpty());
}

// ---- 16-period panel: mouse

TEST(KikanPanel16, MouseClickDragAndDisabledCells) {
    Host<TxKikanPanel16> h;
    // The start in July turns cells 0 to 3 off, which the drag and the click onto such cells below
    // rely on.
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 7, 1));
    int downs = 0;
    h.panel->OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::MouseButtons, Qt::KeyboardModifiers, QPoint) { ++downs; };

    QTest::mouseClick(h.panel->Cell(6), Qt::LeftButton);
    // The click also gives the panel the focus, so arrow keys can follow directly.
    EXPECT_TRUE(h.panel->hasFocus());
    EXPECT_EQ(h.panel->Stno(), 6);
    EXPECT_EQ(h.panel->Edno(), 6);
    ASSERT_EQ(h.reported.size(), 1u);
    EXPECT_EQ(h.reported[0], std::make_pair(6, 6));
    EXPECT_EQ(downs, 1);

    // Dragging right to left gives the range in order.
    h.drag(12, 5);
    EXPECT_EQ(h.panel->Stno(), 5);
    EXPECT_EQ(h.panel->Edno(), 12);
    EXPECT_EQ(h.reported.back(), std::make_pair(5, 12));

    // A drag that runs onto a cell that is off stops at the last cell it could take.
    h.drag(5, 2);
    EXPECT_EQ(h.panel->Stno(), 5);
    EXPECT_EQ(h.panel->Edno(), 5);

    // Clicking a cell that is off changes nothing.
    h.drag(4, 9);
    QTest::mouseClick(h.panel->Cell(1), Qt::LeftButton);
    EXPECT_EQ(h.panel->Stno(), 4);
    EXPECT_EQ(h.panel->Edno(), 9);

    // Other buttons pass the press on and select nothing; their release is not reported.
    const int ups = h.mouseUps;
    QTest::mouseClick(h.panel->Cell(13), Qt::RightButton);
    EXPECT_EQ(h.panel->Stno(), 4);
    EXPECT_EQ(h.panel->Edno(), 9);
    EXPECT_EQ(h.mouseUps, ups);

    int doubles = 0;
    h.panel->OnDblClick = [&](QObject* sender) {
        EXPECT_EQ(sender, h.panel);
        ++doubles;
    };
    // Press, release, the double click (the second press) and its release.
    QTest::mouseClick(h.panel->Cell(8), Qt::LeftButton);
    QTest::mouseDClick(h.panel->Cell(8), Qt::LeftButton);
    QTest::mouseRelease(h.panel->Cell(8), Qt::LeftButton);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(h.panel->Stno(), 8);
}

TEST(KikanPanel16, MouseWithPeriodMovingOffPicksOneCell) {
    Host<TxKikanPanel16> h;
    h.panel->setKikanMove(false);
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    // The pressed cell 2 stays selected; the move to cell 9 neither extends nor shifts the
    // selection.
    h.drag(2, 9);
    EXPECT_EQ(h.panel->Stno(), 2);
    EXPECT_EQ(h.panel->Edno(), 2);
}

// ---- 16-period panel: keys and focus

TEST(KikanPanel16, ArrowKeysMoveFromTheAnchorNotFromStno) {
    Host<TxKikanPanel16> h;
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    // The two writers change the range but not the anchor, which SetKikan left at cell 0. The
    // Right key therefore goes to 0 + 1 = 1 and not to 5.
    h.panel->setStno(4);
    h.panel->setEdno(4);
    h.focusPanel();
    h.key(Qt::Key_Right);
    EXPECT_EQ(h.panel->Stno(), 1);
    EXPECT_EQ(h.panel->Edno(), 1);
    // The flag marks a selection made by keys that the owner has not been told about yet.
    EXPECT_TRUE(h.panel->KBDMOUSE());
}

TEST(KikanPanel16, ShiftArrowsExtendTheRangeUntilShiftIsReleased) {
    Host<TxKikanPanel16> h;
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    // The click makes cell 5 the anchor for the Shift keys that follow.
    QTest::mouseClick(h.panel->Cell(5), Qt::LeftButton);
    ASSERT_TRUE(h.panel->hasFocus());
    // While Shift is held, Stno keeps the anchor and Edno is the moving end, so the pair may be in
    // reverse order, here 5 and 4. Releasing Shift puts it in order as 4 and 5.
    QTest::keyPress(h.panel, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(h.panel->Stno(), 5);
    EXPECT_EQ(h.panel->Edno(), 4);
    // Cells 4 and 5 already show as the range.
    EXPECT_EQ(h.panel->Cell(4)->Color(), h.panel->BackColor());
    EXPECT_EQ(h.panel->Cell(5)->Color(), h.panel->BackColor());
    QTest::keyRelease(h.panel, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyRelease(h.panel, Qt::Key_Shift);
    EXPECT_EQ(h.panel->Stno(), 4);
    EXPECT_EQ(h.panel->Edno(), 5);

    // The steps go on from the moving end, cell 4, and not from the ordered Edno: 4 to 5 to 6.
    // With the anchor still at 5 this gives the range 5 to 6.
    QTest::keyClick(h.panel, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(h.panel, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyRelease(h.panel, Qt::Key_Shift);
    EXPECT_EQ(h.panel->Stno(), 5);
    EXPECT_EQ(h.panel->Edno(), 6);
}

TEST(KikanPanel16, ArrowsStayWithinTheSelectableCells) {
    Host<TxKikanPanel16> h;
    h.panel->setKikanMove(false);
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 7, 1));
    h.focusPanel();
    h.key(Qt::Key_Left);  // cell 3 is before the start date
    EXPECT_EQ(h.panel->Stno(), 4);
    // Eleven presses already lead from cell 4 to cell 15; the rest show that the selection stops
    // there.
    for (int i = 0; i < 20; ++i) h.key(Qt::Key_Right);
    EXPECT_EQ(h.panel->Stno(), 15);  // no wrap at the closing cell
    EXPECT_EQ(h.panel->Edno(), 15);
    // With period moving off, Shift moves the single cell too.
    h.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(h.panel->Stno(), 14);
    EXPECT_EQ(h.panel->Edno(), 14);
}

// Arrow keys only change the selection. The owner is told once, either by Enter or when the focus
// leaves, in the form of a mouse release.
TEST(KikanPanel16, EnterAndLeavingReportTheKeyboardSelection) {
    Host<TxKikanPanel16> h;
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    int enters = 0, exits = 0;
    h.panel->OnEnter = [&](QObject*) { ++enters; };
    h.panel->OnExit = [&](QObject*) { ++exits; };
    Qt::MouseButtons reportedButtons;
    QPoint reportedPos(-1, -1);
    // Replaces the handler of Host, so it has to keep the count and the recorded pairs up to date
    // itself.
    h.panel->OnMouseUp = [&](QObject*, Qt::MouseButton b, Qt::MouseButtons held, Qt::KeyboardModifiers, QPoint p) {
        EXPECT_EQ(b, Qt::LeftButton);
        reportedButtons = held;
        reportedPos = p;
        ++h.mouseUps;
        h.reported.emplace_back(h.panel->Stno(), h.panel->Edno());
    };

    h.focusPanel();
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(h.panel->KakuteiMode(), false);
    h.key(Qt::Key_Right);
    h.key(Qt::Key_Right);
    // Two arrow presses have moved the selection to cell 2, but the report is still pending.
    EXPECT_EQ(h.mouseUps, 0);
    h.key(Qt::Key_Return);
    ASSERT_EQ(h.mouseUps, 1);
    EXPECT_EQ(h.reported.back(), std::make_pair(2, 2));
    // No mouse is involved: the report made for Enter names the left button as both released and
    // held, at position (0, 0).
    EXPECT_EQ(reportedButtons, Qt::MouseButtons(Qt::LeftButton));
    EXPECT_EQ(reportedPos, QPoint(0, 0));
    EXPECT_FALSE(h.panel->KBDMOUSE());
    EXPECT_TRUE(h.after->hasFocus());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(h.mouseUps, 1);  // Enter reported it; leaving does not again

    // Arrow keys, then Tab away: leaving reports.
    h.focusPanel();
    // The panel remembers where it was when the focus comes back, so Right goes from cell 2 to
    // cell 3.
    h.key(Qt::Key_Right);
    h.key(Qt::Key_Tab);
    EXPECT_TRUE(h.after->hasFocus());
    ASSERT_EQ(h.mouseUps, 2);
    EXPECT_EQ(h.reported.back(), std::make_pair(3, 3));
    EXPECT_FALSE(h.panel->KBDMOUSE());

    // Up goes to the previous control without a report.
    h.focusPanel();
    // No arrow key changed the selection since the last report, so nothing is pending when the
    // focus leaves.
    h.key(Qt::Key_Up);
    EXPECT_TRUE(h.before->hasFocus());
    EXPECT_EQ(h.mouseUps, 2);
}

// Losing the focus to another window is not leaving the panel. The pending state must survive the
// switch, and the report comes only when Tab moves the focus within the window.
TEST(KikanPanel16, AnotherWindowDoesNotTakeThePendingReport) {
    Host<TxKikanPanel16> h;
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    h.focusPanel();
    h.key(Qt::Key_Right);
    QWidget other;
    other.resize(100, 50);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(h.mouseUps, 0);
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    EXPECT_TRUE(h.panel->hasFocus());
    EXPECT_TRUE(h.panel->KBDMOUSE());
    h.key(Qt::Key_Tab);
    ASSERT_EQ(h.mouseUps, 1);
    EXPECT_EQ(h.reported.back(), std::make_pair(1, 1));
}

TEST(KikanPanel16, OwnerKeyHandlerMayConsumeKeys) {
    Host<TxKikanPanel16> h;
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    // Setting the key to 0 in the owner's handler keeps the panel from acting on it, so the
    // selection stays at cell 0.
    h.panel->OnKeyDown = [](QObject*, int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Right) key = 0;
    };
    h.focusPanel();
    h.key(Qt::Key_Right);
    EXPECT_EQ(h.panel->Stno(), 0);
}

// ---- colours

TEST(KikanPanel16, ColoursOfRangeFinalisedMonthsFocusAndDisabledPanel) {
    const controls_test::Pictures pictures;
    Host<TxKikanPanel16> h;
    TxKikanPanel16& p = *h.panel;
    p.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    // Colour values hold blue in the high byte and red in the low one, so 0x800000 is a dark blue.
    EXPECT_EQ(p.BackColor(), 0x800000);
    EXPECT_EQ(p.FontColor(), 0xFFFFFF);
    // With 3 the finalised colours show on cells 0 and 2, while cell 3 keeps the plain button
    // colours. The mode must be on for them to appear.
    p.setKakuteiMNo(3);
    p.setKakuteiMode(true);
    p.setStno(5);
    p.setEdno(8);
    EXPECT_EQ(p.Cell(0)->Color(), 0x4080FF);
    EXPECT_EQ(p.Cell(2)->FontColor(), 0xFFFFFF);
    EXPECT_EQ(p.Cell(3)->Color(), syscolor::BtnFace);
    EXPECT_EQ(p.Cell(3)->FontColor(), syscolor::WindowText);
    for (int i = 5; i <= 8; ++i) EXPECT_EQ(p.Cell(i)->Color(), 0x800000) << i;
    EXPECT_EQ(p.Cell(9)->Color(), syscolor::BtnFace);
    EXPECT_TRUE(pictures.save(p, "kikanpanel16_kakutei"));

    // A new background colour reaches the cells of the current range at once.
    p.setBackColor(0x008000);
    EXPECT_EQ(p.Cell(6)->Color(), 0x008000);

    h.focusPanel();
    EXPECT_TRUE(pictures.save(p, "kikanpanel16_focused"));
    QImage img = p.grab().toImage();
    // The first cell starts at x = 4, so a pixel at x = 2 belongs to the panel itself and shows
    // the frame drawn while it has the focus.
    EXPECT_EQ(img.pixelColor(2, img.height() / 2), QColor(0x80, 0x80, 0x80));  // the grey frame
    h.after->setFocus();
    QCoreApplication::processEvents();

    // A disabled panel still shows its range, but in grey. The finalised colour of cell 0 gives
    // way to the button face, and enabling the panel brings back the chosen background.
    p.setEnabled(false);
    EXPECT_EQ(p.Cell(5)->Color(), 0xC0C0C0);
    EXPECT_EQ(p.Cell(5)->FontColor(), 0x808080);
    EXPECT_EQ(p.Cell(0)->Color(), syscolor::BtnFace);
    EXPECT_EQ(p.Cell(0)->FontColor(), 0x808080);
    EXPECT_TRUE(pictures.save(p, "kikanpanel16_disabled"));
    p.setEnabled(true);
    EXPECT_EQ(p.Cell(5)->Color(), 0x008000);
}

// Pins the byte order: 0x4080FF has red 0xFF, green 0x80 and blue 0x40. A system colour is not
// split into bytes but looked up in the palette, here as the Button role.
TEST(KikanPanel16, ColourValuesBecomeQColors) {
    EXPECT_EQ(qColorFromColorValue(0x800000), QColor(0, 0, 0x80));
    EXPECT_EQ(qColorFromColorValue(0x4080FF), QColor(0xFF, 0x80, 0x40));
    QPalette pal;
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    EXPECT_EQ(qColorFromColorValue(syscolor::BtnFace, pal), QColor(1, 2, 3));
    EXPECT_EQ(colorValueFromRgb(0xFF, 0x80, 0x40), 0x4080FF);
}

// ---- layout and failures

TEST(KikanPanel16, WidthSnapsToWholeCells) {
    const controls_test::Pictures pictures;
    Host<TxKikanPanel16> h;
    // The frame takes 4 pixels on each side, leaving 242 for 16 cells. That is 15 whole pixels per
    // cell, so the width becomes 248. The height loses 3 pixels at top and bottom, 30 - 6 = 24.
    h.panel->resize(250, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.panel->width(), 16 * 15 + 8);
    for (int i = 0; i < 16; ++i) {
        const QRect g = h.panel->Cell(i)->geometry();
        EXPECT_EQ(g, QRect(4 + i * 15, 3, 15, 24)) << i;
    }
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    // Rounds down and not to the nearest: 234 / 16 is about 14.6, so the cells get 14 pixels and
    // the panel 16 * 14 + 8 = 232.
    h.panel->resize(242, 22);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.panel->width(), 232);
    h.panel->setStno(12);
    EXPECT_TRUE(pictures.save(*h.panel, "kikanpanel16_april"));
    h.panel->resize(400, 22);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pictures.save(*h.panel, "kikanpanel16_april_wide"));
}

// An exception from an owner's handler must not run through Qt's event handling. The panel turns
// it into a message that names the class and the event, keeps the selection made by the click and
// goes on taking keys.
TEST(KikanPanel16, FailingOwnerHandlerIsReportedAndThePanelGoesOn) {
    // Declared before the host and so destroyed after it, which leaves a presenter in place while
    // the panel goes away.
    RecordingPresenter presenter;
    Host<TxKikanPanel16> h;
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    h.panel->OnMouseUp = [](QObject*, Qt::MouseButton, Qt::MouseButtons, Qt::KeyboardModifiers, QPoint) {
        throw std::runtime_error("owner failed");
    };
    QTest::mouseClick(h.panel->Cell(3), Qt::LeftButton);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, "owner failed");
    EXPECT_EQ(presenter.shown[0].details, "TxKikanPanel16.MouseUp");
    EXPECT_EQ(h.panel->Stno(), 3);
    h.key(Qt::Key_Right);
    EXPECT_EQ(h.panel->Stno(), 4);
}

// ---- 12-month panel

TEST(KikanPanel12, MonthsPeriodSlotsAndWriters) {
    TxKikanPanel12 panel;
    // This panel has no dot cells and no closing cell, so a full year ends at index 11.
    panel.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    const std::vector<QString> months = {"4", "5", "6", "7", "8", "9", "10", "11", "12", "1", "2", "3"};
    EXPECT_EQ(captions(panel), months);
    EXPECT_EQ(panel.LastNo(), 11);
    EXPECT_EQ(panel.Stno(), 0);
    EXPECT_EQ(panel.Edno(), 11);
    EXPECT_EQ(panel.StMonNo(), 0);
    // The month numbers follow the 16-cell numbering, which has one extra place after every three
    // months. Cell 11 becomes 11 + 3 = 14, and cell 3 becomes 3 + 1 = 4.
    EXPECT_EQ(panel.EdMonNo(), 14);

    panel.setStno(3);
    EXPECT_EQ(panel.StMonNo(), 4);  // the fourth month is period 5
    // The writers clamp and order the pair.
    panel.setEdno(20);
    EXPECT_EQ(panel.Edno(), 11);
    panel.setStno(-2);
    EXPECT_EQ(panel.Stno(), 0);
    // Leaves the range 0 to 5, so the start of 9 set next lies beyond the end and the two change
    // places: 5 to 9.
    panel.setEdno(5);
    panel.setStno(9);
    EXPECT_EQ(panel.Stno(), 5);
    EXPECT_EQ(panel.Edno(), 9);

    // A nine-month year from July: the last three cells are off and blank.
    panel.SetKikan(99, ymd(2024, 7, 1), ymd(2025, 3, 31), ymd(2024, 8, 1));
    EXPECT_EQ(panel.LastNo(), 8);
    EXPECT_EQ(panel.Stno(), 1);
    EXPECT_EQ(panel.Edno(), 8);
    EXPECT_EQ(panel.Cell(0)->Caption(), QStringLiteral("7"));
    EXPECT_FALSE(panel.Cell(0)->isEnabledTo(&panel));
    EXPECT_EQ(panel.Cell(8)->Caption(), QStringLiteral("3"));
    EXPECT_TRUE(panel.Cell(9)->Caption().isEmpty());
    EXPECT_FALSE(panel.Cell(9)->isEnabledTo(&panel));
}

TEST(KikanPanel12, MouseKeysAndTheDoubleReportAfterEnter) {
    const controls_test::Pictures pictures;
    Host<TxKikanPanel12> h;
    h.panel->SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    // A whole drag gives one report, on release, however far it went.
    h.drag(2, 6);
    EXPECT_EQ(h.panel->Stno(), 2);
    EXPECT_EQ(h.panel->Edno(), 6);
    EXPECT_EQ(h.mouseUps, 1);

    // Shift+Left from a single cell works as on the 16-period panel.
    QTest::mouseClick(h.panel->Cell(5), Qt::LeftButton);
    // The anchor stays at cell 5 while the moving end goes to 4 and then 3; releasing Shift orders
    // the pair as 3 to 5.
    QTest::keyPress(h.panel, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyPress(h.panel, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(h.panel->Edno(), 3);
    QTest::keyRelease(h.panel, Qt::Key_Shift);
    EXPECT_EQ(h.panel->Stno(), 3);
    EXPECT_EQ(h.panel->Edno(), 5);
    // A plain arrow starts from the anchor, 5 + 1 = 6, and not from the moving end at cell 3.
    h.key(Qt::Key_Right);
    EXPECT_EQ(h.panel->Stno(), 6);
    EXPECT_EQ(h.panel->Edno(), 6);

    // Enter reports but leaves the report pending: leaving the panel reports once more.
    const int before = h.mouseUps;
    h.key(Qt::Key_Return);
    EXPECT_TRUE(h.after->hasFocus());
    // One report comes from Enter and one from the focus leaving. The 16-cell panel clears its
    // pending flag on Enter and so reports only once.
    EXPECT_EQ(h.mouseUps, before + 2);
    EXPECT_TRUE(pictures.save(*h.panel, "kikanpanel12_april"));
}

// ---- quarter panel

TEST(KikanPanel4, QuartersHalvesAndWrap) {
    const controls_test::Pictures pictures;
    Host<TxKikanPanel4> h;
    TxKikanPanel4& p = *h.panel;
    EXPECT_EQ(p.width(), 80);
    // The quarter captions are there from the start, before SetKikan is called.
    EXPECT_EQ(captions(p), (std::vector<QString>{"1", "2", "3", "4"}));
    // July opens the second quarter, so cell 0 is off and the selection runs from cell 1 to cell
    // 3.
    p.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 7, 1));
    EXPECT_EQ(p.Stno(), 1);
    EXPECT_EQ(p.Edno(), 3);
    EXPECT_EQ(enabledCells(p), (std::vector<bool>{false, true, true, true}));
    EXPECT_TRUE(pictures.save(p, "kikanpanel4_quarters"));

    h.focusPanel();
    // The anchor is cell 1, the start of the selection, so two presses reach cell 3, the last one.
    h.key(Qt::Key_Right);
    h.key(Qt::Key_Right);
    EXPECT_EQ(p.Stno(), 3);
    h.key(Qt::Key_Right);  // wraps to the first cell that is on
    EXPECT_EQ(p.Stno(), 1);
    EXPECT_EQ(p.Edno(), 1);
    QTest::mouseClick(p.Cell(2), Qt::LeftButton);
    EXPECT_EQ(p.Stno(), 2);
    EXPECT_EQ(p.Edno(), 2);

    p.setBtnCnt(3);  // ignored
    EXPECT_EQ(p.BtnCnt(), 4);
    // Two buttons show the halves of the year. The change also resets the selection to both
    // halves, 0 to 1, dropping the quarter picked before.
    p.setBtnCnt(2);
    EXPECT_EQ(captions(p)[0], QStringLiteral("上"));
    EXPECT_EQ(captions(p)[1], QStringLiteral("下"));
    EXPECT_FALSE(p.Cell(2)->isVisibleTo(&p));
    EXPECT_FALSE(p.Cell(3)->isVisibleTo(&p));
    EXPECT_EQ(p.Stno(), 0);
    EXPECT_EQ(p.Edno(), 1);
    // The hidden cells are out of the arrow keys' reach.
    for (int i = 0; i < 3; ++i) h.key(Qt::Key_Right);
    // Checks only the upper bound: wherever the three presses end, it must not be one of the
    // hidden cells 2 and 3.
    EXPECT_LE(p.Stno(), 1);

    // October opens the second half, so cell 1 alone can be selected. The hidden cells count as
    // off too.
    p.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 10, 1));
    EXPECT_EQ(p.Stno(), 1);
    EXPECT_EQ(p.Edno(), 1);
    EXPECT_EQ(enabledCells(p), (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(pictures.save(p, "kikanpanel4_halves"));

    p.setKikanMove(false);
    p.setBtnCnt(4);
    // Back to four quarters with period moving off: all cells are on, but only the first is
    // selected.
    p.SetKikan(99, ymd(2024, 4, 1), ymd(2025, 3, 31), ymd(2024, 4, 1));
    EXPECT_EQ(p.Stno(), 0);
    EXPECT_EQ(p.Edno(), 0);
    EXPECT_EQ(enabledCells(p), std::vector<bool>(4, true));
}
