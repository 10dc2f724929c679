#include "controls/StandardMessageDialog.h"
#include "controls/TMessageBox.h"
#include "controls/TMessageInfoRec.h"
#include "controls/TxCheckBox.h"
#include "controls/TxPlButton.h"
#include "controls/WidgetMessagePresenter.h"
#include "controls/dpiscale.h"
#include "controls/windowutils.h"
#include "core/messageexchange.h"
#include "support.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace controls;
using namespace controls_test;

TEST(MessageBox, AsksThroughThePresenter) {
    ScriptedPresenter presenter;
    PresenterScope scope(&presenter);
    // The box lives only for the call: look at it while the presenter is asked.
    bool sawBox = false;
    std::size_t detailLines = 0;
    bool okEnabled = true;
    presenter.answer = [&](const ui::MessageRequest&) {
        if (TMessageBox* box = currentMessageExchange().messageBox) {
            sawBox = true;
            detailLines = box->DetailLines().size();
            okEnabled = box->btnOK->isEnabled();
        }
        return ui::mrOk;
    };
    TMessageInfoRec rec;
    InitMessageInfoRec(rec);
    rec.Kind = 2;
    rec.Caption = "データの削除";
    rec.MainText = "選択したデータを削除します。";
    rec.Details = {"【データ名】", "　株式会社見本"};
    EXPECT_EQ(ShowMessageBox(rec), ui::mrOk);
    ASSERT_EQ(presenter.seen.size(), 1u);
    const ui::MessageRequest& r = presenter.seen[0];
    EXPECT_EQ(r.source, "TMessageBox");
    EXPECT_EQ(r.caption, "データの削除");
    EXPECT_EQ(r.text, "選択したデータを削除します。");
    EXPECT_EQ(r.details, "【データ名】\r　株式会社見本");
    EXPECT_EQ(r.buttons, ui::MsgButtons::OkCancel);
    EXPECT_EQ(r.defaultResult, ui::mrCancel);
    ASSERT_TRUE(sawBox);
    EXPECT_EQ(detailLines, 2u);
    EXPECT_FALSE(okEnabled);
}

TEST(MessageBox, KindsButtonsAndResults) {
    WidgetMessagePresenter widgets;
    PresenterScope scope(&widgets);
    TMessageInfoRec rec;
    InitMessageInfoRec(rec);
    rec.MainText = "このデータは使用中のため処理が行えません。";

    // Kind 1: one button captioned OK that returns 1; no detail lines: no memo, a shorter box.
    rec.Kind = 1;
    whenModal([](QDialog* d) {
        auto* box = qobject_cast<TMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->btnOK->isHidden());
        EXPECT_EQ(box->btnCancel->CaptionA().Caption(), "OK");
        EXPECT_TRUE(box->MessageArea->isHidden());
        EXPECT_TRUE(box->cboxAgree->isHidden());
        EXPECT_EQ(box->height(), scaleFrom96(293, box) - scaleFrom96(156, box));
        EXPECT_EQ(box->focusWidget(), box->btnCancel);
        QTest::mouseClick(box->btnCancel, Qt::LeftButton, {}, QPoint(10, 10));
    });
    EXPECT_EQ(ShowMessageBox(rec), ui::mrOk);

    // Kind 0 with details: OK, Cancel, Esc, and F12 pressing OK.
    rec.Kind = 0;
    rec.Details = {"【データフォルダ】", "　/srv/data/0001"};
    struct Case {
        std::function<void(TMessageBox*)> act;
        int result;
    } cases[] = {
        {[](TMessageBox* b) { QTest::mouseClick(b->btnOK, Qt::LeftButton, {}, QPoint(10, 10)); }, ui::mrOk},
        {[](TMessageBox* b) { QTest::keyClick(b->btnCancel, Qt::Key_Return); }, ui::mrCancel},
        {[](TMessageBox* b) { QTest::keyClick(b->btnCancel, Qt::Key_Escape); }, ui::mrCancel},
        {[](TMessageBox* b) { QTest::keyClick(b->btnCancel, Qt::Key_F12); }, ui::mrOk},
    };
    for (const Case& c : cases) {
        whenModal([&](QDialog* d) {
            auto* box = qobject_cast<TMessageBox*>(d);
            EXPECT_FALSE(box->MessageArea->isHidden());
            EXPECT_EQ(box->MessageArea->toPlainText(), "【データフォルダ】\n　/srv/data/0001");
            EXPECT_EQ(box->height(), scaleFrom96(293, box));
            c.act(box);
        });
        EXPECT_EQ(ShowMessageBox(rec), c.result);
    }
}

