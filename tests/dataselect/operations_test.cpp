// The data-set operations of the data-selection screen on a demo installation (stand-alone,
// embedded Firebird): save and restore with the information block and the collation, copy,
// delete, the split data sets of a merged data set, and the checks they share.
#include "comm/tusinbackup.h"
#include "comm/tusinrun.h"
#include "controls/TMessageBox.h"
#include "controls/TxCheckBox.h"
#include "controls/TxPlButton.h"
#include "controls/WidgetMessagePresenter.h"
#include "core/backuprestorethread.h"
#include "core/messageexchange.h"
#include "core/datainfomation.h"
#include "core/regvalue.h"
#include "core/settingstables.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/TDataSyosaiInfoBox.h"
#include "dataselect/TFileOperationBox.h"
#include "dataselect/datacollation.h"
#include "dataselect/gassandata.h"
#include "dataselect/logon.h"
#include "platform/drivemap.h"
#include "platform/inifile.h"
#include "platform/servershare.h"
#include "platform/text.h"
#include "dataselect/cutpoint.h"
#include "tests/controls/support.h"
#include "tests/core/coretest.h"
#include "tests/core/dbholder.h"
#include "tests/core/mynumbertest.h"
#include "tests/dataselect/dstest.h"
#include "tests/support/smalldisk.h"

#include <QComboBox>
#include <QTimer>
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <linux/fs.h>
#include <fcntl.h>
#include <fstream>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::rows;
using dstest::scalar;

