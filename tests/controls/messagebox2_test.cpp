/*
 * Drives a message box that is filled from a record, by two routes. Most cases call
 * ShowMessageBox2, which hands the question to the presenter that PresenterScope has put in place:
 * a scripted one that records the request, or the widget one that opens a real modal dialog. The
 * others build a TMessageBox2, call Prepare and read its labels, buttons and size without a modal
 * loop. In the modal cases whenModal is given its steps before the blocking call, and those steps
 * must close the box or the call would not return.
 */
#include "controls/TMessageBox2.h"
#include "controls/windowutils.h"
#include "controls/TxCheckBox.h"
#include "controls/WidgetMessagePresenter.h"
#include "controls/dpiscale.h"
#include "core/messageexchange.h"
#include "support.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace controls;
using namespace controls_test;

namespace {

// The record is initialised first, then the texts go to Lines from index 0, so {"1", "", "3"}
// leaves a gap at index 1. The index is not checked, so the list must fit in Lines. The default
// mask 4 is 1 << 2, the OK button.
TMessage2InfoRec lines(std::initializer_list<const char*> texts, uint16_t buttons = 4) {
    TMessage2InfoRec rec;
    InitMessage2InfoRec(2, rec);
    rec.Buttons = buttons;
    std::size_t i = 0;
    for (const char* t : texts) rec.Lines[i++].Text = t;
    return rec;
}

}  // namespace

// Stands in for the browser. The class needs Q_OBJECT because QDesktopServices finds the handler
// method by name, and a Q_OBJECT class in a .cpp file needs the .moc include at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Registered below as the string "open", so a rename here must be made there too.
    void open(const QUrl& url) { opened << url; }
};

TEST(MessageBox2, AsksThroughThePresenterAndTakesTheAgreementBack) {
    ScriptedPresenter presenter;
    PresenterScope scope(&presenter);
    // Runs while ShowMessageBox2 is waiting for its answer. The record is reachable through
    // message2 only during that time, and a tick set there must arrive in the caller's rec.
    presenter.answer = [](const ui::MessageRequest& r) {
        TMessage2InfoRec* shown = currentMessageExchange().message2;
        if (shown) shown->AgreeChecked = true;
        return r.customButtons.at(1).result;
    };
    TMessage2InfoRec rec = lines({"一行目", "", "三行目"}, 0x0F);  // four bits: the first three count
    rec.Caption = "確認";
    rec.Kind = 3;
    rec.AgreeMode = 1;
    rec.AgreeCaption = "内容に同意します";

    EXPECT_EQ(ShowMessageBox2(rec), ui::mrNo);
    EXPECT_TRUE(rec.AgreeChecked);
    ASSERT_EQ(presenter.seen.size(), 1u);
    const ui::MessageRequest& r = presenter.seen[0];
    EXPECT_EQ(r.source, "TMessageBox2");
    EXPECT_EQ(r.kind, ui::MsgKind::Confirmation);
    EXPECT_EQ(r.caption, "確認");
    // Lines are joined with \r. The empty second line keeps its place, hence two in a row, while
    // the unused lines after the third add nothing.
    EXPECT_EQ(r.text, "一行目\r\r三行目");
    // Mask bits 0, 1 and 2 give Yes, No and OK in that order, so at(1) above answers No.
    ASSERT_EQ(r.customButtons.size(), 3u);
    EXPECT_EQ(r.customButtons[0].caption, "はい(&Y)");
    EXPECT_EQ(r.customButtons[2].result, ui::mrOk);
    // Unanswered, a gated box cannot be agreed to: it counts as closed.
    EXPECT_EQ(r.defaultResult, ui::mrCancel);
    // The pointer must be cleared after the call, since the record belongs to the caller and may
    // go away.
    EXPECT_EQ(currentMessageExchange().message2, nullptr);
}

