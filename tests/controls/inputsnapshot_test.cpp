// Pictures of the input controls and the input box for a look by eye: run with
// --gtest_also_run_disabled_tests --gtest_filter='*InputSnapshot*'; PNGs go to $RENDO_SNAPSHOT_DIR (or /tmp).
#include "controls/TInputDlgBox.h"
#include "controls/TZelmarEdit.h"
#include "controls/TZelmarExDateEdit.h"
#include "controls/TxComboBox.h"
#include "controls/TxEdit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace controls;

namespace {
// filePath only joins the directory and the name. The directory is not created, so a missing one
// shows up as a failed save.
QString snapshotPath(const char* name) {
    const QString dir = qEnvironmentVariableIsSet("RENDO_SNAPSHOT_DIR") ? qEnvironmentVariable("RENDO_SNAPSHOT_DIR")
                                                                        : QDir::tempPath();
    return QDir(dir).filePath(QString::fromUtf8(name));
}
// Showing the widget and running the event loop once lets the layout settle before grab() renders
// it. The check is not fatal, so after an unwritable path the remaining pictures are still tried.
void save(QWidget& w, const char* name) {
    w.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(snapshotPath(name)));
}
}  // namespace

TEST(InputSnapshot, DISABLED_Controls) {
    QWidget panel;
    panel.setAutoFillBackground(true);
    // The layout belongs to the stack-allocated panel, and addRow makes each field a child of the
    // panel, so the plain new calls below need no delete.
    auto* form = new QFormLayout(&panel);
    auto* edit = new TxEdit;
    edit->setText("株式会社見本商事");
    auto* combo = new TxComboBox;
    combo->setEditable(true);
    combo->addItems({"1:東京本社", "12:大阪支店"});
    combo->setItemIndex(1);
    auto* amount = new TZelmarEdit;
    amount->setAlignment(TAlignment::taRightJustify);
    amount->setEditStyle(esNumericMinus);
    amount->setOutputFormat("#,##0");
    amount->setText("-1,234,567");
    auto* date = new TZelmarExDateEdit;
    date->setDateTime(*Date::fromYmd(2024, 4, 1));
    auto* dateTime = new TZelmarExDateEdit;
    dateTime->setEditStyle(desYearMonthDayHMS);
    dateTime->setEditAmpm(true);
    // The first day of the Reiwa era, with 15:04:05 as an afternoon time whose minutes and seconds
    // have one digit.
    dateTime->setDateTime(Date::fromYmdHms(2019, 5, 1, 15, 4, 5));
    auto* twoRows = new TZelmarExDateEdit;
    twoRows->setEditStyle(desYearMonthDayHM);
    twoRows->setGengo(rsBoth);
    twoRows->setSpaceWidth(-4);
    // The last minute of the last day of the Showa era; the next day already belongs to Heisei.
    twoRows->setDateTime(Date::fromYmdHms(1989, 1, 7, 23, 59, 0));
    auto* disabled = new TZelmarExDateEdit;
    // The first day of the Showa era.
    disabled->setDateTime(*Date::fromYmd(1926, 12, 25));
    disabled->setEnabled(false);
    form->addRow("TxEdit", edit);
    form->addRow("TxComboBox", combo);
    form->addRow("TZelmarEdit", amount);
    form->addRow("日付", date);
    form->addRow("日時", dateTime);
    form->addRow("2段", twoRows);
    form->addRow("無効", disabled);
    save(panel, "rendo-inputs.png");
}

TEST(InputSnapshot, DISABLED_InputBox) {
    // Indexed by mode, so the order of the names must follow the mode numbers and their count must
    // match the loop bound.
    const char* names[] = {"rendo-inputbox-text.png", "rendo-inputbox-password.png", "rendo-inputbox-combo.png",
                           "rendo-inputbox-amount.png", "rendo-inputbox-dates.png"};
    for (int mode = 0; mode < 5; ++mode) {
        // A new box for each mode, so nothing set up for one picture carries over to the next.
        TInputDlgBox box;
        box.Mode = mode;
        box.Caption = "入力";
        box.Message = "データのパスワードを入力して下さい。\r(半角英数字8文字以内)";
        // Mode 3 gets digits because its picture shows an amount; the other modes share the plain
        // text.
        box.Value = mode == 3 ? "1234567" : "abc";
        box.Items = {"1:東京本社", "12:大阪支店"};
        box.HintText = "入力欄|ここに値を入力します。";
        box.Date1 = *Date::fromYmd(2024, 4, 1);
        box.Date2 = *Date::fromYmd(2025, 3, 31);
        box.Prepare(1);
        save(box, names[mode]);
    }
}