namespace {

struct Cut {};  // what stops an operation at a cut point, as a kill would

class Operations : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        demoInstall({demo::corporationCompany(), demo::soleProprietorCompany()});
        SystemDef.OpKey = 100000010;
        SystemDef.OpCode = 10;
        SystemDef.OpName = "管理者";
        SystemDef.JobLevel = 9;
        SystemDef.DocumentsDir = (install->tmp.path() / "docs").string();
        fs::create_directories(SystemDef.TempDir);
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        ui.answer = allOk;
        // Free rows 5 and 6 of the data list.
        for (int rec : {5, 6})
            exec(DM->IBDatabaseDEF, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME) VALUES (" + std::to_string(rec) +
                                        ", 10000, '', '" + folder(rec).string() + "')");
        box = std::make_unique<TDataSentakuBox>();
        box->KeepOnClose = true;
        box->SetParams({"SyoriType=0"});
        box->PrepareSyori();
    }
    void TearDown() override {
        box.reset();
        DataSelectTest::TearDown();
    }
    int rowOf(int rec) const {
        for (int r = 0; r < box->PerfectGrid1->Rows(); ++r) {
            const TDataListRec* row = box->GetRowRecord(r);
            if (row && row->REC == rec && row->GASSAN != GassanChild) return r;
        }
        return -1;
    }
    void focus(int rec) {
        const int r = rowOf(rec);
        ASSERT_GE(r, 0) << rec << " of " << box->PerfectGrid1->Rows() << " rows";
        box->PerfectGrid1->SetFocusCell(r, 3);
    }
    fs::path folder(int rec) const { return fs::path(SystemDef.SysDir) / (rec < 10 ? "000" + std::to_string(rec) : "00" + std::to_string(rec)); }
    static int status(const fs::path& f) {
        return static_cast<int>(platform::IniFile(f / "vqacc.ini").readInteger("DATASTS", "STATUS", 1));
    }
    std::string companyName(const fs::path& f) {
        db::Attachment a((f / "vqacc.fdb").string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        return scalar(a, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");
    }
    std::string accReg(const fs::path& f, const char* code) {
        db::Attachment a((f / "vqacc.fdb").string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        return scalar(a, std::string("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='") + code + "'");
    }
    // Marks the folder's data set as merged data of the kind (in its database and its row).
    void makeMerged(int rec, int kind) {
        ASSERT_TRUE(datacollation::WriteGassanKubunTo("", folder(rec).string(), kind, 0));
        box->PrepareSyori();
        focus(rec);
        box->DataListRefresh(box->PerfectGrid1->FocusRow());
    }
    std::string saveTo(int rec, const fs::path& target) {
        focus(rec);
        EXPECT_EQ(box->DataBackup(target.string()), 1) << ui.texts();
        return (target / "vqacc.fbk").string();
    }
    // Every box answered with OK (the agreement box would otherwise take its focused Cancel).
    static int allOk(const ui::MessageRequest&) { return ui::mrOk; }
    std::unique_ptr<TDataSentakuBox> box;
};

// The same installation, in suites of their own so that they run side by side.
class Copying : public Operations {};
class Restoring : public Operations {};
class SplitData : public Operations {
protected:
    // Data set 1 merged with one split child added through the screen; the child's row, focused.
    int mergedWithOneChild() {
        makeMerged(1, 1);
        focus(1);
        ui.answer = [](const ui::MessageRequest&) { return ui::mrYes; };
        box->BunsanDataAdd();
        ui.answer = allOk;
        EXPECT_EQ(accReg(folder(1), "合算データ数"), "1") << ui.texts();
        box->PrepareSyori();
        int childRow = -1;
        for (int r = 0; r < box->PerfectGrid1->Rows(); ++r)
            if (box->GetRowRecord(r) && box->GetRowRecord(r)->GASSAN == GassanChild) childRow = r;
        if (childRow >= 0) box->PerfectGrid1->SetFocusCell(childRow, 3);
        return childRow;
    }
};
class Pasting : public Operations {};

TEST(Collation, CopyNamesAndForbiddenMergedKinds) {
    struct Case {
        std::string name, expected;
    };
    const std::string long32(32, 'A');
    for (const Case& c : std::vector<Case>{{"ABC", "ABC～コピー"},
                                           {long32, long32 + "～コピー"},
                                           {long32 + "B", long32 + "B～コピ"},
                                           {std::string(39, 'A'), std::string(39, 'A')},
                                           {"株式会社テスト商事ホールディングス", "株式会社テスト商事ホールディングス～コピ"}})
        EXPECT_EQ(datacollation::CopyName(c.name), c.expected) << c.name;
    for (const auto& c : std::vector<std::tuple<int, int, bool>>{{0, 1, true}, {0, 2, true}, {10, 1, true}, {10, 2, true}, {1, 2, true},
                                                                 {2, 1, true}, {0, 0, false}, {1, 1, false}, {2, 2, false}, {1, 0, false},
                                                                 {10, 10, false}, {0, 10, false}})
        EXPECT_EQ(datacollation::IsForbiddenGassan(std::get<0>(c), std::get<1>(c)), std::get<2>(c))
            << std::get<0>(c) << "->" << std::get<1>(c);
    using P = std::optional<std::pair<int, int>>;
    EXPECT_EQ(datacollation::GassanKubunToWrite(1, 1, 1, 3), P(std::pair{0, 0}));
    EXPECT_EQ(datacollation::GassanKubunToWrite(0, 1, 2, 3), P(std::pair{2, 3}));
    EXPECT_EQ(datacollation::GassanKubunToWrite(0, 2, 10, 3), P(std::pair{10, 0}));
    EXPECT_EQ(datacollation::GassanKubunToWrite(0, 1, 0, 3), P());
    EXPECT_EQ(datacollation::GassanKubunToWrite(0, 10, 1, 3), P(std::pair{0, 0}));
    EXPECT_EQ(datacollation::GassanKubunToWrite(0, 10, 10, 3), P());
    EXPECT_EQ(datacollation::GassanKubunToWrite(0, 0, 10, 3), P(std::pair{10, 0}));
    EXPECT_EQ(datacollation::GassanKubunToWrite(0, 0, 0, 3), P());
}

TEST(Collation, DifferenceLinesNameEveryDifference) {
    TDataInfomationRec a, b;
    a.Shougou = "甲社";
    b.Shougou = "乙社";
    a.Kishu = b.Kishu = "2024/04/01";
    a.Kimatu = "2025/03/31";
    b.Kimatu = "2025/12/31";
    a.TotalSiwake = 999;
    b.TotalSiwake = 1234;
    EXPECT_THAT(datacollation::DifferenceLines("復元", a, b, true),
                ::testing::ElementsAre("会社名に違いがありました。", "　【復元元】：甲社", "　【復元先】：乙社",
                                       "　注）復元を続行した場合は配下の分散データは削除されます。", "期末に違いがありました。",
                                       "　【復元元】：2025/03/31", "　【復元先】：2025/12/31", "仕訳件数(修正・削除仕訳含む)が減っています。",
                                       "　【復元元】：999 件", "　【復元先】：1,234 件"));
    b = a;
    EXPECT_TRUE(datacollation::DifferenceLines("貼り付け", a, b, false).empty());
}

TEST_F(Operations, ASaveLeavesABackupWithItsInformationBlockAndTheStatusFree) {
    const fs::path target = install->tmp.path() / "save";
    const std::string backup = saveTo(1, target);
    ASSERT_TRUE(fs::exists(backup));
    TBackupRestoreThread t;
    ASSERT_TRUE(t.ReadDataInfo(backup, false));
    EXPECT_EQ(t.Shougou, demo::corporationCompany().name);
    EXPECT_EQ(t.Kishu, "2024/04/01");
    EXPECT_EQ(t.DataVersion, "12.0.0");
    EXPECT_GT(t.TotalSiwake, 0);
    EXPECT_EQ(status(folder(1)), 1);
    // A given folder is overwritten without a question; the local temporary folder is refused.
    ui.seen.clear();
    saveTo(1, target);
    EXPECT_FALSE(ui.saw("上書きしますか？")) << ui.texts();
    focus(1);
    EXPECT_EQ(box->DataBackup(SystemDef.TempDir), 0);
    EXPECT_TRUE(ui.saw("このフォルダは選択出来ません。他の場所を選んで下さい。")) << ui.texts();
}

// The folders a save makes hold the company's data: their owner's alone whatever the umask, or
// the server's group's below a folder shared with it, as every folder the system makes.
TEST_F(Operations, TheFoldersASaveMakesAreItsOwnersAloneWhateverTheUmask) {
    const fs::path plain = install->tmp.path() / "plain", shared = install->tmp.path();
    fs::create_directories(plain);
    ASSERT_EQ(::chmod(plain.c_str(), 0755), 0);
    const mode_t sharedMode = platform::sharedWithDatabaseServer(shared) ? 02770 : 0700;
    const mode_t saved = ::umask(022);
    struct Restore {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{saved};
    struct Case {
        const char* what;
        mode_t mask;
        fs::path made;  // the first folder the save makes, and one inside it
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"in a folder of the user's, umask 022", 022, plain / "a", 0700},
        {"in a folder of the user's, umask 0", 0, plain / "b", 0700},
        {"below a folder shared with the server's group, umask 022", 022, shared / "c", sharedMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::umask(c.mask);
        saveTo(1, c.made / "save");
        EXPECT_TRUE(fs::exists(c.made / "save" / "vqacc.fbk"));
        for (const fs::path& f : {c.made, c.made / "save"}) {
            struct stat st {};
            ASSERT_EQ(::stat(f.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << f;
        }
    }
}

TEST_F(Operations, TheSaveDialogAsksBeforeOverwritingAndKeepsTheFolderInTheHistory) {
    const fs::path target = install->tmp.path() / "picked";
    auto pick = [&] {
        controls_test::whenModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFileOperationBox*>(d);
            ASSERT_NE(dlg, nullptr);
            dlg->cmbFileSelect->setEditText(QString::fromStdString(target.string()));
            if (dlg->btnOKClick()) dlg->done(1);
        });
    };
    focus(1);
    pick();
    EXPECT_EQ(box->DataBackup(""), 1) << ui.texts();
    EXPECT_TRUE(fs::exists(target / "vqacc.fbk"));
    const fs::path history = fs::path(SystemDef.IniDir) / "history.ini";
    EXPECT_EQ(StripTrailingSeparator(platform::IniFile(history).readString("DataBackFolder", "HIST1")), target.string());
    // A second save there asks; no: nothing is written.
    ui.seen.clear();
    ui.answer = [](const ui::MessageRequest& r) {
        return r.text.find("上書きしますか？") != std::string::npos ? ui::mrCancel : ui::mrOk;
    };
    const auto before = fs::last_write_time(target / "vqacc.fbk");
    focus(1);
    pick();
    EXPECT_EQ(box->DataBackup(""), 0);
    EXPECT_TRUE(ui.saw("この場所には、同じ名前のバックアップファイルが既に存在します。")) << ui.texts();
    EXPECT_EQ(fs::last_write_time(target / "vqacc.fbk"), before);
}

// A save, a restore, a send's backup or a receive's restore killed while it marks its data set
// "保存中" or "復元中" (the settings file put back as the kill left it) leaves a mark that no
// running run holds: the next choice of the data set, or the refresh of its row, frees it, and
// what the killed restore left beside the data set goes. While the run runs, neither a choice
// nor a refresh takes its mark.
TEST_F(Restoring, TheMarkOfAKilledSaveOrRestoreGoesWithTheNextChoiceOrRefreshAndARunningOneKeepsIt) {
    const fs::path saved = install->tmp.path() / "save";
    saveTo(1, saved);
    SystemDef.WinTempDir = (install->tmp.path() / "wintemp").string();
    fs::create_directories(TTusinRun::SendFolder());
    fs::create_directories(TTusinRun::ReceiveFolderOfRun());
    enum class Run { Save, Restore, Send, Receive };
    struct Case {
        const char* what;
        Run run;
        const char* point;
        int mark;
        bool chosen;  // freed by the choice, else by the refresh
    };
    const Case cases[] = {{"a save", Run::Save, "save.marked", 4, true},
                          {"a restore", Run::Restore, "restore.marked", 5, false},
                          {"a send's backup", Run::Send, "send.saving", 4, false},
                          {"a receive's restore", Run::Receive, "receive.restoring", 5, true}};
    const fs::path ini = folder(1) / "vqacc.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->PrepareSyori();
        std::string atTheKill;
        dataselect::SetCutHandler([&](const char* point) {
            if (std::string(point) != c.point) return;
            ASSERT_EQ(status(folder(1)), c.mark);
            // The run runs: its data set is refused, and neither a choice nor a refresh frees it.
            EXPECT_EQ(box->CheckDataStatus(folder(1).string(), true, true), c.mark);
            box->DataListRefresh(rowOf(1));
            EXPECT_EQ(status(folder(1)), c.mark);
            atTheKill = testsupport::readFile(ini);
            throw Cut{};
        });
        TTusinRun run;
        run.BackupFileName = DataBackupFile;
        run.CurrentRow = 0;
        switch (c.run) {
        case Run::Save:
            focus(1);
            EXPECT_THROW(box->DataBackup((install->tmp.path() / "again").string()), Cut);
            break;
        case Run::Restore:
            focus(1);
            EXPECT_THROW(box->DataRestore(saved.string()), Cut);
            break;
        case Run::Send:
        case Run::Receive:
            SystemDef.DataDir = folder(1).string();
            ASSERT_TRUE(DM->fnAccDatConnected("", SystemDef.DataDir, false)) << ui.texts();
            ASSERT_TRUE(DM->fnGetAccInfo()) << ui.texts();
            run.SyoriType = c.run == Run::Send ? 1 : 2;
            if (c.run == Run::Send) {
                EXPECT_THROW(BackupData(run, true), Cut);
            } else {
                fs::copy_file(saved / "vqacc.fbk", fs::path(TTusinRun::ReceiveFolderOfRun()) / DataBackupFile,
                              fs::copy_options::overwrite_existing);
                run.AskAgreement = [](const TTusinAgreement&) { return true; };
                EXPECT_THROW(RestoreData(run, true), Cut);
            }
            DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
            break;
        }
        dataselect::SetCutHandler({});
        ASSERT_FALSE(atTheKill.empty()) << "the run was cut at " << c.point << ": " << ui.texts();
        // What the kill left: the settings file as it was at that moment, and a restore's staging.
        testsupport::writeFile(ini, atTheKill);
        if (c.mark == 5) {
            fs::create_directories(folder(1) / ".restoring");
            testsupport::writeFile(folder(1) / ".restoring" / "vqacc.fdb", "a part of a restore");
        }
        ASSERT_EQ(status(folder(1)), c.mark) << "the state of the kill";

        box->PrepareSyori();
        ui.seen.clear();
        if (c.chosen) {
            EXPECT_EQ(box->CheckDataFolder(folder(1).string()), 1) << ui.texts();
            EXPECT_FALSE(ui.saw("のため処理が行えません")) << ui.texts();
        } else {
            focus(1);
            box->DataListRefresh(box->PerfectGrid1->FocusRow());
        }
        EXPECT_EQ(status(folder(1)), 1);
        EXPECT_FALSE(fs::exists(folder(1) / ".restoring")) << "what the killed restore left";
        EXPECT_EQ(companyName(folder(1)), demo::corporationCompany().name) << "the data set is whole";
    }
}

TEST_F(Restoring, ARestoreIntoAFreeRowNeedsNoCollation) {
    const fs::path target = install->tmp.path() / "save";
    saveTo(1, target);
    focus(5);
    ui.seen.clear();
    EXPECT_EQ(box->DataRestore(target.string()), 1) << ui.texts();
    EXPECT_FALSE(ui.saw("以下の項目に違いが検出されました。")) << ui.texts();
    EXPECT_EQ(companyName(folder(5)), demo::corporationCompany().name);
    EXPECT_EQ(status(folder(5)), 1);
    const TDataListRec* rec = box->GetRowRecord(rowOf(5));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->SHOUGOU, demo::corporationCompany().name);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT SHOUGOU FROM DATALIST WHERE REC=5"), demo::corporationCompany().name);
    // The backup in the folder is untouched (its copy was cut, not the file).
    TBackupRestoreThread t;
    EXPECT_TRUE(t.ReadDataInfo((target / "vqacc.fbk").string(), false));
}

TEST_F(Restoring, RestoringAnotherCompanysBackupAsksTheCollationAndADeclineChangesNothing) {
    const fs::path target = install->tmp.path() / "save";
    saveTo(2, target);
    ui.seen.clear();
    std::string agree;
    ui.answer = [&agree](const ui::MessageRequest& r) {
        if (r.source != "TMessageBox") return ui::mrOk;
        if (auto* b = controls::currentMessageExchange().messageBox) agree = b->AgreeCaption.toStdString();
        return ui::mrCancel;
    };
    focus(1);
    EXPECT_EQ(box->DataRestore(target.string()), -1);
    ASSERT_TRUE(ui.saw("以下の項目に違いが検出されました。")) << ui.texts();
    EXPECT_TRUE(ui.saw("会社名に違いがありました。"));
    EXPECT_EQ(agree, "データ復元処理の続行に同意します。");
    EXPECT_EQ(companyName(folder(1)), demo::corporationCompany().name);
    EXPECT_EQ(status(folder(1)), 1);

    ui.answer = allOk;
    focus(1);
    EXPECT_EQ(box->DataRestore(target.string()), 1) << ui.texts();
    EXPECT_EQ(companyName(folder(1)), demo::soleProprietorCompany().name);
}

// The restore goes through a staging folder; the data set it replaces still decides: one that
// manages My Number takes no backup without it, and keeps its settings.
TEST_F(Restoring, DataThatManagesMyNumberRefusesABackupWithoutIt) {
    const fs::path target = install->tmp.path() / "save";
    saveTo(1, target);
    DM->fnAccDatDisconnected(folder(1).string(), false, false);
    const std::string managed = (folder(1) / "vqacc.fdb").string();
    mynumbertest::setMyNumber(managed, "old999");
    const auto key = mynumbertest::accReg(managed, "＃KEY");
    ASSERT_TRUE(key);
    ui.seen.clear();
    focus(1);
    EXPECT_EQ(box->DataRestore(target.string()), -1);
    EXPECT_TRUE(ui.saw("マイナンバー情報を管理しているデータへの復元はおこなえません。")) << ui.texts();
    DM->fnAccDatDisconnected(folder(1).string(), false, false);
    EXPECT_EQ(mynumbertest::accReg(managed, "＃USE"), "1");
    EXPECT_EQ(mynumbertest::accReg(managed, "＃KEY"), key) << "the management password as it was";
    EXPECT_FALSE(fs::exists(datacollation::StagingFolder(folder(1).string())));
}

TEST_F(Restoring, AnOrdinaryBackupOntoAMergedSetIsRefusedAndAMissingBackupIsNamed) {
    const fs::path target = install->tmp.path() / "save";
    saveTo(2, target);
    makeMerged(1, 1);
    ui.seen.clear();
    focus(1);
    EXPECT_EQ(box->DataRestore(target.string()), -1);
    EXPECT_TRUE(ui.saw("復元先の合算データ区分が妥当ではありません。")) << ui.texts();
    EXPECT_TRUE(ui.saw(" ①通常データ       を 合算データ（合算本支店データ） へ"));
    EXPECT_EQ(companyName(folder(1)), demo::corporationCompany().name);

    focus(2);
    EXPECT_EQ(box->DataRestore((install->tmp.path() / "nothing").string()), 0);
    EXPECT_TRUE(ui.saw("この場所には、バックアップファイル(vqacc.fbk)がありませんでした。")) << ui.texts();
}

// A backup that cannot be restored leaves the target as it was, and the clean-up after the failed
// work restore removes only what that restore made: it made no database, so nothing is dropped
// and nothing is said of it.
TEST_F(Restoring, ABadBackupFailsWithItsOwnMessageOnly) {
    const std::string saved = saveTo(2, install->tmp.path() / "good");
    TBackupRestoreThread block;
    ASSERT_TRUE(block.ReadDataInfo(saved, true)) << "without its block the work restore runs";
    const std::string bytes = coretest::slurp(saved);
    struct Case {
        const char* name;
        std::string content;
    };
    for (const Case& c : std::vector<Case>{{"a cut backup", bytes.substr(0, bytes.size() / 2)}, {"an empty backup", ""}}) {
        SCOPED_TRACE(c.name);
        const fs::path source = install->tmp.path() / c.name;
        fs::create_directories(source);
        coretest::spit((source / "vqacc.fbk").string(), c.content);
        focus(1);
        ui.seen.clear();
        EXPECT_EQ(box->DataRestore(source.string()), -1);
        EXPECT_TRUE(ui.saw("データベースの復元に失敗しました。")) << ui.texts();
        EXPECT_FALSE(ui.saw("削除処理に失敗しました。")) << ui.texts();
        EXPECT_EQ(companyName(folder(1)), demo::corporationCompany().name);
        EXPECT_EQ(status(folder(1)), 1);
        EXPECT_FALSE(fs::exists(fs::path(SystemDef.TempDir) / "vqacc.fdb"));
    }
}

TEST_F(SplitData, AFailedRestoreKeepsTheTargetAndTheSplitDataOfAMergedTarget) {
    makeMerged(1, 1);
    focus(1);
    // A child below the merged data set.
    TGassanDataCtl ctl;
    ctl.SetDataFolder(folder(1).string());
    ctl.SetParentRec(1);
    ctl.Load(1);
    ASSERT_TRUE(ctl.AddChild("")) << ui.texts();
    // A backup of a merged data set of another company whose file is damaged behind its block.
    const fs::path target = install->tmp.path() / "bad";
    fs::create_directories(target);
    TBackupRestoreThread w;
    w.Shougou = "別会社";
    w.Kishu = "2024/04/01";
    w.Kimatu = "2025/03/31";
    w.DataVersion = "12.0.0";
    w.Gassan = 1;
    {
        std::ofstream(target / "vqacc.fbk") << "not a backup";
    }
    w.WriteDataInfo((target / "vqacc.fbk").string());
    box->PrepareSyori();
    focus(1);
    ui.seen.clear();
    EXPECT_EQ(box->DataRestore(target.string()), -1) << ui.texts();
    EXPECT_TRUE(ui.saw("会社名に違いがありました。")) << ui.texts();
    EXPECT_TRUE(fs::exists(folder(1) / "001" / "vqacc.fdb")) << "the split data set stays";
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "1");
    EXPECT_EQ(companyName(folder(1)), demo::corporationCompany().name);
    EXPECT_EQ(status(folder(1)), 1);
}