TEST(MessageBox2, EachButtonReturnsItsResult) {
    WidgetMessagePresenter widgets;
    PresenterScope scope(&widgets);
    const auto& table = message2ButtonTable();
    for (std::size_t bit = 0; bit < table.size(); ++bit) {
        SCOPED_TRACE(table[bit].caption);
        // One bit at a time: bit 2 gives mask 4. The chosen button lands in Buttons[0] whatever
        // its bit, and Buttons[1] stays unused.
        TMessage2InfoRec rec = lines({"ボタンの確認"}, static_cast<uint16_t>(1u << bit));
        bool stayedOpen = false;
        whenModal([&](QDialog* d) {
            auto* box = qobject_cast<TMessageBox2*>(d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Buttons[0]->text(), QString::fromUtf8(table[bit].caption));
            EXPECT_FALSE(box->Buttons[1]->isVisible());
            QTest::mouseClick(box->Buttons[0], Qt::LeftButton);
            if (table[bit].result == ui::mrNone) {  // Help leaves the box open; Esc then closes it
                stayedOpen = box->isVisible();
                // A result of mrNone does not end the dialog, so without this key ShowMessageBox2
                // would wait forever.
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        const int result = ShowMessageBox2(rec);
        if (table[bit].result == ui::mrNone) {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(result, ui::mrCancel);
        } else {
            EXPECT_EQ(result, table[bit].result);
        }
    }
}

// The letters of "はい(&Y)" and "いいえ(&N)" answer without Alt; a gated button does not.
TEST(MessageBox2, TheLetterOfAButtonAnswersWithoutAlt) {
    WidgetMessagePresenter widgets;
    PresenterScope scope(&widgets);
    for (Qt::Key key : {Qt::Key_Y, Qt::Key_N}) {
        TMessage2InfoRec rec = lines({"実行しますか？"}, 3);
        whenModal([&](QDialog* d) {
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, key);
            if (d->isVisible()) d->done(-1);  // unanswered: the case fails rather than hangs
        });
        EXPECT_EQ(ShowMessageBox2(rec), key == Qt::Key_Y ? ui::mrYes : ui::mrNo);
    }
    TMessage2InfoRec gated = lines({"データを削除します。"}, 3);
    gated.AgreeMode = 1;
    gated.AgreeCaption = "削除に同意する";
    bool stayed = false;
    whenModal([&](QDialog* d) {
        // Y comes first, while the agreement is unticked, and must be ignored. N is not gated and
        // then closes the box, so the result mrNo also shows that Y was not taken.
        QTest::keyClick(d->focusWidget(), Qt::Key_Y);
        stayed = d->isVisible();
        QTest::keyClick(d->focusWidget(), Qt::Key_N);
        if (d->isVisible()) d->done(-1);
    });
    EXPECT_EQ(ShowMessageBox2(gated), ui::mrNo);
    EXPECT_TRUE(stayed) << "Yes waits for the agreement";
}

TEST(MessageBox2, TheAgreementGatesTheFirstButton) {
    WidgetMessagePresenter widgets;
    PresenterScope scope(&widgets);
    // 12 is 8 + 4, bits 2 and 3. The lower bit comes first, so OK is Buttons[0], the button that
    // the agreement gates.
    TMessage2InfoRec rec = lines({"データを削除します。"}, 12);
    rec.AgreeMode = 1;
    rec.AgreeCaption = "削除に同意する";
    whenModal([&](QDialog* d) {
        auto* box = qobject_cast<TMessageBox2*>(d);
        EXPECT_TRUE(box->pnlAgree->isVisible());
        EXPECT_EQ(box->focusWidget(), box->btnAgree);
        EXPECT_FALSE(box->Buttons[0]->isEnabled());
        EXPECT_TRUE(box->Buttons[1]->isEnabled());
        box->btnAgree->click();
        EXPECT_TRUE(box->Buttons[0]->isEnabled());
        box->btnAgree->click();
        EXPECT_FALSE(box->Buttons[0]->isEnabled());
        // The third click leaves the box ticked (on, off, on). OK can then be pressed, and
        // AgreeChecked comes back true.
        box->btnAgree->click();
        QTest::mouseClick(box->Buttons[0], Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageBox2(rec), ui::mrOk);
    EXPECT_TRUE(rec.AgreeChecked);

    // Another mode shows the box without the condition; a caption of spaces shows none.
    TMessageBox2 box;
    // The modal run above left this true. It is reset so that an enabled first button cannot be
    // put down to an agreement already given.
    rec.AgreeChecked = false;
    rec.AgreeMode = 2;
    box.Prepare(rec);
    // isHidden, not isVisible: this box is never shown, and a child of an unshown window is not
    // visible in any case.
    EXPECT_FALSE(box.pnlAgree->isHidden());
    EXPECT_TRUE(box.Buttons[0]->isEnabled());
    rec.AgreeMode = 1;
    rec.AgreeCaption = "   ";
    box.Prepare(rec);
    EXPECT_TRUE(box.pnlAgree->isHidden());
    EXPECT_TRUE(box.Buttons[0]->isEnabled());
}

TEST(MessageBox2, CtrlCPutsTheMessageOnTheClipboard) {
    TMessage2InfoRec rec = lines({"保存しました。", "", "続けますか？"});
    rec.Caption = "情報";
    // Ten rows follow the second rule, each ended by \r\n: three from the record, the empty one
    // included, and seven unused.
    const QString expected = QString(27, u'-') + "\r\n情報\r\n" + QString(27, u'-') + "\r\n" +
                             "保存しました。\r\n\r\n続けますか？\r\n" + QString("\r\n").repeated(7);
    for (bool keypad : {false, true}) {
        // Cleared in each pass, or the second key could pass on the text left by the first.
        QGuiApplication::clipboard()->clear();
        TMessageBox2 box;
        box.Prepare(rec);
        box.show();
        box.Buttons[0]->setFocus();
        if (keypad) QTest::keyClick(box.Buttons[0], Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier);
        else QTest::keyClick(box.Buttons[0], Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
        EXPECT_TRUE(box.isVisible());
    }
}

TEST(MessageBox2, TheBoxIsSizedToItsLines) {
    TMessageBox2 box;
    const auto s = [&](int v) { return scaleFrom96(v, &box); };
    // For n lines the text area is 24 + 24 * (n + 1): one line gives 72, three give 120, and five
    // with a gap give 168. Ten would give 288 but stop at 265.
    struct Case {
        TMessage2InfoRec rec;
        int height;
    } cases[] = {
        {lines({"一行"}), s(38) + s(72)},                       // two rows
        {lines({"1", "2", "3"}), s(38) + s(24 + 24 * 4)},        // one empty row below the last
        {lines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), s(38) + s(265)},
        // A gap in the middle keeps its row, and the lines after it stay inside the box.
        {lines({"1", "", "", "", "5"}), s(38) + s(24 + 24 * 6)},
    };
    for (const Case& c : cases) {
        box.Prepare(c.rec);
        EXPECT_EQ(box.height(), c.height);
        EXPECT_GE(box.width(), s(500) + s(30));
        const int shown = message2ShownLines(c.rec);
        // The last shown line has the index shown - 1, so a record without lines has no label to
        // check.
        if (shown > 0) {
            EXPECT_LE(box.Labels[shown - 1]->geometry().bottom(), box.pnlBottom->y());
        }
    }
    TMessage2InfoRec agree = lines({"一行"});
    agree.AgreeMode = 3;
    agree.AgreeCaption = "同意する";
    box.Prepare(agree);
    // The agreement adds 32 to the 72 of one line. The parts are scaled one by one, as rounding
    // could make s(72 + 32) differ by a pixel.
    EXPECT_EQ(box.height(), s(38) + s(72) + s(32));
}

TEST(MessageBox2, TheBoxIsWideEnoughForItsCaption) {
    TMessageBox2 box;
    TMessage2InfoRec rec = lines({"一行"});
    // The text is one short line, so any width beyond the usual minimum has to come from the
    // caption.
    rec.Caption = "内訳概況書のザルフェ from ゼルマー財務（内訳書）　データ選択の確認とデータの再構築";
    box.Prepare(rec);
    EXPECT_GE(box.width(), TitleBarWidth(&box, box.windowTitle()));
}

TEST(MessageBox2, NumberedMessagesComeFromTheCatalogue) {
    TMessage2InfoRec rec = lines({"置き換えられる"});
    rec.MsgNo = 268443665;
    rec.AgreeMode = 1;
    rec.AgreeCaption = "同意";
    ASSERT_TRUE(applyMessage2Catalogue(rec));
    // The catalogue entry overwrites the record in place, and the number goes back to 0. Caption,
    // kind, buttons and lines now hold the message itself.
    EXPECT_EQ(rec.MsgNo, 0);
    EXPECT_EQ(rec.Kind, 3);
    EXPECT_EQ(rec.Buttons, 12);
    EXPECT_EQ(rec.Caption, "確認");
    EXPECT_EQ(rec.Lines[0].Text, "会計データと連動する項目を「自動取得」に切り替えます。");
    EXPECT_EQ(rec.Lines[2].Color, 0x0000FF);
    EXPECT_EQ(rec.Lines[1].Color, 0);
    EXPECT_EQ(rec.Lines[3].Text, "");
    EXPECT_EQ(rec.AgreeMode, 0);  // a numbered message never shows the check box

    // A number that is not found returns false and leaves the caller's own text to be shown.
    TMessage2InfoRec unknown = lines({"そのまま"});
    unknown.MsgNo = 12345;
    EXPECT_FALSE(applyMessage2Catalogue(unknown));
    EXPECT_EQ(unknown.Lines[0].Text, "そのまま");

    TMessage2InfoRec damaged;
    damaged.MsgNo = 0x1030;
    TMessageBox2 box;
    // Prepare looks up the number itself. The record carries no text or caption of its own, and
    // still the box gets a title and a single OK button.
    box.Prepare(damaged);
    EXPECT_EQ(box.windowTitle(), "エラー");
    EXPECT_EQ(box.Buttons[0]->text(), "OK(&O)");
    EXPECT_TRUE(box.Buttons[1]->isHidden());
}

TEST(MessageBox2, EscAndTheCloseBoxReturnTwo) {
    WidgetMessagePresenter widgets;
    PresenterScope scope(&widgets);
    // Mask 3 offers Yes and No only, so mrCancel can come from no button, just from the closing.
    TMessage2InfoRec rec = lines({"閉じる"}, 3);
    whenModal([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageBox2(rec), ui::mrCancel);
    whenModal([](QDialog* d) { d->close(); });
    EXPECT_EQ(ShowMessageBox2(rec), ui::mrCancel);
}

TEST(MessageBox2, ALinkedLineOpensItsAddress) {
    UrlCatcher catcher;
    // From here on, https addresses go to the catcher and no browser starts.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    TMessage2InfoRec rec = lines({"詳しくは", "サポートページ"});
    rec.Lines[1].Link = "https://support.example.jp/faq";
    rec.Lines[0].Color = 0x008000;
    TMessageBox2 box;
    box.Prepare(rec);
    box.show();
    QLabel* link = box.Labels[1];
    EXPECT_EQ(box.Labels[0]->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
    // A link needs no Color of its own: it is blue and underlined, and turns purple (128, 0, 128)
    // once clicked.
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(link->font().underline());
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("https://support.example.jp/faq"));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(128, 0, 128));
    // A line without a Link ignores the click, so the count stays at 1.
    QTest::mouseClick(box.Labels[0], Qt::LeftButton);
    EXPECT_EQ(catcher.opened.size(), 1);
    // The handler is registered for the whole process, so it is taken back before the local
    // catcher goes.
    QDesktopServices::unsetUrlHandler("https");

    // Loading again resets the lines.
    box.Prepare(lines({"普通の行"}));
    EXPECT_FALSE(box.Labels[1]->font().underline());
    EXPECT_TRUE(box.Labels[1]->text().isEmpty());
}

#include "messagebox2_test.moc"
