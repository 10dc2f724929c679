// The data-selection screen as the wizard starts it, on the demo installation: stand-alone and
// client/server through the server on localhost.
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "dataselect/TDataSyosaiInfoBox.h"
#include "platform/text.h"
#include "core/syoriform.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TLogonBox.h"
#include "platform/inifile.h"
#include "tests/controls/support.h"
#include "tests/dataselect/dstest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::rows;
using dstest::scalar;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

const char* const kWizardLines = "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=12";

class Selection : public dstest::DataSelectTest {
protected:
    // The demo's three companies (kinds 1, 2 and 3, version 12.0.0) and two more rows: a
    // corporation of version 11 and a damaged corporation of version 12.
    void prepare(bool viaServer) {
        demoInstall(demo::demoCompanies(), viaServer);
        {
            db::Attachment sys = attachDemoSystem(viaServer);
            for (const char* sql :
                 {"INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, CODETYPE, NENDO, VER_MAJOR, "
                  "VER_TEXT, DATACODE) VALUES (4, 10000, '旧版社', '旧版社', '{}/0004', 1, 1, 3, 11, '19版', 'K4')",
                  "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, CODETYPE, NENDO, VER_MAJOR, "
                  "VER_TEXT, DATACODE, DATA_STATUS) VALUES (5, 10000, '破損社', '破損社', '{}/0005', 1, 1, 1, 12, '20版', "
                  "'K5', 1)"}) {
                std::string s(sql);
                s.replace(s.find("{}"), 2, SystemDef.SysDir);
                exec(sys, s);
            }
        }
        // The medical corporation is in use by operator 11.
        platform::IniFile ini(companyFolder(3) / "vqacc.ini");
        ini.writeInteger("DATASTS", "STATUS", 2);
        ini.writeInteger("DATASTS", "OPCODE", 100000011);
        ini.writeString("DATASTS", "OPERATOR", "担当者");
        SystemDef.OpKey = 100000010;
        SystemDef.OpCode = 10;
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        RegisterDataSentakuForms();
    }
    static int rowOf(TDataSentakuBox* box, int rec) {
        for (int r = 0; r < box->PerfectGrid1->Rows(); ++r)
            if (box->PerfectGrid1->CellInt(r, -1) == rec) return r;
        return -1;
    }
    static std::vector<int> listed(TDataSentakuBox* box) {
        std::vector<int> recs;
        for (int r = 0; r < box->PerfectGrid1->Rows(); ++r) recs.push_back(box->PerfectGrid1->CellInt(r, -1));
        return recs;
    }
    // Runs the screen as the wizard does, acting on it once it is up.
    int runScreen(std::function<void(TDataSentakuBox*)> act) {
        controls_test::whenModal([act](QDialog* d) {
            auto* box = qobject_cast<TDataSentakuBox*>(d);
            ASSERT_NE(box, nullptr);
            act(box);
        });
        return SyoriKidouProc("QvDataSenkaku", 1, kWizardLines);
    }
    void saveSnapshot(QWidget* w, const char* name) {
        const QString dir = qEnvironmentVariableIsSet("RENDO_SNAPSHOT_DIR") ? qEnvironmentVariable("RENDO_SNAPSHOT_DIR") : QString();
        if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
    }
};

}  // namespace

