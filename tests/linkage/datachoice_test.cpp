// The data choice on a demo installation, with the selection screen replaced by a script: a
// chosen data set is connected and read, a cancelled screen keeps the earlier choice, a failed
// connection and the refusals offer another choice, and a refused data set is given back.
#include "programtest.h"

#include "core/accrecord.h"
#include "core/datainfomation.h"
#include "core/datamodule.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/datachoice.h"
#include "linkage/dataselectcalls.h"
#include "platform/inifile.h"
#include "tests/support/limbo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <deque>

using namespace linkage;
namespace fs = std::filesystem;

namespace {

class DataChoice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_demo = new programtest::DemoInstallation(); }
    static void TearDownTestSuite() {
        delete s_demo;
        s_demo = nullptr;
    }

    void SetUp() override {
        resetProcessState();
        SystemDef.DbUser = demo::DbUser;
        SystemDef.DbPassword = demo::DbPassword;
        SystemDef.GroupID = demo::GroupId;
        SystemDef.OpCode = 10;
        SystemDef.OpKey = demo::GroupId * 10000 + 10;
        SystemDef.OpName = "デモ管理者";
        SystemDef.JobLevel = 9;
        SystemDef.LogDir = log.path().string();
        SystemDef.SysDir = s_demo->inst.sysDir.string();
        dm = std::make_unique<TDM>();
        DM = dm.get();
        DM->setDataSetWriteBack(&writeBack);
        // The shared-server entry of a chosen folder is read from the system database.
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        choice.startSelectionScreen = [this](const std::string& params) {
            this->params.push_back(params);
            if (picks.empty()) return 2;
            SystemDef.DataDir = picks.front();
            picks.pop_front();
            return 1;
        };
    }
    void TearDown() override {
        choice.ReleaseConnected(false);
        dm.reset();
        resetProcessState();
    }

    static std::string status(int rec) {
        return platform::IniFile(s_demo->place(rec).folder / "vqacc.ini").readString("DATASTS", "STATUS");
    }

    static programtest::DemoInstallation* s_demo;
    testsupport::TempDir log{"rendo-choice-log"};
    programtest::RecordingPresenter boxes;
    TDataSetWriteBack writeBack;
    std::unique_ptr<TDM> dm;
    LinkageDataChoice choice;
    std::deque<std::string> picks;
    std::vector<std::string> params;
};

programtest::DemoInstallation* DataChoice::s_demo = nullptr;

}  // namespace

TEST_F(DataChoice, CancelledBeforeAnyChoice) {
    EXPECT_FALSE(choice.ChooseData(3, true));
    EXPECT_TRUE(SystemDef.DataDir.empty());
    EXPECT_TRUE(choice.previousDataFolder.empty());
    EXPECT_FALSE(choice.companyConnected);
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0], "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=12");
}

TEST_F(DataChoice, ChosenKeptAndReplaced) {
    picks = {s_demo->folder(1)};
    ASSERT_TRUE(choice.ChooseData(3, true));
    EXPECT_TRUE(choice.companyConnected);
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(AccInf.SHOUGOU, "株式会社デモ商事");
    EXPECT_EQ(SystemDef.DataVersion, "12.0.0");
    EXPECT_EQ(choice.previousDataFolder, s_demo->folder(1));
    EXPECT_EQ(status(1), "2") << "in use while chosen";

    // The screen cancelled after a choice: the earlier data set is connected again.
    ASSERT_TRUE(choice.ChooseData(3, true));
    EXPECT_EQ(SystemDef.DataDir, s_demo->folder(1));
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(AccInf.SHOUGOU, "株式会社デモ商事");

    // Another choice gives the first data set back.
    picks = {s_demo->folder(2)};
    ASSERT_TRUE(choice.ChooseData(3, true));
    EXPECT_EQ(AccInf.SHOUGOU, "デモ商店");
    EXPECT_EQ(status(1), "1");
    EXPECT_EQ(status(2), "2");
    choice.ReleaseConnected(false);
    EXPECT_EQ(status(2), "1");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DataChoice, AFailedConnectionOffersAnotherChoice) {
    picks = {(log.path() / "nothing-here").string(), s_demo->folder(2)};
    ASSERT_TRUE(choice.ChooseData(3, true));
    EXPECT_EQ(AccInf.SHOUGOU, "デモ商店");
    EXPECT_EQ(boxes.count("データの接続に失敗しました。"), 1);
    EXPECT_EQ(params.size(), 2u);

    // Cancel in the box: no choice.
    choice.ReleaseConnected(false);
    choice = LinkageDataChoice();
    choice.startSelectionScreen = [this](const std::string&) {
        SystemDef.DataDir = (log.path() / "nothing-here").string();
        return 1;
    };
    boxes.rules = {{"データの接続に失敗しました。", ui::mrCancel}};
    EXPECT_FALSE(choice.ChooseData(3, true));
    EXPECT_FALSE(choice.companyConnected);
}