TEST(MessageBox, TheAgreementGatesOkOnlyInKindTwo) {
    TMessageBox box;
    box.Kind = 2;
    box.AgreeCaption = "データの削除に同意します";
    box.Prepare(1);
    EXPECT_FALSE(box.cboxAgree->isHidden());
    EXPECT_EQ(box.cboxAgree->text(), "データの削除に同意します");
    EXPECT_FALSE(box.btnOK->isEnabled());
    box.cboxAgree->click();
    EXPECT_TRUE(box.btnOK->isEnabled());
    box.cboxAgree->click();
    EXPECT_FALSE(box.btnOK->isEnabled());

    box.Kind = 3;
    box.Prepare(1);
    EXPECT_FALSE(box.cboxAgree->isChecked());
    EXPECT_TRUE(box.btnOK->isEnabled());
    // The check box stays above the buttons in the shorter box without details.
    EXPECT_LT(box.cboxAgree->geometry().bottom(), box.pnlBottom->y());
    EXPECT_GT(box.cboxAgree->y(), box.lblMain->geometry().bottom());
}

TEST(StandardMessageDialog, ButtonsDefaultsAndDetails) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Error;
    r.text = "基本情報の取得に失敗しました。\r";
    r.details = "IBXエラーコード:335544665\rviolation of PRIMARY or UNIQUE KEY";
    r.buttons = ui::MsgButtons::YesNo;
    r.defaultResult = ui::mrNo;
    StandardMessageDialog box(r);
    ASSERT_EQ(box.buttons().size(), 2u);
    EXPECT_EQ(box.buttons()[0]->text(), "はい(&Y)");
    EXPECT_TRUE(box.buttonFor(ui::mrNo)->isDefault());
    ASSERT_NE(box.detailsArea(), nullptr);
    EXPECT_EQ(box.detailsArea()->toPlainText(), "IBXエラーコード:335544665\nviolation of PRIMARY or UNIQUE KEY");
    whenModal([&](QDialog* d) { QTest::mouseClick(box.buttonFor(ui::mrNo), Qt::LeftButton); });
    EXPECT_EQ(box.exec(), ui::mrNo);

    // Through the presenter: askYesNo and an error with details.
    WidgetMessagePresenter widgets;
    PresenterScope scope(&widgets);
    whenModal([](QDialog* d) {
        auto* std = qobject_cast<StandardMessageDialog*>(d);
        ASSERT_NE(std, nullptr);
        QTest::mouseClick(std->buttonFor(ui::mrYes), Qt::LeftButton);
    });
    EXPECT_TRUE(ui::askYesNo("終了してもよろしいですか？"));
    whenModal([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });  // one OK: Esc answers it
    ui::showError("接続できません。", "335544721");
}

