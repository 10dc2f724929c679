// The communication settings screen as a widget (offscreen) on a copy of the demo installation:
// the ID stored without hyphens (ACCDEF1 in mode 1, TUSIN_ID in mode 2) and shown again with
// them, the key filter, Esc, the refusal of what is not letters and digits, the masked password,
// and the cloud-share variant with its area choice.
#include "comm/TfrmTusinSettei.h"
#include "comm/tusinsettei.h"
#include "controls/TxEdit.h"
#include "controls/TxMaskEdit.h"
#include "controls/TxPlButton.h"
#include "controls/TxRadioButton.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "tests/comm/tusinfixture.h"
#include "tests/controls/support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "controls/WidgetMessagePresenter.h"

#include <gmock/gmock.h>

#include <cstdio>

#include <functional>

namespace {

class TusinSettei : public tusintest::TusinTest {
protected:
    std::string value(const std::string& sql) {
        auto a = attachCompany(1);
        return dstest::scalar(a, sql);
    }
    void set(const std::string& sql) {
        auto a = attachCompany(1);
        dstest::exec(a, sql);
    }
    // The screen of a mode, shown modelessly and kept after its close.
    std::unique_ptr<TfrmTusinSettei> open(int mode) {
        auto f = std::make_unique<TfrmTusinSettei>();
        f->KeepOnClose = true;
        f->SetParams({"SyoriType=" + std::to_string(mode)});
        EXPECT_EQ(f->Execute(false), 1) << ui.texts();
        f->activateWindow();
        return f;
    }
    // Runs step once the modal form's loop runs (posted again until then; no clock involved).
    static void whenModal(QWidget& form, std::function<void()> step) {
        QTimer::singleShot(0, &form, [&form, step] {
            if (QApplication::activeModalWidget() != &form)
                whenModal(form, step);
            else
                step();
        });
    }
    static void retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, text);
    }
};

TEST(TusinSetteiText, IdsAreJoinedAndShownAgain) {
    EXPECT_EQ(JoinConId("abcd-1234-5678"), "abcd12345678");
    EXPECT_EQ(JoinConId("ab  -    -    "), "ab          ");
    EXPECT_EQ(ShowConId("abcd12345678"), "abcd-1234-5678");
    EXPECT_EQ(ShowConId(" abcd 1234 5678 "), "abcd-1234-5678");
    EXPECT_EQ(ShowConId("abcd1234567"), "");
    EXPECT_TRUE(ConIdStorable(""));
    EXPECT_TRUE(ConIdStorable("            "));
    EXPECT_TRUE(ConIdStorable("abcd12345678"));
    EXPECT_FALSE(ConIdStorable("abcd1234567!"));
    EXPECT_FALSE(ConIdStorable("abcd 1234567"));
    EXPECT_TRUE(PasswordStorable("ABC123"));
    EXPECT_TRUE(PasswordStorable(""));
    EXPECT_FALSE(PasswordStorable("ABC1234"));
    EXPECT_FALSE(PasswordStorable("AB C1"));
    EXPECT_FALSE(PasswordStorable("ab-12"));
}