// A data set that connects but whose settings cannot be read (a transaction in limbo holds its
// basic record): the failed opening leaves the data set's status as it found it, so that the next
// choice does not find it in use by nobody.
TEST_F(DataChoice, AFailedOpeningLeavesTheStatusAsItFoundIt) {
    const fs::path folder = log.path() / "blocked";
    fs::copy(s_demo->folder(1), folder, fs::copy_options::recursive);
    const fs::path ini = folder / "vqacc.ini";
    const auto found = platform::IniFile(ini).readSectionValues("DATASTS");
    ASSERT_NE(platform::IniFile(ini).readString("DATASTS", "STATUS", "1"), "2");
    testsupport::leaveInLimbo((folder / "vqacc.fdb").string(), "UPDATE ACCDEF1 SET SHOUGOU = SHOUGOU WHERE REC = 1",
                              demo::DbUser, demo::DbPassword, log.path());
    picks = {folder.string()};
    boxes.rules = {{"データの接続に失敗しました。", ui::mrCancel}};
    EXPECT_FALSE(choice.ChooseData(3, true));
    EXPECT_EQ(boxes.count("データの接続に失敗しました。"), 1);
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(platform::IniFile(ini).readSectionValues("DATASTS"), found) << "status " << platform::IniFile(ini).readString("DATASTS", "STATUS");
}

TEST_F(DataChoice, AnOperatorWithoutRightsIsRefusedBeforeAnythingIsFetched) {
    SystemDef.JobLevel = 1;  // no default facility in the demo company, no all-facility right
    picks = {s_demo->folder(1)};
    boxes.rules = {{"このデータを扱う権限がありません。", ui::mrCancel}};
    EXPECT_FALSE(choice.ChooseData(3, true));
    // Refused once, on the local copy: the check of the copy in use never ran.
    EXPECT_EQ(boxes.count("このデータを扱う権限がありません。"), 1);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0].text, "このデータを扱う権限がありません。\rデータ選択画面を開き、別のデータを選択しますか？");
    EXPECT_FALSE(choice.companyConnected);
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    EXPECT_FALSE(choice.dataChosen);
    EXPECT_EQ(status(1), "1") << "the refused data set is given back";

    // OK opens the screen again; cancelling it ends without a choice.
    picks = {s_demo->folder(1)};
    params.clear();
    boxes.rules.clear();
    EXPECT_FALSE(choice.ChooseData(3, true));
    EXPECT_EQ(params.size(), 2u);
    EXPECT_TRUE(SystemDef.DataDir.empty());
}

TEST_F(DataChoice, AnOldDataVersionIsRefused) {
    const std::string folder = s_demo->folder(2);
    auto setVersion = [&](int major, int minor, int release) {
        ASSERT_TRUE(DM->fnAccDatConnected("", folder, false));
        {
            db::TransactionGuard guard(DM->IBTransactionDAT);
            db::Statement q(DM->IBTransactionDAT, "UPDATE ACCVERSION SET MAJOR=:A, MINOR1=:B, MINOR2=:C WHERE REC=1");
            q.setInt("A", major).setInt("B", minor).setInt("C", release);
            q.execute();
            guard.commit();
        }
        DM->fnAccDatDisconnected(folder, false, false);
    };
    setVersion(11, 9, 9);
    picks = {folder};
    boxes.rules = {{"データバージョンに達していません", ui::mrCancel}};
    const bool chosen = choice.ChooseData(3, true);
    setVersion(12, 0, 0);
    EXPECT_FALSE(chosen);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:12.0.0以降のデータを選択して下さい。\r"
              "データ選択画面を開き、別のデータを選択しますか？");
    EXPECT_EQ(SystemDef.DataVersion, "11.9.9");
    EXPECT_EQ(status(2), "1");
}