TEST_F(Copying, ACopyIsNamedAfterItsSourceAndFillsTheTarget) {
    focus(1);
    box->CopyPending = true;
    ASSERT_EQ(box->DataCopy(1), 1) << ui.texts();
    EXPECT_EQ(status(folder(1)), 6);
    // F2 on the source itself only puts it back.
    box->CopyPending = false;
    EXPECT_EQ(box->DataCopy(2), 0);
    EXPECT_EQ(status(folder(1)), 1);

    focus(1);
    box->CopyPending = true;
    ASSERT_EQ(box->DataCopy(1), 1);
    box->CopyPending = false;
    focus(6);
    EXPECT_EQ(box->DataCopy(2), 1) << ui.texts();
    EXPECT_EQ(status(folder(1)), 1);
    EXPECT_EQ(status(folder(6)), 1);
    EXPECT_EQ(companyName(folder(6)), demo::corporationCompany().name);
    const std::string name = datacollation::CopyName(demo::corporationCompany().listName);
    EXPECT_EQ(box->GetRowRecord(rowOf(6))->ENTTEXT, name);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=6"), name);
    EXPECT_LE(text::byteLength(name), 40u);
    EXPECT_FALSE(fs::exists(fs::path(SystemDef.SysDir) / ".paste-0006"));

    // A paste onto another company's data set needs the agreement; declined, nothing changes.
    focus(1);
    box->CopyPending = true;
    ASSERT_EQ(box->DataCopy(1), 1);
    box->CopyPending = false;
    focus(2);
    ui.seen.clear();
    ui.answer = [](const ui::MessageRequest& r) { return r.source == "TMessageBox" ? ui::mrCancel : ui::mrOk; };
    EXPECT_EQ(box->DataCopy(2), 0);
    EXPECT_TRUE(ui.saw("会社名に違いがありました。")) << ui.texts();
    EXPECT_EQ(companyName(folder(2)), demo::soleProprietorCompany().name);
    EXPECT_EQ(status(folder(1)), 1);
    EXPECT_EQ(status(folder(2)), 1);
}