TEST_F(Selection, WizardChoosesAnUsableDataSetAndStoresTheSort) {
    prepare(false);
    const std::string chosen = companyFolder(1).string();
    bool checked = false;
    const int result = runScreen([&](TDataSentakuBox* box) {
        EXPECT_EQ(box->SyoriType, 3);
        EXPECT_EQ(box->FormStyle, TSyoriFormStyle::Normal);
        EXPECT_EQ(box->windowTitle(), "データ選択");
        // Kinds 1 and 3 of major version 12 only; the damaged set is drawn on red.
        EXPECT_THAT(listed(box), ElementsAre(1, 3, 5));
        const int damaged = rowOf(box, 5);
        EXPECT_EQ(box->PerfectGrid1->RowBackColor(damaged), QColor(255, 0, 0));
        EXPECT_NE(box->PerfectGrid1->RowBackColor(rowOf(box, 1)), QColor(255, 0, 0));
        const TDataListRec* first = box->GetRowRecord(rowOf(box, 1));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(box->PerfectGrid1->Cell(rowOf(box, 1), 4), QStringLiteral("%1 期").arg(first->NENDO));
        EXPECT_EQ(box->PerfectGrid1->Cell(rowOf(box, 1), 6).left(1), "~") << "the data root shows as ~";
        EXPECT_EQ(box->PerfectGrid1->Header(0), "No▲") << "no sort column: the number";
        // Only ESC and F12 act; the search is off.
        EXPECT_EQ(box->FKeyCaption[2], "F2:");
        EXPECT_EQ(box->FKeyCaption[8], "F8:");
        EXPECT_EQ(box->FKeyCaption[12], "F12:選択");
        EXPECT_FALSE(box->btnSearch->isEnabled());

        // The data set in use is refused with its message and the screen stays.
        ui.seen.clear();
        box->PerfectGrid1->SetFocusCell(rowOf(box, 3), 0);
        box->F12Click();
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(ui.saw("このデータは使用中のため処理が行えません。")) << ui.texts();

        // Sort by the data name (twice: descending), then choose the corporation.
        box->PerfectGrid1CellClick(-1, 3);
        box->PerfectGrid1CellClick(-1, 3);
        EXPECT_EQ(box->PerfectGrid1->Header(3), "データ名  ▼");
        saveSnapshot(box, "rendo-datasentaku.png");
        ui.seen.clear();
        box->PerfectGrid1->SetFocusCell(rowOf(box, 1), 0);
        QTest::keyClick(box->PerfectGrid1, Qt::Key_Return);
        EXPECT_TRUE(ui.seen.empty()) << ui.texts();
        checked = true;
    });
    ASSERT_TRUE(checked);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(SystemDef.DataDir, chosen);
    EXPECT_EQ(DataSentakuRegisteredPath, chosen) << "a local data set is its own registered path";
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT SORTCOL, SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE = 100000010"),
                ElementsAre(ElementsAre("1", "1")));

    // Esc: 2, and the choice made before stays.
    const int cancelled = runScreen([](TDataSentakuBox* box) {
        EXPECT_EQ(box->SortCol, 3) << "the stored sort comes back";
        EXPECT_TRUE(box->SortDesc);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(SystemDef.DataDir, chosen);
}

// A data set whose settings file is no settings text (saved in UTF-8 or UTF-16, with a NUL, binary
// garbage or a line of a megabyte) is not chosen: one error box names the file, the system's
// reason in its details, no check of the database runs (the file says nothing of it) and the file
// stays as it was, never rewritten.
TEST_F(Selection, ADataSetWhoseSettingsFileIsNoSettingsTextIsRefusedWithItsName) {
    prepare(false);
    const fs::path settings = companyFolder(1) / "vqacc.ini";
    const std::string good = testsupport::readFile(settings);
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[DATASTS]\r\nSTATUS=1\r\n")) utf16 += std::string(1, c) + '\0';
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"saved in UTF-8", text::fromCp932(good), "is not Shift_JIS (CP932)"},
        {"UTF-16", utf16, "UTF-16 text, not Shift_JIS (CP932)"},
        {"a NUL byte", good + std::string("KANA=a\0b\r\n", 10), "holds a NUL byte"},
        {"binary garbage", good + "\x01\x7F\x80\xFF\xFE\x02\r\n", "holds a control character"},
        {"a line of a megabyte", good + "X=" + std::string(1000000, 'a') + "\r\n", "is longer than 4096 bytes"},
    };
    int checks = 0;
    SystemDef.DataCheckMode = 1;
    DataKensyouProc = [&](const std::string&, const std::string&, bool) { return ++checks, 1; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(settings, c.bytes);
        ui.seen.clear();
        const int result = runScreen([&](TDataSentakuBox* box) {
            box->PerfectGrid1->SetFocusCell(rowOf(box, 1), 0);
            box->F12Click();
            EXPECT_TRUE(box->isVisible()) << "not chosen";
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_EQ(result, 2);
        ASSERT_EQ(ui.seen.size(), 1u) << ui.texts();
        EXPECT_EQ(ui.seen[0].kind, ui::MsgKind::Error);
        EXPECT_THAT(ui.seen[0].text, ::testing::StartsWith("データの設定ファイルを読み込めませんでした。\r" + settings.string() +
                                                           "\r\r[詳細情報]\r" + settings.string() + " is no settings file: "));
        EXPECT_THAT(ui.seen[0].text, ::testing::HasSubstr(c.reason));
        EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(settings), c.bytes)) << "left as it was";
        EXPECT_NE(SystemDef.DataDir, companyFolder(1).string());
    }
    EXPECT_EQ(checks, 0) << "a settings file starts no check of the database";
    DataKensyouProc = nullptr;
    testsupport::writeFile(settings, good);
}