TEST_F(DataChoice, ADataSetWhoseUpdateDidNotEndIsRefused) {
    // The update writes the new version before its steps: while its mark stands beside the
    // database, the version is not what the data hold.
    const std::string folder = s_demo->folder(2);
    const std::filesystem::path mark = std::filesystem::path(folder) / "dataup.run";
    { std::ofstream(mark) << "phase=steps\n"; }
    picks = {folder};
    boxes.rules = {{"前回のデータベースの更新が完了していません", ui::mrCancel}};
    const bool chosen = choice.ChooseData(3, true);
    std::filesystem::remove(mark);
    EXPECT_FALSE(chosen);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "前回のデータベースの更新が完了していません。\rデータベースの更新をもう一度実行し、データを復元して下さい。\r"
              "データ選択画面を開き、別のデータを選択しますか？");
    EXPECT_EQ(status(2), "1");
}

TEST_F(DataChoice, ADataSetOnTheSharedServerIsFetchedBeforeUseAndStoredAfter) {
    auto exec = [](const std::string& sql) {
        db::TransactionGuard guard(DM->IBTransactionDEF);
        db::Statement q(DM->IBTransactionDEF, sql);
        q.execute();
        guard.commit();
    };
    auto kyoyulock = [] {
        db::TransactionGuard guard(DM->IBTransactionDEF);
        db::Statement q(DM->IBTransactionDEF, "SELECT KYOYULOCK FROM DATALIST WHERE REC=90");
        q.execute();
        const int v = q.fetch() ? q.field(0).asInt() : -1;
        q.close();
        guard.commit();
        return v;
    };
    // A share of the file server: the area sv0001 holds a copy of the first company's data set;
    // record 90 registers it, with its local working folder 0090 below the system folder.
    const std::filesystem::path share = log.path() / "fileserver" / "share" / "sv0001";
    std::filesystem::create_directories(share);
    for (const char* f : {"vqacc.fdb", "vqacc.ini"})
        if (std::filesystem::exists(s_demo->place(1).folder / f)) std::filesystem::copy_file(s_demo->place(1).folder / f, share / f);
    TDataInfomation info;
    info.SetDataStatus(share.string(), dsFree);
    info.SetShareStatus(share.string(), 1);
    exec("INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME, NETDRIVE, KYOYULOCK) VALUES (90, " +
         std::to_string(demo::GroupId) + ", '', '" + share.string() + "', 1, 0)");
    const std::filesystem::path work = s_demo->inst.sysDir / "0090";
    SystemDef.DataDir = work.string();
    auto shareStatus = [&] { return platform::IniFile(share / "vqacc.ini").readString("DATASTS", "SHARE_STATUS"); };

    // The operator's option off: not fetched.
    boxes.shown.clear();
    EXPECT_EQ(FetchSharedData(0, nullptr), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("このデータは共有取得が行われていません。データ選択画面を開きます。"), std::string::npos);

    // On: taken out before use, its company settings read, and put back on release.
    boxes.shown.clear();
    EXPECT_EQ(FetchSharedData(1, nullptr), 1);
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
    EXPECT_TRUE(std::filesystem::exists(work / "vqacc.fdb"));
    EXPECT_EQ(kyoyulock(), 1);
    EXPECT_EQ(shareStatus(), "2");
    EXPECT_EQ(FetchSharedData(1, nullptr), 1) << "taken already: nothing to do";
    EXPECT_EQ(choice.StoreKyoyuData(1), 1);
    EXPECT_EQ(kyoyulock(), 0);
    EXPECT_EQ(shareStatus(), "1");
    EXPECT_EQ(StoreSharedData(nullptr), 1) << "stored already: nothing to do";

    // A share that cannot be reached: the box with the registered path.
    std::filesystem::remove_all(share);
    boxes.shown.clear();
    EXPECT_EQ(FetchSharedData(1, nullptr), 0);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_NE(boxes.shown.back().text.find("共有データパス: " + share.string()), std::string::npos) << boxes.shown.back().text;
    exec("DELETE FROM DATALIST WHERE REC=90");
    std::filesystem::remove_all(work);
}
