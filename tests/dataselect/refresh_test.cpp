// The list refresh, merged data sets rebuilt from their sub-folders, the detail dialog and its
// use on the selection screen, the function-key captions, and the data-place dialog.
#include "controls/TxCheckBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataPlaceBox.h"
#include "dataselect/dataplace.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TDataSyosaiInfoBox.h"
#include "platform/inifile.h"
#include "tests/controls/support.h"
#include "tests/dataselect/dstest.h"

#include <QComboBox>
#include <QLabel>
#include <fstream>
#include "controls/TInputDlgBox.h"
#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTableWidget>
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::rows;
using dstest::scalar;
using ::testing::ElementsAre;

namespace {

class Refresh : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        demoInstall({demo::corporationCompany()});
        SystemDef.OpKey = 100000010;
        SystemDef.OpCode = 10;
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        folder = companyFolder(1);
    }
    void openScreen(TDataSentakuBox& box, const char* type = "SyoriType=0") {
        box.SetParams({type});
        box.PrepareSyori();
    }
    db::Attachment company(const fs::path& f) const {
        return db::Attachment((f / "vqacc.fdb").string(),
                              db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    }
    // A split data set of the merged data set 1 in sub: the parent's copy of the split kind, with
    // its list row, as an add makes it.
    void splitChild(const fs::path& sub, int rowno) {
        fs::create_directories(sub);
        fs::copy_file(folder / "vqacc.fdb", sub / "vqacc.fdb");
        {
            db::Attachment c = company(sub);
            exec(c, "UPDATE ACCREG SET ATEXT = '10' WHERE AGROUP = '基本設定' AND ACODE = '合算データ区分'");
        }
        exec(DM->IBDatabaseDEF, "INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN) VALUES (1, " +
                                    std::to_string(rowno) + ", 10000, '', '" + sub.string() + "', 10)");
    }
    fs::path folder;
};

}  // namespace

TEST_F(Refresh, ARemovedDatabaseLeavesAFreeRowAndItsSettingsFileGoes) {
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box);
    ASSERT_EQ(box.PerfectGrid1->Rows(), 1);
    fs::rename(folder / "vqacc.fdb", folder / "moved.fdb");
    box.DataListRefresh(0);
    EXPECT_EQ(box.PerfectGrid1->Cell(0, 3), "");
    EXPECT_EQ(box.PerfectGrid1->Cell(0, 5), "～");
    EXPECT_FALSE(fs::exists(folder / "vqacc.ini")) << "the stale settings file is deleted";
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT ENTTEXT, SHOUGOU FROM DATALIST WHERE REC = 1"), ElementsAre(ElementsAre("", "")));
}

TEST_F(Refresh, ARefusedServerCheckKeepsTheRowAndOnlyAnAbsentFileEmptiesIt) {
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box, "SyoriType=3");
    ASSERT_EQ(box.PerfectGrid1->Rows(), 1);
    const auto listRow = [] { return rows(DM->IBDatabaseDEF, "SELECT SHOUGOU, DATATYPE, NENDO FROM DATALIST WHERE REC = 1"); };
    const auto before = listRow();
    ASSERT_NE(before[0][0], "");
    // Client/server mode through the engine of this process, whose procedures take their roots
    // from this environment: first roots that do not hold the data folder (refused).
    ConnectMode = 1;
    SystemDef.HostName = "127.0.0.1";
    testsupport::TempDir elsewhere{"rendo-other-root"};
    ::setenv("RENDO_UDR_DATAROOTS", elsewhere.path().c_str(), 1);
    ui.seen.clear();
    box.DataListRefresh(0);
    EXPECT_EQ(listRow(), before) << "a refusal is no absence";
    EXPECT_NE(box.PerfectGrid1->Cell(0, 3), "");
    EXPECT_TRUE(ui.saw("サーバーのデータルートの外にあるフォルダは使用できません。")) << ui.texts();

    // F12: the server's error once; no "no data" box, no refresh behind it.
    ui.seen.clear();
    box.PerfectGrid1->SetFocusCell(0, 0);
    box.F12Click();
    EXPECT_EQ(ui.seen.size(), 1u) << ui.texts();
    EXPECT_FALSE(ui.saw("このフォルダには財務データがありません。")) << ui.texts();
    EXPECT_EQ(listRow(), before);

    // Roots that hold it, and the database gone: now the absence is known.
    ::setenv("RENDO_UDR_DATAROOTS", install->tmp.path().c_str(), 1);
    fs::rename(folder / "vqacc.fdb", folder / "moved.fdb");
    ui.seen.clear();
    box.DataListRefresh(0);
    ::unsetenv("RENDO_UDR_DATAROOTS");
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
    EXPECT_EQ(listRow()[0][0], "");
}