TEST_F(TusinSettei, ModeOneStoresTheIdWithoutHyphensAndEscChangesNothing) {
    set("UPDATE ACCDEF1 SET WEB_HOLDER='wxyz99998888', PASWORD='old1' WHERE REC=1");
    openCompany(1);
    auto f = open(1);
    EXPECT_EQ(f->txtConID->displayText(), QStringLiteral("wxyz-9999-8888"));
    EXPECT_EQ(f->txtConPasswd->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f->CheckBox1->isHidden());

    // Esc puts the loaded values back and the screen stays open; nothing is stored.
    retype(f->txtConID, QStringLiteral("abcd11112222"));
    retype(f->txtConPasswd, QStringLiteral("new9"));
    QTest::keyClick(f->txtConPasswd, Qt::Key_Escape);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->txtConID->displayText(), QStringLiteral("wxyz-9999-8888"));
    EXPECT_EQ(f->txtConPasswd->text(), QStringLiteral("old1"));
    EXPECT_EQ(value("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1"), "wxyz99998888");

    // Typed with hyphens and a stray character: stored as the twelve letters and digits.
    retype(f->txtConID, QStringLiteral("abcd-1234-5678"));
    retype(f->txtConPasswd, QStringLiteral("a!b 12"));
    EXPECT_EQ(f->txtConPasswd->text(), QStringLiteral("ab12"));
    f->CheckBox1->setChecked(true);
    QTest::keyClick(f->txtConPasswd, Qt::Key_F12);
    EXPECT_FALSE(f->isVisible()) << ui.texts();
    EXPECT_EQ(value("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1"), "abcd12345678");
    EXPECT_EQ(value("SELECT PASWORD FROM ACCDEF1 WHERE REC=1"), "ab12");
    EXPECT_EQ(value("SELECT ATEXT FROM ACCREG WHERE AGROUP='通信設定' AND ACODE='クラウド区分'"), "1");
    EXPECT_EQ(AccInf.WEB_HOLDER, "abcd12345678");

    // Opened again: shown with hyphens.
    auto g = open(1);
    EXPECT_EQ(g->txtConID->displayText(), QStringLiteral("abcd-1234-5678"));
    EXPECT_TRUE(g->CheckBox1->isChecked());
}

TEST_F(TusinSettei, ModeTwoStoresTheCashBookIdInTusinId) {
    set("UPDATE TUSIN_ID SET HOLDER='abc', PASWORD='' WHERE REC=1");
    openCompany(1);
    const std::string relayId = value("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1");
    auto f = open(2);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("現金出納帳通信設定"));
    EXPECT_TRUE(f->CheckBox1->isHidden());
    // A stored ID of fewer than twelve characters loads as an empty field.
    EXPECT_EQ(f->ConIdText(), "    -    -    ");
    retype(f->txtConID, QStringLiteral("CB0000000007"));
    retype(f->txtConPasswd, QStringLiteral("cash12"));
    f->F1Click(f->F12);
    EXPECT_FALSE(f->isVisible()) << ui.texts();
    EXPECT_EQ(value("SELECT HOLDER FROM TUSIN_ID WHERE REC=1"), "CB0000000007");
    EXPECT_EQ(value("SELECT PASWORD FROM TUSIN_ID WHERE REC=1"), "cash12");
    EXPECT_EQ(value("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1"), relayId);
    EXPECT_EQ(AccInf.TusinHolder[1], "CB0000000007");
}

// What a paste could bring in is refused on saving; the screen stays open and nothing changes.
TEST_F(TusinSettei, OnlyLettersAndDigitsAreStored) {
    set("UPDATE ACCDEF1 SET WEB_HOLDER='wxyz99998888', PASWORD='old1' WHERE REC=1");
    openCompany(1);
    auto f = open(1);
    f->txtConPasswd->setText(QStringLiteral("a b;1"));
    f->F1Click(f->F12);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(ui.saw("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。")) << ui.texts();
    EXPECT_EQ(value("SELECT PASWORD FROM ACCDEF1 WHERE REC=1"), "old1");
    // An ID half typed is refused the same way.
    f->txtConPasswd->setText(QStringLiteral("ok1"));
    retype(f->txtConID, QStringLiteral("abcd12"));
    ui.seen.clear();
    f->F1Click(f->F12);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(ui.saw("通信ＩＤを設定する場合はスペース無しの英数12桁で入力して下さい。")) << ui.texts();
    EXPECT_EQ(value("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1"), "wxyz99998888");
    f->KeepOnClose = true;
    f->txtConID->clear();
    // An empty ID is stored after the question whether to end without one.
    ui.seen.clear();
    f->F1Click(f->F12);
    EXPECT_TRUE(ui.saw("通信設定を終了しますか？")) << ui.texts();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(value("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1"), "");
}