// Esc answers the box as Qt's own boxes do: Cancel where there is one, No on a question without
// Cancel (also when Yes is the default, so that Esc then Enter never answers Yes), the only button
// of a one-button box.
TEST(StandardMessageDialog, EscAnswersCancelOrNo) {
    struct Case {
        ui::MsgButtons buttons;
        int defaultResult;
        int escape;
    };
    const std::vector<Case> cases = {
        {ui::MsgButtons::YesNo, ui::mrYes, ui::mrNo},
        {ui::MsgButtons::YesNo, ui::mrNo, ui::mrNo},
        {ui::MsgButtons::YesNoCancel, ui::mrYes, ui::mrCancel},
        {ui::MsgButtons::OkCancel, ui::mrOk, ui::mrCancel},
        {ui::MsgButtons::Ok, ui::mrNone, ui::mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons) * 100 + c.defaultResult);
        ui::MessageRequest r;
        r.kind = ui::MsgKind::Confirmation;
        r.text = "履歴を削除します。よろしいですか？";
        r.buttons = c.buttons;
        r.defaultResult = c.defaultResult;
        StandardMessageDialog box(r);
        bool closedByEsc = false;
        whenModal([&](QDialog* d) {
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
            closedByEsc = !d->isVisible();
            if (!closedByEsc) d->done(ui::mrNone);
        });
        EXPECT_EQ(box.exec(), c.escape);
        EXPECT_TRUE(closedByEsc);
    }
}

// The letter of a button answers without Alt, whatever control has the focus; a letter of no
// button leaves the box up.
TEST(StandardMessageDialog, TheLetterOfAButtonAnswersWithoutAlt) {
    struct Case {
        ui::MsgButtons buttons;
        Qt::Key key;
        int result;
    } cases[] = {
        {ui::MsgButtons::YesNo, Qt::Key_N, ui::mrNo},
        {ui::MsgButtons::YesNo, Qt::Key_Y, ui::mrYes},
        {ui::MsgButtons::YesNoCancel, Qt::Key_N, ui::mrNo},
        {ui::MsgButtons::RetryCancel, Qt::Key_R, ui::mrRetry},
        {ui::MsgButtons::AbortRetryIgnore, Qt::Key_I, ui::mrIgnore},
    };
    for (const Case& c : cases) {
        ui::MessageRequest r;
        r.kind = ui::MsgKind::Confirmation;
        r.text = "実行しますか？";
        r.buttons = c.buttons;
        r.defaultResult = ui::mrYes;
        StandardMessageDialog box(r);
        bool stayed = false;
        whenModal([&](QDialog* d) {
            QWidget* focused = d->focusWidget() ? d->focusWidget() : d;
            QTest::keyClick(focused, Qt::Key_X);
            stayed = d->isVisible();
            QTest::keyClick(focused, c.key);
            if (d->isVisible()) d->done(-1);  // unanswered: the case fails rather than hangs
        });
        EXPECT_EQ(box.exec(), c.result) << c.key;
        EXPECT_TRUE(stayed) << "X is no button's letter";
    }
}

// A message is read in its lines: the box widens to the longest line (up to its limit) rather
// than breaking Japanese text at a guessed width, and it is wide enough for its caption.
TEST(StandardMessageDialog, TheBoxIsSizedToItsTextAndCaption) {
    struct Case {
        const char* text;
        const char* caption;
    } cases[] = {
        {"中間ファイル名が入力されていません。中間ファイル名を入力して下さい。", ""},
        {"一行目です。\r二行目は一行目より長い行になっています。最後まで一行で読めます。", "ザルフェ"},
        {"はい。", "内訳概況書のザルフェ from ゼルマー財務（内訳書）"},
    };
    for (const Case& c : cases) {
        ui::MessageRequest r;
        r.kind = ui::MsgKind::Warning;
        r.text = c.text;
        r.caption = c.caption;
        StandardMessageDialog box(r);
        box.show();
        QApplication::processEvents();
        QLabel* text = box.textLabel();
        const QFontMetrics metrics(text->font());
        for (const QString& line : text->text().split(QLatin1Char('\n')))
            EXPECT_LE(metrics.horizontalAdvance(line), text->contentsRect().width()) << line.toStdString();
        // Wrapped at the label's width, the text takes no more rows than it has lines.
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, text->contentsRect().width(), 10000), Qt::TextWordWrap, text->text());
        const QRect unwrapped = metrics.boundingRect(QRect(0, 0, 100000, 10000), 0, text->text());
        EXPECT_EQ(wrapped.height(), unwrapped.height()) << "one row to a line: " << c.text;
        EXPECT_GE(box.width(), TitleBarWidth(&box, box.windowTitle())) << c.caption;
        box.hide();
    }
}