TEST_F(Refresh, ARefusedChoiceShowsItsBoxOnceAlsoWhenTheScreenCloses) {
    // The folder chosen last time is the one refused now: closing looks at it again.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* box;
    };
    const std::vector<Case> cases = {
        {"in use", [&] { platform::IniFile(folder / "vqacc.ini").writeString("DATASTS", "STATUS", "2"); }, "このデータは使用中のため処理が行えません。"},
        {"no data", [&] { fs::rename(folder / "vqacc.fdb", folder / "moved.fdb"); }, "このフォルダには財務データがありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        SystemDef.DataDir = folder.string();
        TDataSentakuBox box;
        box.KeepOnClose = true;
        openScreen(box, "SyoriType=3");
        ASSERT_EQ(box.FolderAtOpen, folder.string());
        ui.seen.clear();
        box.PerfectGrid1->SetFocusCell(0, 0);
        box.F12Click();
        box.ESCClick();
        int shown = 0;
        for (const auto& r : ui.seen) shown += r.text.find(c.box) != std::string::npos ? 1 : 0;
        EXPECT_EQ(shown, 1) << ui.texts();
    }
}

TEST_F(Refresh, MergedDataGainsItsSplitDataSetsFromSubFolders) {
    {
        db::Attachment c = company(folder);
        exec(c, "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '1')");
    }
    exec(DM->IBDatabaseDEF, "UPDATE DATALIST SET GASSAN = 1 WHERE REC = 1");
    splitChild(folder / "part1", 1);
    fs::create_directories(folder / "empty");  // no database: no child, no gap
    splitChild(folder / "part2", 2);
    {
        db::Attachment c = company(folder / "part2");
        exec(c, "UPDATE ACCDEF1 SET ENTTEXT = '支店'");
    }
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box);
    box.DataListRefresh(0);
    ASSERT_EQ(box.PerfectGrid1->Rows(), 3);
    EXPECT_EQ(box.PerfectGrid1->Cell(1, 3).left(3), "01 ");
    EXPECT_EQ(box.PerfectGrid1->Cell(2, 3), "02 支店");
    EXPECT_EQ(box.PerfectGrid1->Cell(1, 0), "") << "a child shows no number";
    EXPECT_EQ(box.PerfectGrid1->CellInt(2, 14), 10);
    EXPECT_EQ(box.GetDataFolder(2), (folder / "part2").string());
    EXPECT_EQ(box.GetParentRow(2), 0);
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT ROWNO, PASNAME FROM CHILD_DATALIST ORDER BY ROWNO"),
                ElementsAre(ElementsAre("1", (folder / "part1").string()), ElementsAre("2", (folder / "part2").string())));

    // A child whose database cannot be read becomes damaged data with the parent's values.
    fs::remove(folder / "part1" / "vqacc.fdb");
    fs::remove(folder / "part1" / "vqacc.ini");
    {
        std::ofstream broken(folder / "part1" / "vqacc.fdb");
        broken << "not a database";
    }
    ui.seen.clear();
    box.DataListRefresh(0);
    ASSERT_EQ(box.PerfectGrid1->Rows(), 3);
    const TDataListRec* damaged = box.GetRowRecord(1);
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->ENTTEXT, "破損データ");
    EXPECT_EQ(damaged->DATA_STATUS, 1);
    EXPECT_EQ(box.PerfectGrid1->RowBackColor(1), QColor(255, 0, 0));
    EXPECT_EQ(damaged->SHOUGOU, box.GetRowRecord(0)->SHOUGOU);
}

// A restore's staging folder left by a crash inside a merged data set is no split data set.
TEST_F(Refresh, AStagingFolderLeftByACrashIsNoSplitDataSet) {
    {
        db::Attachment c = company(folder);
        exec(c, "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '1')");
    }
    exec(DM->IBDatabaseDEF, "UPDATE DATALIST SET GASSAN = 1 WHERE REC = 1");
    splitChild(folder / "part1", 1);
    fs::create_directories(folder / ".restoring");
    fs::copy_file(folder / "vqacc.fdb", folder / ".restoring" / "vqacc.fdb");
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box);
    box.DataListRefresh(0);
    EXPECT_EQ(box.PerfectGrid1->Rows(), 2);
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT PASNAME FROM CHILD_DATALIST"), ElementsAre(ElementsAre((folder / "part1").string())));
}