// The cloud-share variant runs modally: the steps are taken from inside its loop.
TEST_F(TusinSettei, TheCloudShareVariantSavesOnlyWithF12) {
    set("UPDATE ACCDEF1 SET WEB_HOLDER='', PASWORD='', CLOUD_LINE=0 WHERE REC=1");
    const std::string folder = folderOf(1);
    SystemDef.JobLevel = 9;  // the administrator: every facility
    struct Case {
        const char* name;
        bool choose;  // the area choice, else Esc
        int result;
        const char* holder;
        const char* line;
    };
    for (const Case& c : std::vector<Case>{{"Esc", false, 9, "", "0"}, {"area 4", true, 0, "abcd12345678", "4"}}) {
        SCOPED_TRACE(c.name);
        TfrmTusinSettei f;
        f.ChooseArea = [](int type, const std::string&, int& area, std::string& name, std::string&) {
            EXPECT_EQ(type, 25);
            area = 4;
            name.clear();
            return true;
        };
        whenModal(f, [&] {
            EXPECT_TRUE(f.RadioButton2->isChecked());
            EXPECT_EQ(f.Label5->text(), QStringLiteral("領域選択：　　 No. --"));
            f.RadioButton1->setChecked(true);
            retype(f.txtConID, QStringLiteral("abcd12345678"));
            retype(f.txtConPasswd, QStringLiteral("pw12"));
            if (c.choose)
                f.btnKyouyu->Click();
            else
                QTest::keyClick(f.txtConPasswd, Qt::Key_Escape);
        });
        EXPECT_EQ(f.CloudShareSetting(folder), c.result) << ui.texts();
        EXPECT_EQ(value("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1"), c.holder);
        EXPECT_EQ(value("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1"), c.line);
        EXPECT_EQ(f.NewAreaChosen, c.choose);
        EXPECT_EQ(f.CloudLineAtClose, c.choose ? 4 : 0);
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());  // released again
    }
}

// The area choice is made by the keyboard: the focused radio button shows its focus frame as
// soon as the screen opens, not only after the first key.
TEST_F(TusinSettei, TheCloudShareVariantShowsItsFocusFromTheStart) {
    set("UPDATE ACCDEF1 SET CLOUD_LINE=0 WHERE REC=1");
    SystemDef.JobLevel = 9;
    TfrmTusinSettei f;
    bool focused = false, framed = false;
    whenModal(f, [&] {
        focused = QTest::qWaitForWindowActive(&f) && f.RadioButton2->hasFocus();
        framed = controls_test::drawsFocusFrame(f.RadioButton2);
        QTest::keyClick(f.RadioButton2, Qt::Key_Escape);
    });
    EXPECT_EQ(f.CloudShareSetting(folderOf(1)), 9) << ui.texts();
    EXPECT_TRUE(focused);
    EXPECT_TRUE(framed);
}

}  // namespace

namespace {

// For a look by hand under X (--gtest_also_run_disabled_tests): the relay settings, the cash-book
// settings and the cloud-share variant, one after the other, each until it is closed.
TEST_F(TusinSettei, DISABLED_LookAtTheSettingsScreens) {
    set("UPDATE ACCDEF1 SET WEB_HOLDER='wxyz99998888', PASWORD='old1', CLOUD_LINE=0 WHERE REC=1");
    controls::WidgetMessagePresenter shown;  // the real message boxes
    ui::setMessagePresenter(&shown);
    SystemDef.JobLevel = 9;
    openCompany(1);
    for (int mode : {1, 2}) {
        TfrmTusinSettei f;
        f.SetParams({"SyoriType=" + std::to_string(mode)});
        f.Execute(true);
    }
    DM->fnAccDatDisconnected(folderOf(1), false, false);
    TfrmTusinSettei f;
    f.ChooseArea = [](int, const std::string&, int& area, std::string& name, std::string&) {
        area = 3;
        name.clear();
        return true;
    };
    std::printf("cloud-share result %d, area %d\n", f.CloudShareSetting(folderOf(1)), f.CloudLineAtClose);
    std::printf("stored %s / %s / line %s\n", value("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1").c_str(),
                value("SELECT TRIM(HOLDER) FROM TUSIN_ID WHERE REC=1").c_str(),
                value("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1").c_str());
    ui::setMessagePresenter(&ui);
}

}  // namespace