// A pasted data set is data of its new place: in a data folder that is not shared with the
// database server's group its folder is its owner's alone and so is every file in it, whatever
// the umask and whatever modes the source has (the engine's 0660).
TEST_F(Copying, APastedDataSetIsItsOwnersAloneWhateverTheUmask) {
    // The data folder as a stand-alone clerk's is: not the server's group's.
    ASSERT_EQ(::chmod(SystemDef.SysDir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder(1) / "vqacc.fdb").c_str(), 0660), 0);
    ASSERT_EQ(::chmod(folder(1).c_str(), 0755), 0);
    const mode_t saved = ::umask(022);
    struct Restore {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{saved};
    for (const auto& [mask, rec] : {std::pair{mode_t{022}, 5}, std::pair{mode_t{077}, 6}}) {
        SCOPED_TRACE(mask == 022 ? "umask 022" : "umask 077");
        ::umask(mask);
        focus(1);
        box->CopyPending = true;
        ASSERT_EQ(box->DataCopy(1), 1) << ui.texts();
        box->CopyPending = false;
        focus(rec);
        ASSERT_EQ(box->DataCopy(2), 1) << ui.texts();
        EXPECT_EQ(fs::status(folder(rec)).permissions(), fs::perms::owner_all);
        for (const auto& e : fs::recursive_directory_iterator(folder(rec))) {
            const fs::perms p = fs::symlink_status(e.path()).permissions();
            EXPECT_EQ(p & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << e.path();
        }
        EXPECT_EQ(fs::status(folder(rec) / "vqacc.fdb").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A paste cut short (a kill at a chosen point) is recovered when its row is opened again: cut
// between its two renames, the target's data come back from where they were moved aside; cut
// after the swap, the detail dialog's recovery frees the target, names it after the data it now
// holds and takes the former data moved aside away. A restore into a free row cut short leaves
// no partial database behind once the row is refreshed.
TEST_F(Copying, APasteOrRestoreCutShortIsRecoveredWhenItsRowIsOpened) {
    struct Case {
        const char* point;
        std::string company;  // whose data set row 2 holds afterwards
        bool detailDialog;    // recovered through the detail dialog
    };
    const Case cases[] = {{"paste.aside", demo::soleProprietorCompany().name, false},
                          {"paste.swapped", demo::corporationCompany().name, true}};
    const fs::path old = fs::path(SystemDef.SysDir) / ".old-0002", staged = fs::path(SystemDef.SysDir) / ".paste-0002";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        focus(1);
        box->CopyPending = true;
        ASSERT_EQ(box->DataCopy(1), 1);
        box->CopyPending = false;
        focus(2);
        dataselect::SetCutHandler([&](const char* point) {
            if (std::string(point) == c.point) throw Cut{};
        });
        EXPECT_THROW(box->DataCopy(2), Cut);
        dataselect::SetCutHandler({});
        EXPECT_TRUE(fs::exists(old / "vqacc.fdb")) << "the state of the kill";

        box->PrepareSyori();
        focus(2);
        ui.seen.clear();
        box->DataListRefresh(box->PerfectGrid1->FocusRow());
        ASSERT_TRUE(fs::exists(folder(2) / "vqacc.fdb")) << ui.texts();
        EXPECT_EQ(companyName(folder(2)), c.company);
        if (c.detailDialog) {
            EXPECT_EQ(status(folder(2)), 7) << "a target the paste did not finish says so";
            focus(2);
            bool offered = false;
            controls_test::whenModal([&](QDialog* d) {
                auto* dialog = qobject_cast<TDataSyosaiInfoBox*>(d);
                ASSERT_NE(dialog, nullptr);
                offered = dialog->RecoveryOffered;
                dialog->cboxStatusClear->setChecked(true);
                dialog->btnOK->Click();
            });
            box->btnDataInfoClick();
            EXPECT_TRUE(offered);
            EXPECT_EQ(box->GetRowRecord(rowOf(2))->ENTTEXT, demo::corporationCompany().listName);
            EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=2"), demo::corporationCompany().listName);
        }
        EXPECT_EQ(status(folder(2)), 1);
        EXPECT_FALSE(fs::exists(old)) << "the former data moved aside go once the row holds its data set";
        EXPECT_FALSE(fs::exists(staged));
        EXPECT_EQ(companyName(folder(1)), demo::corporationCompany().name) << "the source is untouched";
    }

    // A restore into the free row 5 killed with its partial database in the staging folder.
    fs::create_directories(folder(5) / ".restoring");
    std::ofstream(folder(5) / ".restoring" / "vqacc.fdb") << "partial";
    {
        platform::IniFile ini(folder(5) / "vqacc.ini");
        ini.writeInteger("DATASTS", "STATUS", 5);
    }
    box->PrepareSyori();
    focus(5);
    box->DataListRefresh(box->PerfectGrid1->FocusRow());
    EXPECT_FALSE(fs::exists(folder(5) / ".restoring")) << "no partial database stays";
}

// A copy killed after its first step (F2 on the source) leaves the source marked "コピー中", and
// no copy that runs holds that mark any more: the next run frees the source when its row is
// opened and when it is chosen. A copy that still runs keeps its mark.
TEST_F(Copying, ACopyMarkThatNoRunningCopyHoldsIsFreedAndARunningCopyKeepsIt) {
    struct Case {
        const char* what;
        const char* point;  // where the paste is killed; none: before the paste, with the copy pending
        int target;
        bool chosen;        // met again by being chosen, else by its row being opened
    };
    const Case cases[] = {
        {"killed with the copy pending, the source's row opened", nullptr, 0, false},
        {"killed between the paste's renames, the source chosen", "paste.aside", 5, true},
        {"killed after the paste's swap, the source's row opened", "paste.swapped", 6, false},
    };
    auto settings = [&] {
        std::ifstream in(folder(1) / "vqacc.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The run that is killed; what the kill leaves on disk stays as it was at that moment.
            TDataSentakuBox killed;
            killed.KeepOnClose = true;
            killed.SetParams({"SyoriType=0"});
            killed.PrepareSyori();
            auto focusIn = [&](int rec) {
                for (int r = 0; r < killed.PerfectGrid1->Rows(); ++r)
                    if (killed.GetRowRecord(r) && killed.GetRowRecord(r)->REC == rec) killed.PerfectGrid1->SetFocusCell(r, 3);
            };
            focusIn(1);
            killed.CopyPending = true;
            ASSERT_EQ(killed.DataCopy(1), 1) << ui.texts();
            if (c.point) {
                killed.CopyPending = false;
                focusIn(c.target);
                std::string atTheKill;
                dataselect::SetCutHandler([&](const char* point) {
                    if (std::string(point) != c.point) return;
                    atTheKill = settings();
                    throw Cut{};
                });
                EXPECT_THROW(killed.DataCopy(2), Cut);
                dataselect::SetCutHandler({});
                std::ofstream(folder(1) / "vqacc.ini", std::ios::binary | std::ios::trunc) << atTheKill;
            }
        }
        ASSERT_EQ(status(folder(1)), 6) << "the state of the kill";

        box->PrepareSyori();
        ui.seen.clear();
        if (c.chosen) {
            EXPECT_EQ(box->CheckDataFolder(folder(1).string()), 1) << ui.texts();
            EXPECT_FALSE(ui.saw("コピー中のため")) << ui.texts();
        } else {
            focus(1);
            box->DataListRefresh(box->PerfectGrid1->FocusRow());
        }
        EXPECT_EQ(status(folder(1)), 1);
        EXPECT_FALSE(platform::IniFile(folder(1) / "vqacc.ini").valueExists("DATASTS", "OPCODE"));
    }

    // A copy pending on a screen still open keeps its mark against another screen.
    box->PrepareSyori();
    focus(1);
    box->CopyPending = true;
    ASSERT_EQ(box->DataCopy(1), 1);
    {
        TDataSentakuBox other;
        other.KeepOnClose = true;
        other.SetParams({"SyoriType=0"});
        other.PrepareSyori();
        for (int r = 0; r < other.PerfectGrid1->Rows(); ++r)
            if (other.GetRowRecord(r) && other.GetRowRecord(r)->REC == 1) other.DataListRefresh(r);
        EXPECT_EQ(status(folder(1)), 6);
        ui.seen.clear();
        EXPECT_LT(other.CheckDataFolder(folder(1).string()), 0);
        EXPECT_TRUE(ui.saw("このデータはコピー中のため処理が行えません。")) << ui.texts();
    }
    box->ESCClick();
    EXPECT_EQ(status(folder(1)), 1);
}

TEST_F(Copying, DeleteRefusesTheCurrentDataSetAndRemovesAnother) {
    SystemDef.DataDir = folder(1).string();
    focus(1);
    ui.seen.clear();
    EXPECT_EQ(box->DataDelete(true), 0) << "a refusal deleted nothing";
    EXPECT_TRUE(ui.saw("このデータは前回起動データのため削除は行えません。")) << ui.texts();
    EXPECT_TRUE(fs::exists(folder(1) / "vqacc.fdb"));

    // Declined agreement: nothing is removed.
    focus(2);
    ui.answer = [](const ui::MessageRequest& r) { return r.source == "TMessageBox" ? ui::mrCancel : ui::mrOk; };
    EXPECT_EQ(box->DataDelete(true), 0);
    EXPECT_TRUE(fs::exists(folder(2) / "vqacc.fdb"));
    ui.answer = allOk;
    ui.seen.clear();
    focus(2);
    EXPECT_EQ(box->DataDelete(true), 1) << ui.texts();
    EXPECT_TRUE(ui.saw("選択したデータを削除します。"));
    EXPECT_FALSE(fs::exists(folder(2)));
    const TDataListRec* rec = box->GetRowRecord(rowOf(2));
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(isFreeName(rec->ENTTEXT)) << rec->ENTTEXT;
}

TEST_F(SplitData, ASplitChildGetsZeroedGeneratorsAndItsKind) {
    makeMerged(1, 1);
    TGassanDataCtl ctl;
    ctl.SetDataFolder(folder(1).string());
    ctl.SetParentRec(1);
    ctl.Load(1);
    EXPECT_TRUE(ctl.Children().empty());
    ASSERT_TRUE(ctl.AddChild("")) << ui.texts();
    const fs::path child = folder(1) / "001";
    ASSERT_TRUE(fs::exists(child / "vqacc.fdb"));
    {
        db::Attachment a((child / "vqacc.fdb").string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM SIWAKE"), "0");
        EXPECT_EQ(scalar(a, "SELECT GEN_ID(SIWAKE_REC_GEN, 0) FROM RDB$DATABASE"), "0");
        EXPECT_EQ(scalar(a, "SELECT GEN_ID(SIWAKE07_GEN, 0) FROM RDB$DATABASE"), "0");
        EXPECT_EQ(scalar(a, "SELECT GEN_ID(SIWAKE99_GEN, 0) FROM RDB$DATABASE"), "0");
        EXPECT_EQ(scalar(a, "SELECT GEN_ID(KSSISAN_GEN, 0) FROM RDB$DATABASE"), "0");
        EXPECT_EQ(scalar(a, "SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ区分'"), "10");
        EXPECT_EQ(scalar(a, "SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ数'"), "0");
    }
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ROWNO || ',' || GASSAN FROM CHILD_DATALIST WHERE REC=1"), "1,10");
    // Kind 10 always records no children.
    ctl.WriteGassanInfo(10, 5);
    EXPECT_EQ(accReg(folder(1), "合算データ数"), "0");
    EXPECT_EQ(TGassanDataCtl::NextFolderNo(folder(1).string(), 1), "002");
    fs::create_directories(folder(1) / "999");
    EXPECT_THROW(TGassanDataCtl::NextFolderNo(folder(1).string(), 1), std::runtime_error);
}

// An add cut short leaves no split data set: before it is whole the child is only a staging
// folder, which the next add of that name clears; after its move but before its list row, the
// refresh names the folder instead of counting it into the merged figures. A parent's copy put
// below the parent by hand is named too.
TEST_F(SplitData, ACutAddLeavesNoSplitDataSetAndTheRefreshNamesWhatIsNone) {
    makeMerged(1, 1);
    struct Case {
        const char* point;
        bool named;          // the refresh names folder 001
        const char* next;    // the folder the next add makes
    };
    const Case cases[] = {{"split.copied", false, "001"}, {"split.made", false, "001"}, {"split.moved", true, "002"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        for (const char* f : {"001", "002", ".add-001"}) fs::remove_all(folder(1) / f);
        exec(DM->IBDatabaseDEF, "DELETE FROM CHILD_DATALIST WHERE REC=1");
        box->PrepareSyori();
        {
            TGassanDataCtl ctl;
            ctl.SetDataFolder(folder(1).string());
            ctl.SetParentRec(1);
            ctl.Load(1);
            dataselect::SetCutHandler([&](const char* point) {
                if (std::string(point) == c.point) throw Cut{};
            });
            EXPECT_THROW(ctl.AddChild(""), Cut);
            dataselect::SetCutHandler({});
        }
        if (DM->IBDatabaseDAT.isConnected()) DM->IBDatabaseDAT.disconnect();
        EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "0");
        focus(1);
        ui.seen.clear();
        box->DataListRefresh(box->PerfectGrid1->FocusRow());
        EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "0") << "no half-made child counts";
        EXPECT_EQ(ui.saw((folder(1) / "001").string()), c.named) << ui.texts();
        if (c.named) {
            EXPECT_TRUE(ui.saw("分散データとして登録されていないフォルダがあります。")) << ui.texts();
        }

        TGassanDataCtl again;
        again.SetDataFolder(folder(1).string());
        again.SetParentRec(1);
        again.Load(1);
        ASSERT_TRUE(again.AddChild("")) << ui.texts();
        EXPECT_EQ(fs::path(again.LastChildRow().PASNAME).filename().string(), c.next);
        EXPECT_FALSE(fs::exists(folder(1) / ".add-001")) << "the staging of a cut add is cleared";
        EXPECT_FALSE(fs::exists(folder(1) / ".add-002"));
        focus(1);
        ui.seen.clear();
        box->DataListRefresh(box->PerfectGrid1->FocusRow());
        EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "1") << ui.texts();
    }

    // A copy of the parent (kind 1) with a list row is no split data set either.
    for (const char* f : {"001", "002"}) fs::remove_all(folder(1) / f);
    fs::create_directories(folder(1) / "003");
    fs::copy_file(folder(1) / "vqacc.fdb", folder(1) / "003" / "vqacc.fdb");
    exec(DM->IBDatabaseDEF, "DELETE FROM CHILD_DATALIST WHERE REC=1");
    exec(DM->IBDatabaseDEF, "INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN) VALUES (1, 1, 10000, 'x', '" +
                                (folder(1) / "003").string() + "', 10)");
    box->PrepareSyori();
    focus(1);
    ui.seen.clear();
    box->DataListRefresh(box->PerfectGrid1->FocusRow());
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "0");
    EXPECT_TRUE(ui.saw((folder(1) / "003").string())) << ui.texts();
}

TEST_F(SplitData, AFailedInitialisationLeavesNoChildBehind) {
    makeMerged(1, 1);
    {
        db::Attachment a((folder(1) / "vqacc.fdb").string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        exec(a, "CREATE EXCEPTION E_NO_CHILD 'no child'");
        exec(a, "CREATE TRIGGER T_NO_CHILD FOR KAMOKU_TAX BEFORE UPDATE AS BEGIN EXCEPTION E_NO_CHILD; END");
    }
    TGassanDataCtl ctl;
    ctl.SetDataFolder(folder(1).string());
    ctl.SetParentRec(1);
    ctl.Load(1);
    ui.seen.clear();
    EXPECT_FALSE(ctl.AddChild(""));
    EXPECT_TRUE(ui.saw("分散入力用データの初期化に失敗しました。")) << ui.texts();
    EXPECT_FALSE(fs::exists(folder(1) / "001"));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "0");
}

TEST_F(SplitData, TheScreenAddsAndDeletesASplitChildAndKeepsTheCount) {
    ASSERT_GE(mergedWithOneChild(), 0);
    EXPECT_EQ(accReg(folder(1), "合算データ区分"), "1");
    EXPECT_EQ(box->DataDelete(true), 1) << ui.texts();
    EXPECT_FALSE(fs::exists(folder(1) / "001"));
    EXPECT_EQ(accReg(folder(1), "合算データ数"), "0");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "0");
}