// The lock cell when the server cannot be asked: its error, and neither the row nor the folder
// changes.
TEST_F(Refresh, TheLockCellChangesNothingWhenTheServerCannotBeAsked) {
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box);
    ASSERT_EQ(box.PerfectGrid1->Rows(), 1);
    ConnectMode = 1;
    SystemDef.HostName = "127.0.0.1";
    testsupport::TempDir elsewhere{"rendo-other-root"};
    ::setenv("RENDO_UDR_DATAROOTS", elsewhere.path().c_str(), 1);
    ui.seen.clear();
    box.LockCellClick(0);
    ::unsetenv("RENDO_UDR_DATAROOTS");
    EXPECT_TRUE(ui.saw("サーバーのデータルートの外にあるフォルダは使用できません。")) << ui.texts();
    EXPECT_EQ(box.PerfectGrid1->CellInt(0, 10), 0);
    EXPECT_EQ(box.GetRowRecord(0)->DATALOCK, 0);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT DATALOCK FROM DATALIST WHERE REC = 1"), "0");
    EXPECT_EQ(platform::IniFile(folder / "vqacc.ini").readInteger("DATASTS", "STATUS", 0), 1);
}

// However the data-place dialog was closed, the place combo reads the named places it shows.
TEST_F(Refresh, ThePlaceComboReadsItsOwnListAfterThePlaceDialogIsCancelled) {
    TDataPlaceStore store;
    ASSERT_TRUE(store.Load(false));
    exec(DM->IBDatabaseDEF, "UPDATE DATAPLACEMAN SET NAME = '第三の場所' WHERE REC = 3");
    const std::string third = scalar(DM->IBDatabaseDEF, "SELECT PATH FROM DATAPLACEMAN WHERE REC = 3");
    ConnectMode = 1;
    SystemDef.HostName = "127.0.0.1";
    ::setenv("RENDO_UDR_DATAROOTS", install->tmp.path().c_str(), 1);
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box);
    ASSERT_EQ(box.cmbDataMan->count(), 2);
    controls_test::whenModal([](QDialog* d) { d->reject(); });
    box.btnDataManClick();
    ASSERT_EQ(box.cmbDataMan->count(), 2);
    box.cmbDataMan->setCurrentIndex(1);
    box.cmbDataManExit();
    ::unsetenv("RENDO_UDR_DATAROOTS");
    EXPECT_EQ(box.DataPlaceNo, 3);
    EXPECT_EQ(box.DataPlaceFolder, third);
}

// A data set left 保存中 or 復元中 by a killed save or restore: the box says how to recover it,
// and the detail dialog's recovery frees it and removes what the killed step left.
TEST_F(Refresh, ADataSetLeftSavingOrRestoringIsRecoveredWithItsLeftovers) {
    struct Case {
        int status;
        fs::path leftover;
    };
    for (const Case& c : {Case{4, folder / "vqacc.fb_"}, Case{5, folder / ".restoring"}}) {
        SCOPED_TRACE(c.status);
        if (c.status == 5) {
            fs::create_directories(c.leftover);
            std::ofstream(c.leftover / "vqacc.fdb") << "partial";
        } else {
            std::ofstream(c.leftover) << "partial";
        }
        platform::IniFile ini(folder / "vqacc.ini");
        ini.writeInteger("DATASTS", "STATUS", c.status);
        ini.writeInteger("DATASTS", "OPCODE", 100000010);
        ini.writeString("DATASTS", "OPERATOR", "管理者");
        SystemDef.JobLevel = 9;
        TDataSentakuBox box;
        box.KeepOnClose = true;
        openScreen(box);
        box.PerfectGrid1->SetFocusCell(0, 0);
        ui.seen.clear();
        // No save or restore of this process holds the mark, so the one that set it was killed:
        // the choice frees it, and what the killed run left beside the data set goes.
        box.F12Click();
        EXPECT_FALSE(ui.saw("のため処理が行えません")) << ui.texts();
        EXPECT_EQ(platform::IniFile(folder / "vqacc.ini").readInteger("DATASTS", "STATUS", 0), 1);
        EXPECT_FALSE(fs::exists(c.leftover));
        EXPECT_TRUE(fs::exists(folder / "vqacc.fdb"));
    }
}