// One Esc closes one window: the detail dialog goes with the key's press, and its release, which
// comes to the screen below, leaves the screen up. The screen's hint shows its longest text whole.
TEST_F(Selection, OneEscClosesTheDetailDialogOnly) {
    prepare(false);
    bool stillUp = false, dialogClosed = false, hintWhole = false;
    std::string hint;
    const int result = runScreen([&](TDataSentakuBox* box) {
        controls::TBSDI::ShowControlHint(box->btnDataInfo, box->HintArea);
        hintWhole = controls_test::showsAllLines(box->HintArea);
        hint = box->HintArea->toPlainText().toStdString() + " in " + std::to_string(box->HintArea->viewport()->height()) +
               " px of " + std::to_string(box->HintArea->height());
        box->PerfectGrid1->SetFocusCell(rowOf(box, 1), 0);
        controls_test::whenModal(
            [](QDialog* info) {
                QWidget* focused = QApplication::focusWidget();
                QTest::keyPress(focused && focused->window() == info ? focused : info, Qt::Key_Escape);
            },
            box);
        box->btnDataInfo->Click();
        dialogClosed = !box->InfoBox->isVisible();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyRelease(focused && focused->window() == box ? focused : static_cast<QWidget*>(box), Qt::Key_Escape);
        QApplication::processEvents();
        stillUp = box->isVisible();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_TRUE(dialogClosed);
    EXPECT_TRUE(stillUp) << "the release of the dialog's Esc closed the screen as well";
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(hintWhole) << hint;
}

// Every hint of the screen shows whole, in every processing type: each control's hint is put
// into the memo and measured at once, so no focus change of the turns between can put another
// hint in first.
TEST_F(Selection, EveryHintShowsWholeInEveryMode) {
    prepare(false);
    std::vector<std::string> cut;
    runScreen([&](TDataSentakuBox* box) {
        const int shownType = box->SyoriType;
        for (int type : {1, 2, 3, 4, 5}) {
            box->SyoriType = type;
            box->SetHintTexts();
            for (QWidget* w : box->findChildren<QWidget*>()) {
                if (!w->property("rendoHint").isValid()) continue;
                controls::TBSDI::ShowControlHint(w, box->HintArea);
                if (!controls_test::showsAllLines(box->HintArea))
                    cut.push_back("type " + std::to_string(type) + " " + w->objectName().toStdString() + ": " +
                                  box->HintArea->toPlainText().toStdString());
            }
        }
        box->SyoriType = shownType;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

TEST_F(Selection, WithoutTheCallersConditionsTheOperatorsApply) {
    prepare(false);
    auto* form = dynamic_cast<TDataSentakuBox*>(CreateSyoriForm("QvDataSenkaku"));
    ASSERT_NE(form, nullptr);
    std::unique_ptr<TDataSentakuBox> box(form);
    EXPECT_THROW(box->SetParams({"SyoriType=6"}), std::runtime_error);
    box->SetParams({"SyoriType=abc", "DataType=-13"});
    EXPECT_EQ(box->SyoriType, 0);
    EXPECT_FALSE(box->JyokenSet);
    box->SetParams({"SyoriType=-1", "JyokenSet=", "DataVerMore=11.5", "DataType=1"});
    EXPECT_EQ(box->SyoriType, 0);
    EXPECT_EQ(box->CallerKensaku.VERMODE, 2);
    EXPECT_EQ(box->CallerKensaku.DATAVER, "11.5");
    box->SetParams({"SyoriType=0"});
    box->PrepareSyori();
    EXPECT_THAT(listed(box.get()), ElementsAre(1, 2, 3, 4, 5)) << "no stored conditions: every row";
    EXPECT_EQ(box->FKeyCaption[5], "F5:ﾃﾞｰﾀ削除");
    EXPECT_EQ(box->FKeyCaption[1], "F1:ヘルプ");

    // An update-forbidden data set with pending steps is grey and refused by type 0.
    box->DataArray[box->PerfectGrid1->CellInt(rowOf(box.get(), 4), 15)].UPDATE_LOCK = 1;
    box->ShowDataRow(rowOf(box.get(), 4), box->DataArray[box->PerfectGrid1->CellInt(rowOf(box.get(), 4), 15)]);
    EXPECT_EQ(box->PerfectGrid1->RowForeColor(rowOf(box.get(), 4)), QColor(128, 128, 128));
    EXPECT_TRUE(box->IsUpdateBlocked(rowOf(box.get(), 4), false));
    EXPECT_FALSE(box->IsUpdateBlocked(rowOf(box.get(), 1), true));
}

TEST_F(Selection, IncrementalSearchFindsTheCode) {
    prepare(false);
    TDataSentakuBox box;
    box.KeepOnClose = true;
    box.SetParams({"SyoriType=0"});
    box.PrepareSyori();
    box.show();
    QApplication::setActiveWindow(&box);
    box.PerfectGrid1->setFocus();
    box.PerfectGrid1->SetFocusCell(0, 0);
    const std::string code = box.DataArray[box.PerfectGrid1->CellInt(rowOf(&box, 3), 15)].DATACODE;
    ASSERT_FALSE(code.empty());
    for (char c : code) QTest::keyClick(box.PerfectGrid1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    EXPECT_TRUE(box.txtIncSerch->isVisible());
    EXPECT_EQ(box.txtIncSerch->text().toStdString(), text::asciiUpper(code));
    EXPECT_EQ(box.IncSerchTimer->interval(), code.size() > 1 ? 1000 : 500);
    box.IncSerchTimerTimer();
    EXPECT_EQ(box.PerfectGrid1->FocusRow(), rowOf(&box, 3));
    EXPECT_FALSE(box.txtIncSerch->isVisible());
    for (int i = 0; i < 9; ++i) QTest::keyClick(box.PerfectGrid1, 'A');
    EXPECT_EQ(box.IncSearchText.size(), 9);
    EXPECT_EQ(box.txtIncSerch->text(), "AAAAAAAA") << "a ninth character is not shown";
}

TEST_F(Selection, ClientServerListsThroughTheServer) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    prepare(true);
    ASSERT_TRUE(DM->IBDatabaseDEF.isRemote());
    const fs::path chosen = companyFolder(1);
    // The server's file procedures answer only below its configured data roots; the set-up lists
    // the installation there when it may write the roots folder (a server that loaded an older
    // plugin reads that folder once it is restarted).
    const bool serverSeesData = DM->FExist((chosen / "vqacc.fdb").string(), 1);
    ui.seen.clear();
    const int result = runScreen([&](TDataSentakuBox* box) {
        EXPECT_EQ(box->windowTitle(), "データ選択（サーバー）");
        EXPECT_THAT(listed(box), ElementsAre(1, 3, 5));
        EXPECT_EQ(box->PerfectGrid1->RowBackColor(rowOf(box, 5)), QColor(255, 0, 0));
        EXPECT_EQ(box->PerfectGrid1->Header(8), "鍵");
        EXPECT_TRUE(box->pnlDataMan->isVisible());
        EXPECT_TRUE(box->btnKyoyuDataDown->isHidden());
        box->PerfectGrid1->SetFocusCell(rowOf(box, 1), 0);
        box->F12Click();
        if (box->isVisible()) {
            EXPECT_FALSE(serverSeesData);
            // A refused check is the server's error, not "no data".
            EXPECT_TRUE(ui.saw("サーバーのデータルートの外にあるフォルダは使用できません。")) << ui.texts();
            EXPECT_FALSE(ui.saw("このフォルダには財務データがありません。")) << ui.texts();
            box->ESCClick();
        }
    });
    if (serverSeesData) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(SystemDef.DataDir, chosen.string());
    } else {
        EXPECT_EQ(result, 2) << "not accepted without the server's word on the folder";
    }
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM KENSAKUJYOKEN WHERE OPCODE = 100000010"), "1");
    EXPECT_EQ(SystemDef.ServerDataPlace, 0);
}

// Destroying the screen while it is shown with the focus inside: Qt hides it only after the
// screen's own members are gone, and hiding it takes the focus away from it (the window is
// deactivated), so none of its handlers may run then (one that did wrote into freed memory,
// which under a real X server showed as heap corruption). The buttons outlive the members: a
// handler that ran would have written their captions by the time the window goes.
TEST_F(Selection, DestroyingTheShownScreenRunsNoHandlerOfIt) {
    prepare(false);
    auto box = std::make_unique<TDataSentakuBox>();
    box->KeepOnClose = true;
    box->SetParams(SyoriParamLines(kWizardLines));
    box->PrepareSyori();
    box->show();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    box->PerfectGrid1->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), box->PerfectGrid1) << "the focus is inside";
    ASSERT_NE(box->windowHandle(), nullptr);
    QPointer<controls::TxPlButton> f12 = box->F12;
    const QString untouched = QStringLiteral("untouched");
    QString seen;
    bool focusTaken = false;
    QObject watcher;
    QObject::connect(qApp, &QApplication::focusChanged, &watcher, [&](QWidget*, QWidget* now) { focusTaken = !now; });
    QObject::connect(box->windowHandle(), &QWindow::visibleChanged, &watcher, [&](bool visible) {
        if (!visible && f12) seen = f12->CaptionA().Caption();
    });
    f12->CaptionA().setCaption(untouched);
    box.reset();
    QApplication::processEvents();
    EXPECT_TRUE(focusTaken) << "hiding the screen took the focus from it";
    EXPECT_EQ(seen.toStdString(), untouched.toStdString()) << "a handler of the screen ran while it was destroyed";
}

// Pictures of the sign-on and selection screens for a look by eye: run with
// --gtest_also_run_disabled_tests --gtest_filter='*Snapshot*' and RENDO_SNAPSHOT_DIR set.
TEST_F(Selection, DISABLED_Snapshots) {
    prepare(false);
    TLogonBox logon;
    logon.KeepOnClose = true;
    logon.show();
    logon.txtOpCode->setText("10");
    QApplication::processEvents();
    saveSnapshot(&logon, "rendo-logon.png");
    TDataSentakuBox box;
    box.KeepOnClose = true;
    box.SetParams(SyoriParamLines(kWizardLines));
    box.PrepareSyori();
    box.show();
    QApplication::processEvents();
    saveSnapshot(&box, "rendo-datasentaku-wizard.png");
    box.SetParams({"SyoriType=0"});
    box.PrepareSyori();
    QApplication::processEvents();
    saveSnapshot(&box, "rendo-datasentaku-all.png");
}