// A split child whose folder cannot be removed stays: its row, and the merged set's count of it.
TEST_F(SplitData, AChildWhoseFolderCannotBeRemovedKeepsItsRowAndTheCount) {
    ASSERT_GE(mergedWithOneChild(), 0);
    // A file that cannot be removed: immutable for the superuser, in a read-only folder otherwise.
    const fs::path stuck = folder(1) / "001" / "stuck.txt";
    std::ofstream(stuck) << "x";
    struct Undeletable {
        fs::path file;
        bool immutable = false;
        explicit Undeletable(fs::path f) : file(std::move(f)) {
            if (::geteuid() == 0) {
                const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                int flags = 0;
                immutable = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                            (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
                if (fd >= 0) ::close(fd);
            } else {
                immutable = ::chmod(file.parent_path().c_str(), 0555) == 0;
            }
        }
        ~Undeletable() {
            if (::geteuid() != 0) {
                ::chmod(file.parent_path().c_str(), 0755);
                return;
            }
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
    } guard{stuck};
    if (!guard.immutable) GTEST_SKIP() << "no file here can be made undeletable";
    ui.seen.clear();
    EXPECT_EQ(box->DataDelete(true), 0);
    EXPECT_TRUE(ui.saw("を削除できませんでした。")) << ui.texts();
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_EQ(accReg(folder(1), "合算データ数"), "1");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "1");
}

// A new data set needs the product's new-data process, which this system does not register:
// the registry's error, and the row is free again afterwards.
TEST_F(Copying, ANewDataSetWithoutTheNewDataProcessLeavesTheRowFree) {
    focus(5);
    ui.seen.clear();
    EXPECT_EQ(box->DataNew(), 1);
    EXPECT_TRUE(ui.saw("処理を起動するためのインターフェースが実装されていません。")) << ui.texts();
    EXPECT_FALSE(fs::exists(folder(5) / "vqacc.ini"));
    EXPECT_TRUE(isFreeName(box->GetRowRecord(rowOf(5))->ENTTEXT));
}

// The second screen of a take-out (SyoriType 5): F12 saves the chosen data set into the
// take-out folder, or restores the take-out folder's backup into the chosen place.
TEST_F(Copying, TheTakeOutScreenSavesOrRestoresTheChosenPlace) {
    const fs::path takeOut = install->tmp.path() / "takeout";
    {
        TDataSentakuBox save;
        save.KeepOnClose = true;
        save.SetParams({"SyoriType=5", "OnlySA_Syori=Backup", "OnlySA_BackupPath=" + takeOut.string()});
        save.PrepareSyori();
        int r = -1;
        for (int i = 0; i < save.PerfectGrid1->Rows(); ++i)
            if (save.GetRowRecord(i) && save.GetRowRecord(i)->REC == 1) r = i;
        ASSERT_GE(r, 0);
        save.PerfectGrid1->SetFocusCell(r, 3);
        save.SetFKeyCaptions();
        save.F12Click();
        EXPECT_EQ(save.result(), ui::mrOk) << ui.texts();
        EXPECT_TRUE(fs::exists(takeOut / "vqacc.fbk"));
    }
    TDataSentakuBox restore;
    restore.KeepOnClose = true;
    restore.SetParams({"SyoriType=5", "OnlySA_Syori=Restore", "OnlySA_BackupPath=" + takeOut.string()});
    restore.PrepareSyori();
    int r = -1;
    for (int i = 0; i < restore.PerfectGrid1->Rows(); ++i)
        if (restore.GetRowRecord(i) && restore.GetRowRecord(i)->REC == 6) r = i;
    ASSERT_GE(r, 0);
    restore.PerfectGrid1->SetFocusCell(r, 3);
    restore.SetFKeyCaptions();
    restore.F12Click();
    EXPECT_EQ(restore.result(), ui::mrOk) << ui.texts();
    EXPECT_EQ(companyName(folder(6)), demo::corporationCompany().name);
    // A restore that fails keeps the screen open (no choice).
    fs::resize_file(takeOut / "vqacc.fbk", 100);
    restore.setResult(0);
    const int r5 = [&] {
        for (int i = 0; i < restore.PerfectGrid1->Rows(); ++i)
            if (restore.GetRowRecord(i) && restore.GetRowRecord(i)->REC == 5) return i;
        return -1;
    }();
    ASSERT_GE(r5, 0);
    restore.PerfectGrid1->SetFocusCell(r5, 3);
    restore.SetFKeyCaptions();
    restore.F12Click();
    EXPECT_NE(restore.result(), ui::mrOk);
    EXPECT_FALSE(fs::exists(folder(5) / "vqacc.fdb"));
}

// A merged data set pasted onto another merged one brings its split data sets along: the target
// ends with the source's children (folders, rows and count), its own former children are gone.
TEST_F(Pasting, AMergedDataSetPastedOntoAMergedOneBringsItsSplitDataAlong) {
    makeMerged(1, 1);
    ui.answer = [](const ui::MessageRequest&) { return ui::mrYes; };
    focus(1);
    box->BunsanDataAdd();
    makeMerged(2, 1);
    for (int i = 0; i < 2; ++i) {
        focus(2);
        box->BunsanDataAdd();
    }
    ui.answer = allOk;
    ASSERT_TRUE(fs::exists(folder(1) / "001" / "vqacc.fdb")) << ui.texts();
    ASSERT_TRUE(fs::exists(folder(2) / "002" / "vqacc.fdb")) << ui.texts();
    {
        db::Attachment a((folder(1) / "001" / "vqacc.fdb").string(),
                         db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        exec(a, "INSERT INTO ACCREG (AGROUP, ACODE, ATEXT) VALUES ('PASTE', 'MARK', 'child of 1')");
    }
    box->PrepareSyori();
    focus(1);
    box->CopyPending = true;
    ASSERT_EQ(box->DataCopy(1), 1) << ui.texts();
    box->CopyPending = false;
    focus(2);
    EXPECT_EQ(box->DataCopy(2), 1) << ui.texts();
    EXPECT_EQ(companyName(folder(2)), demo::corporationCompany().name);
    ASSERT_TRUE(fs::exists(folder(2) / "001" / "vqacc.fdb")) << "the split data set came along";
    {
        db::Attachment a((folder(2) / "001" / "vqacc.fdb").string(),
                         db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        EXPECT_EQ(scalar(a, "SELECT ATEXT FROM ACCREG WHERE AGROUP='PASTE' AND ACODE='MARK'"), "child of 1");
    }
    EXPECT_FALSE(fs::exists(folder(2) / "002")) << "the target's own children went with it";
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=2"), "1");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT PASNAME FROM CHILD_DATALIST WHERE REC=2"), (folder(2) / "001").string());
    EXPECT_EQ(accReg(folder(2), "合算データ区分"), "1");
    EXPECT_EQ(accReg(folder(2), "合算データ数"), "1");
    EXPECT_TRUE(fs::exists(folder(1) / "001" / "vqacc.fdb")) << "the source keeps its own";
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1"), "1");
    box->PrepareSyori();
    int children = 0;
    for (int r = 0; r < box->PerfectGrid1->Rows(); ++r)
        if (const TDataListRec* rec = box->GetRowRecord(r); rec && rec->REC == 2 && rec->GASSAN == GassanChild) ++children;
    EXPECT_EQ(children, 1);
}

// Releasing the assignment of a shared row: F4 on a row stored on the shared server, and the
// release of a row taken to this computer, whose confirmation warns that changes not stored
// back are lost. The local working copy goes, the row is free, the share is stored again.
TEST_F(Pasting, ReleasingASharedRowLeavesAFreeRowAndTheShareAsStored) {
    testsupport::TempDir server{"rendo-release"};
    const fs::path drive = server.path() / "fileserver";
    struct DriveMap {
        explicit DriveMap(const fs::path& file) { ::setenv("RENDO_DRIVE_MAP_FILE", file.c_str(), 1); }
        ~DriveMap() { ::unsetenv("RENDO_DRIVE_MAP_FILE"); }
    } map(server.path() / "drivemap.ini");
    platform::mapDrive('z', drive);
    TDataInfomation info;
    auto area = [&](const char* name, int rec) {
        const fs::path a = drive / ShareDir / name;
        fs::create_directories(a);
        for (const char* f : {"vqacc.fdb", "vqacc.ini"}) fs::copy_file(folder(1) / f, a / f);
        info.SetDataStatus(a.string(), 1);
        info.SetShareStatus(a.string(), 1);
        exec(DM->IBDatabaseDEF, "UPDATE DATALIST SET PASNAME='" + a.string() + "', NETDRIVE=1, KYOYULOCK=0 WHERE REC=" +
                                    std::to_string(rec));
        return a;
    };
    auto shareStatus = [](const fs::path& f) {
        return static_cast<int>(platform::IniFile(f / "vqacc.ini").readInteger("DATASTS", "SHARE_STATUS", 1));
    };
    const fs::path stored = area("sv0001", 5), taken = area("sv0002", 6);
    {
        TDataSentakuListCtl ctl;
        TDataSentakuRec row;
        ctl.GetDataListRecordByFolder(folder(6).string(), row);
        ASSERT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    }
    ASSERT_TRUE(fs::exists(folder(6) / "vqacc.fdb"));
    ASSERT_EQ(shareStatus(taken), 2);
    {
        db::Attachment a((folder(6) / "vqacc.fdb").string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        exec(a, "INSERT INTO ACCREG (AGROUP, ACODE, ATEXT) VALUES ('RELEASE', 'MARK', 'not stored back')");
    }
    box->PrepareSyori();

    // F4 on the row kept on the shared server: the plain confirmation; declined, nothing changes.
    focus(5);
    box->SetFKeyCaptions();
    ASSERT_EQ(box->FKeyCaption[4], "F4:割当解除");
    ui.seen.clear();
    ui.answer = [](const ui::MessageRequest& r) { return r.source == "TMessageBox" ? ui::mrCancel : ui::mrOk; };
    box->FKeyClick(4);
    EXPECT_TRUE(ui.saw("選択した共有データの割り当てを解除します。")) << ui.texts();
    EXPECT_TRUE(ui.saw(stored.string()));
    EXPECT_FALSE(ui.saw("※共有保管していない変更内容は破棄されます。"));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT NETDRIVE FROM DATALIST WHERE REC=5"), "1");
    ui.answer = allOk;
    focus(5);
    box->FKeyClick(4);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT NETDRIVE FROM DATALIST WHERE REC=5"), "0");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=5"), "") << ui.texts();
    EXPECT_TRUE(fs::exists(stored / "vqacc.fdb")) << "the shared data set stays on the server";
    EXPECT_EQ(shareStatus(stored), 1);

    // The taken row: the warning line; the local changes go, the share is stored again.
    ui.seen.clear();
    focus(6);
    EXPECT_EQ(box->WariateKaijo(), 1) << ui.texts();
    EXPECT_TRUE(ui.saw("※共有保管していない変更内容は破棄されます。")) << ui.texts();
    EXPECT_FALSE(fs::exists(folder(6)));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT NETDRIVE FROM DATALIST WHERE REC=6"), "0");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT KYOYULOCK FROM DATALIST WHERE REC=6"), "0");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=6"), "");
    EXPECT_EQ(shareStatus(taken), 1);
    db::Attachment a((taken / "vqacc.fdb").string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM ACCREG WHERE AGROUP='RELEASE'"), "0");
}