TEST_F(Refresh, DetailDialogRenamesTheRowAndRecoversAStatus) {
    platform::IniFile ini(folder / "vqacc.ini");
    ini.writeInteger("DATASTS", "STATUS", 2);
    ini.writeInteger("DATASTS", "OPCODE", 100000011);
    ini.writeString("DATASTS", "OPERATOR", "担当者");
    SystemDef.JobLevel = 9;
    TDataSyosaiInfoBox info;
    info.KeepOnClose = true;
    info.Row.SHOUGOU = "デモ商事";
    info.DataFolder = QString::fromStdString(folder.string());
    info.NameEditable = 1;
    info.Prepare(1);
    EXPECT_EQ(info.lblStatus->text(), "使用中");
    EXPECT_TRUE(info.RecoveryOffered) << "operator 10 is an administrator";
    EXPECT_FALSE(info.ListNameEditable) << "a recovery locks the name";
    EXPECT_FALSE(info.cboxStatusClear->isHidden());
    EXPECT_EQ(info.lblDataKbn->text(), "法人");
    EXPECT_EQ(info.FKeys[6]->CaptionA().Caption(), "F7:再構築");
    SystemDef.JobLevel = 1;  // an operator limited to permitted facilities, not the holder
    info.Prepare(1);
    EXPECT_FALSE(info.RecoveryOffered);
    EXPECT_TRUE(info.cboxStatusClear->isHidden());
    SystemDef.OpKey = 100000011;  // the holder itself
    info.Prepare(1);
    EXPECT_TRUE(info.RecoveryOffered);
    SystemDef.OpKey = 100000010;
    SystemDef.JobLevel = 9;
    ini.writeInteger("DATASTS", "STATUS", 10);
    info.Prepare(1);
    EXPECT_TRUE(info.btnOK->isHidden());
    EXPECT_TRUE(info.cboxStatusClear->isHidden());
    EXPECT_EQ(TDataSyosaiInfoBox::DataKindName(2, 9), "設定なし");
    ini.writeInteger("DATASTS", "STATUS", 1);

    // On the screen: the name is written into the list, the company database and the file.
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box);
    box.PerfectGrid1->SetFocusCell(0, 0);
    controls_test::whenModal([](QDialog* d) {
        auto* dialog = qobject_cast<TDataSyosaiInfoBox*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->ListNameEditable);
        dialog->txtListName->setText(QStringLiteral("デモ商事（新）"));
        dialog->cboxDataUpdateLock->setChecked(true);
        dialog->btnOK->Click();
    });
    box.btnDataInfoClick();
    EXPECT_EQ(box.PerfectGrid1->Cell(0, 3), "デモ商事（新）");
    EXPECT_EQ(box.PerfectGrid1->Cell(0, 13), "0") << "forbidden but current: nothing to update";
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT || '/' || UPDATE_LOCK FROM DATALIST WHERE REC = 1"), "デモ商事（新）/1");
    EXPECT_EQ(platform::IniFile(folder / "vqacc.ini").readString("DATAINFO", "DATALISTNAME"), "デモ商事（新）");
    db::Attachment c = company(folder);
    EXPECT_EQ(scalar(c, "SELECT ENTTEXT || '/' || DATALOCK FROM ACCDEF1"), "デモ商事（新）/1");
}

TEST_F(Refresh, FunctionKeysFollowTheFocusedRow) {
    exec(DM->IBDatabaseDEF,
         "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME, DATA_STATUS) VALUES (2, 10000, '', '" + SystemDef.SysDir + "/0002', 0)");
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box);
    box.show();
    box.PerfectGrid1->setFocus();
    box.PerfectGrid1->SetFocusCell(0, 0);
    box.SetFKeyCaptions();
    EXPECT_EQ(box.FKeyCaption[2], "F2:コピー");
    EXPECT_EQ(box.FKeyCaption[3], "F3:") << "a row with data";
    EXPECT_EQ(box.FKeyCaption[4], "F4:");
    EXPECT_EQ(box.FKeyCaption[12], "F12:選択");
    box.PerfectGrid1->SetFocusCell(1, 0);  // a free row
    EXPECT_EQ(box.FKeyCaption[2], "F2:");
    EXPECT_EQ(box.FKeyCaption[3], "F3:新規作成");
    EXPECT_EQ(box.FKeyCaption[5], "F5:");
    box.GetRowRecord(0)->DATA_STATUS = 1;
    box.PerfectGrid1->SetFocusCell(0, 0);
    for (int n : {2, 3, 4, 6, 12}) EXPECT_TRUE(box.FKeyCaption[n].endsWith(':')) << n << box.FKeyCaption[n].toStdString();
    EXPECT_FALSE(box.btnKyoyuDataUp->isEnabled());
    // A key whose caption is its bare label does nothing.
    box.F12Click();
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
}