// A paste or a save onto a disk without room says so and names the folder; nothing else of the
// step changes. A save onto another disk with room is an ordinary save.
class FullDisk : public Operations {};

TEST_F(FullDisk, APasteOrSaveOntoAFullDiskSaysSoAndNamesTheFolder) {
    if (!testsupport::SmallDisk::available()) GTEST_SKIP() << "a small disk of its own needs the superuser";
    const fs::path small = install->tmp.path() / "small";
    testsupport::SmallDisk disk(small, 256 * 1024);
    const fs::path target = small / "0007";
    exec(DM->IBDatabaseDEF, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME) VALUES (7, 10000, '', '" +
                                target.string() + "')");
    box->PrepareSyori();

    focus(1);
    box->CopyPending = true;
    ASSERT_EQ(box->DataCopy(1), 1) << ui.texts();
    box->CopyPending = false;
    focus(7);
    ui.seen.clear();
    EXPECT_EQ(box->DataCopy(2), -1);
    ASSERT_EQ(ui.seen.size(), 1u) << ui.texts();
    EXPECT_EQ(ui.seen[0].text, "データのコピーに失敗しました。\rコピー先のディスクに十分な空き領域がありません。\r" + target.string());
    EXPECT_EQ(ui.seen[0].kind, ui::MsgKind::Error);
    EXPECT_FALSE(fs::exists(small / ".paste-0007"));
    EXPECT_FALSE(fs::exists(target / "vqacc.fdb"));
    EXPECT_EQ(status(folder(1)), 1);
    EXPECT_EQ(companyName(folder(1)), demo::corporationCompany().name);

    const fs::path full = small / "save";
    fs::create_directories(full);
    disk.fill();
    focus(1);
    ui.seen.clear();
    EXPECT_EQ(box->DataBackup(full.string()), -1);
    ASSERT_EQ(ui.seen.size(), 2u) << ui.texts();
    EXPECT_EQ(ui.seen[0].text, "データベースのバックアップに失敗しました。\r\r[詳細情報]\r"
                               "データベースバックアップファイルのMoveに失敗しました。\r"
                               "保存先のディスクに十分な空き領域がありません。\r" +
                                   full.string());
    EXPECT_EQ(ui.seen[1].text, "データベースの保存に失敗しました。\rデータベースの保存処理を中止しました。");
    EXPECT_FALSE(fs::exists(full / "vqacc.fbk"));
    EXPECT_EQ(status(folder(1)), 1);
}