// 更新 draws the rows again: the focused row keeps the highlight of the focus.
TEST_F(Refresh, TheFocusedRowKeepsItsHighlightAfterTheUpdate) {
    TDataSentakuBox box;
    box.KeepOnClose = true;
    openScreen(box);
    box.show();
    box.PerfectGrid1->setFocus();
    box.PerfectGrid1->SetFocusCell(0, 0);
    const QColor focused = box.PerfectGrid1->RowForeColor(0);
    ASSERT_NE(focused, box.ForeColor);
    box.btnListUpdateClick();  // the question is answered Yes
    EXPECT_TRUE(ui.saw("データリストの更新を行います。")) << ui.texts();
    EXPECT_EQ(box.PerfectGrid1->FocusRow(), 0);
    EXPECT_EQ(box.PerfectGrid1->RowForeColor(0), focused);
}

// The hundred places differ only in the endings of their folders: each row shows its ending.
TEST_F(Refresh, EveryDataPlaceShowsTheEndingOfItsFolder) {
    TDataPlaceBox places;
    places.KeepOnClose = true;
    places.Prepare(1);
    places.show();
    QApplication::processEvents();
    QTableWidget* grid = places.PerfectGrid1;
    ASSERT_EQ(grid->rowCount(), 100);
    const QFontMetrics metrics(grid->font());
    // The text as the view draws it: its column less the cell's margins, elided its way.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int room = grid->columnWidth(2) - 2 * margin;
    for (int row : {1, 2, 99}) {
        const QString path = grid->item(row, 2)->text();
        const QString shown = metrics.elidedText(path, grid->textElideMode(), room);
        EXPECT_TRUE(shown.endsWith(path.right(2))) << shown.toStdString();
    }
    EXPECT_GE(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2), grid->viewport()->width() - 1)
        << "the columns fill the grid";
    places.hide();
}

TEST_F(Refresh, DataPlacesAreNamedWithTheirFolderAndDeletedWhenEmpty) {
    TDataPlaceBox places;
    places.KeepOnClose = true;
    places.Prepare(1);
    ASSERT_EQ(places.PerfectGrid1->rowCount(), 100);
    places.PerfectGrid1->setCurrentCell(1, 1);
    EXPECT_EQ(places.btnF2->CaptionA().Caption(), "F2:新規作成");
    EXPECT_EQ(places.btnF5->CaptionA().Caption(), "F5:");
    EXPECT_FALSE(places.btnUp->isEnabled() && places.PerfectGrid1->currentRow() == 0);
    controls_test::whenModal([](QDialog* d) {
        auto* input = qobject_cast<controls::TInputDlgBox*>(d);
        ASSERT_NE(input, nullptr);
        input->Value = QStringLiteral("第二の場所");
        input->done(ui::mrOk);
    });
    places.F2Click();
    const std::string placeFolder = SystemDef.SysDir + "01";
    EXPECT_TRUE(fs::is_directory(placeFolder)) << ui.texts();
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT NAME FROM DATAPLACEMAN WHERE REC = 1"), "第二の場所");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC = 1"), "120");
    EXPECT_EQ(places.btnF3->CaptionA().Caption(), "F3:名称変更");
    EXPECT_EQ(places.GetPlaceNames().count('\r'), 2);

    // A place whose listed folder holds data is kept.
    fs::create_directories(placeFolder + "/0001");
    places.Prepare(1);
    places.PerfectGrid1->setCurrentCell(places.IndexOfPlace(1), 1);
    ui.seen.clear();
    places.F5Click();
    EXPECT_TRUE(ui.saw("このフォルダ配下には会計データが存在しているため削除することが出来ません。")) << ui.texts();
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT NAME FROM DATAPLACEMAN WHERE REC = 1"), "第二の場所");
    fs::remove(placeFolder + "/0001");
    places.F5Click();  // the presenter confirms
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATALIST_EX"), "0");
    EXPECT_TRUE(fs::is_directory(placeFolder)) << "the folder itself stays";

    // A place whose stored folder lies outside the data root is never created.
    exec(DM->IBDatabaseDEF, "UPDATE DATAPLACEMAN SET PATH = '/tmp/../etc/rendo-place' WHERE REC = 2");
    places.Prepare(1);
    places.PerfectGrid1->setCurrentCell(places.IndexOfPlace(2), 1);
    controls_test::whenModal([](QDialog* d) {
        auto* input = qobject_cast<controls::TInputDlgBox*>(d);
        ASSERT_NE(input, nullptr);
        input->Value = QStringLiteral("外");
        input->done(ui::mrOk);
    });
    ui.seen.clear();
    places.F2Click();
    EXPECT_TRUE(ui.saw("データサーバーへフォルダの作成に失敗しました。")) << ui.texts();
    EXPECT_FALSE(fs::exists("/etc/rendo-place"));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT NAME FROM DATAPLACEMAN WHERE REC = 2"), "");
}