TEST_F(FullDisk, ASaveOntoAnotherDiskWithRoomIsAnOrdinarySave) {
    if (!testsupport::SmallDisk::available()) GTEST_SKIP() << "a disk of its own needs the superuser";
    const fs::path other = install->tmp.path() / "other";
    testsupport::SmallDisk disk(other, 128u * 1024 * 1024);
    const std::string backup = saveTo(1, other / "save");
    TBackupRestoreThread t;
    ASSERT_TRUE(t.ReadDataInfo(backup, false)) << ui.texts();
    EXPECT_EQ(t.Shougou, demo::corporationCompany().name);
    EXPECT_EQ(status(folder(1)), 1);
    EXPECT_FALSE(fs::exists(BackupTempFile(folder(1).string()))) << "the temporary backup went with the move";
}

// The client/server road as the demo sets it up: signed on through its server section (the server
// on this computer), a data set is saved to a folder of this computer and restored from there into
// a free row, through the server's work folder for transfers, which the demo prepared below its
// data folder.
class ClientServerRoad : public dstest::DataSelectTest {};

TEST_F(ClientServerRoad, TheDemoSavesAndRestoresADataSetThroughTheServer) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    const demo::Installation& inst = demoInstall({demo::corporationCompany()}, true);
    ASSERT_EQ(logon::NormalSignOn({1, "", "10", dstest::AdminPassword}), logon::Outcome::SignedOn) << ui.texts();
    EXPECT_TRUE(DM->IBDatabaseDEF.isRemote());
    EXPECT_EQ(SystemDef.ServerDataDir, inst.serverTempDir.string());
    SystemDef.DocumentsDir = (install->tmp.path() / "docs").string();
    fs::create_directories(SystemDef.TempDir);
    const fs::path free = inst.sysDir / "0005";
    exec(DM->IBDatabaseDEF,
         "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME) VALUES (5, 10000, '', '" + free.string() + "')");
    ui.answer = [](const ui::MessageRequest&) { return ui::mrOk; };
    auto box = std::make_unique<TDataSentakuBox>();
    box->KeepOnClose = true;
    box->SetParams({"SyoriType=0"});
    box->PrepareSyori();
    auto focus = [&](int rec) {
        for (int r = 0; r < box->PerfectGrid1->Rows(); ++r) {
            const TDataListRec* row = box->GetRowRecord(r);
            if (row && row->REC == rec) return box->PerfectGrid1->SetFocusCell(r, 3), true;
        }
        return false;
    };

    // The server's work files, with their modes, while they stand (the transfers keep the event
    // loop running): the server's users share its computer.
    std::map<std::string, unsigned> work;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(inst.serverTempDir, ec)) {
            struct stat st{};
            if (::stat(e.path().c_str(), &st) == 0) work[e.path().filename().string()] |= st.st_mode & 07777;
        }
    });
    watch.start(0);

    const fs::path saved = install->tmp.path() / "save";
    ASSERT_TRUE(focus(1));
    ASSERT_EQ(box->DataBackup(saved.string()), 1) << ui.texts();
    TBackupRestoreThread t;
    ASSERT_TRUE(t.ReadDataInfo((saved / "vqacc.fbk").string(), false)) << ui.texts();
    EXPECT_EQ(t.Shougou, demo::corporationCompany().name);
    EXPECT_TRUE(fs::is_empty(inst.serverTempDir)) << "the save's work file goes with its transfer";

    ASSERT_TRUE(focus(5));
    ui.seen.clear();
    ASSERT_EQ(box->DataRestore(saved.string()), 1) << ui.texts();
    watch.stop();
    EXPECT_TRUE(fs::is_empty(inst.serverTempDir)) << "and the restore's";
    EXPECT_FALSE(work.empty());
    for (const auto& [name, mode] : work) EXPECT_TRUE(mode == 0600 || mode == 0660) << name << " " << std::oct << mode;
    db::Attachment restored(testsupport::serverName((free / "vqacc.fdb").string()),
                            db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    EXPECT_EQ(scalar(restored, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"), demo::corporationCompany().name);
    restored.disconnect();
    // The restored row is named after the data set it now holds, on the screen and in the list.
    const TDataListRec* row = nullptr;
    for (int r = 0; r < box->PerfectGrid1->Rows(); ++r)
        if (box->GetRowRecord(r) && box->GetRowRecord(r)->REC == 5) row = box->GetRowRecord(r);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ENTTEXT, demo::corporationCompany().listName);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=5"), demo::corporationCompany().listName);
    box.reset();
}

// Another clerk's program (or check) takes the data set while the folder is being chosen, and lets
// it go again soon after: the information of the data set cannot be read for the save's block. The
// save is refused as in use before anything is written, never an error and a success at once.
TEST_F(ClientServerRoad, ASaveWhoseInformationCannotBeReadIsRefusedAndWritesNothing) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    const demo::Installation& inst = demoInstall({demo::corporationCompany()}, true);
    ASSERT_EQ(logon::NormalSignOn({1, "", "10", dstest::AdminPassword}), logon::Outcome::SignedOn) << ui.texts();
    SystemDef.DocumentsDir = (install->tmp.path() / "docs").string();
    fs::create_directories(SystemDef.TempDir);
    auto box = std::make_unique<TDataSentakuBox>();
    box->KeepOnClose = true;
    box->SetParams({"SyoriType=0"});
    box->PrepareSyori();
    int row = -1;
    for (int r = 0; r < box->PerfectGrid1->Rows(); ++r)
        if (box->GetRowRecord(r) && box->GetRowRecord(r)->REC == 1) row = r;
    ASSERT_GE(row, 0);
    box->PerfectGrid1->SetFocusCell(row, 3);

    const fs::path target = install->tmp.path() / "picked";
    const std::string database = (companyFolder(1) / "vqacc.fdb").string();
    std::unique_ptr<dbholder::OtherProgram> other;
    int heldSeen = 0;
    ui.answer = [&](const ui::MessageRequest& r) {
        // The other program ends after the data set's information was asked for twice (the row's
        // refresh and the block), before the backup itself.
        if (r.text.find("このデータは他のプログラムが使用中です。") != std::string::npos && ++heldSeen == 2) other.reset();
        return ui::mrOk;
    };
    controls_test::whenModal([&](QDialog* d) {
        auto* dlg = qobject_cast<TFileOperationBox*>(d);
        ASSERT_NE(dlg, nullptr);
        dlg->cmbFileSelect->setEditText(QString::fromStdString(target.string()));
        other = std::make_unique<dbholder::OtherProgram>(database);
        if (dlg->btnOKClick()) dlg->done(1);
    });
    ui.seen.clear();
    EXPECT_EQ(box->DataBackup(""), -1) << ui.texts();
    other.reset();
    EXPECT_TRUE(ui.saw("このデータは、他のオペレータが使用中のため保存処理を行うことが出来ません。")) << ui.texts();
    EXPECT_FALSE(fs::exists(target / "vqacc.fbk")) << "nothing is written";
    EXPECT_TRUE(!fs::exists(inst.serverTempDir) || fs::is_empty(inst.serverTempDir));
    box.reset();
}

// A save whose data set cannot be read as its information block is made (here: changed while the
// folder is chosen, the settings file gone) is refused as in use only when something uses it
// (another program holds the database); a data set gone or damaged is refused as that. Nothing
// is written either way.
TEST_F(Operations, ASaveIsRefusedAsInUseOnlyWhenTheDataSetIsInUse) {
    struct Case {
        const char* what;
        bool inUse;
        const char* says;  // besides the reading's own failure
    };
    const Case cases[] = {
        {"the data set gone", false, "このフォルダには財務データがありません。"},
        {"the database damaged", false, "このデータの情報を読み込めないため保存処理を行うことが出来ません。"},
        {"the database held by another program", true, "このデータは、他のオペレータが使用中のため保存処理を行うことが出来ません。"},
    };
    const fs::path kept = install->tmp.path() / "kept";
    fs::create_directories(kept);
    for (const char* f : {"vqacc.fdb", "vqacc.ini"}) fs::copy_file(folder(1) / f, kept / f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"vqacc.fdb", "vqacc.ini"}) fs::copy_file(kept / f, folder(1) / f, fs::copy_options::overwrite_existing);
        exec(DM->IBDatabaseDEF, "UPDATE DATALIST SET DATA_STATUS=0 WHERE REC=1");
        box->PrepareSyori();
        focus(1);
        const fs::path target = install->tmp.path() / ("picked-" + std::to_string(&c - cases));
        std::unique_ptr<dbholder::OtherProgram> other;
        controls_test::whenModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFileOperationBox*>(d);
            ASSERT_NE(dlg, nullptr);
            dlg->cmbFileSelect->setEditText(QString::fromStdString(target.string()));
            fs::remove(folder(1) / "vqacc.ini");
            if (std::string(c.what) == "the data set gone") fs::remove(folder(1) / "vqacc.fdb");
            if (std::string(c.what) == "the database damaged") testsupport::writeFile(folder(1) / "vqacc.fdb", std::string(65536, 'x'));
            if (c.inUse) other = std::make_unique<dbholder::OtherProgram>((folder(1) / "vqacc.fdb").string());
            if (dlg->btnOKClick()) dlg->done(1);
        });
        ui.seen.clear();
        EXPECT_EQ(box->DataBackup(""), -1) << ui.texts();
        other.reset();
        EXPECT_EQ(ui.saw("このデータは、他のオペレータが使用中のため保存処理を行うことが出来ません。"), c.inUse) << ui.texts();
        EXPECT_TRUE(ui.saw(c.says)) << ui.texts();
        EXPECT_FALSE(fs::exists(target / "vqacc.fbk")) << "nothing is written";
    }
}

// A split add killed before its move leaves its staging folder, a whole copy of the data set: the
// next refresh removes it once no running add holds it (the refresh of another screen while the
// add runs leaves it alone, and the add ends whole).
TEST_F(SplitData, WhatAKilledAddLeftGoesWithTheNextRefresh) {
    makeMerged(1, 1);
    const fs::path staging = folder(1) / ".add-001";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the add killed" : "the add running");
        for (const char* f : {"001", ".add-001"}) fs::remove_all(folder(1) / f);
        exec(DM->IBDatabaseDEF, "DELETE FROM CHILD_DATALIST WHERE REC=1");
        box->PrepareSyori();
        bool keptWhileRunning = false;
        {
            TGassanDataCtl ctl;
            ctl.SetDataFolder(folder(1).string());
            ctl.SetParentRec(1);
            ctl.Load(1);
            dataselect::SetCutHandler([&](const char* point) {
                if (std::string(point) != "split.made") return;
                if (killed) throw Cut{};
                focus(1);
                box->DataListRefresh(box->PerfectGrid1->FocusRow());
                keptWhileRunning = fs::exists(staging / "vqacc.fdb");
            });
            if (killed)
                EXPECT_THROW(ctl.AddChild(""), Cut);
            else
                EXPECT_TRUE(ctl.AddChild("")) << ui.texts();
            dataselect::SetCutHandler({});
        }
        if (DM->IBDatabaseDAT.isConnected()) DM->IBDatabaseDAT.disconnect();
        if (!killed) {
            EXPECT_TRUE(keptWhileRunning) << "a running add keeps its staging";
            EXPECT_TRUE(fs::exists(folder(1) / "001" / "vqacc.fdb")) << "and ends whole";
            continue;
        }
        ASSERT_TRUE(fs::exists(staging / "vqacc.fdb")) << "the state of the kill";
        box->PrepareSyori();
        focus(1);
        box->DataListRefresh(box->PerfectGrid1->FocusRow());
        EXPECT_FALSE(fs::exists(staging)) << "what the killed add left went";
    }
}

// Not a test: the screen on a demo installation with the real boxes, for a look under a display
// (QT_QPA_PLATFORM=xcb, --gtest_also_run_disabled_tests); it runs until the screen is closed.
TEST_F(Operations, DISABLED_TheScreenForALook) {
    controls::installMessagePresenter();
    box->resize(1100, 700);
    box->exec();
    ui::setMessagePresenter(&ui);
}

}  // namespace
