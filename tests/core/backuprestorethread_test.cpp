// The backup-and-restore thread on real company databases: its steps run on this (the user
// interface) thread while the test waits with WaitWithMessages, as every caller does. Backups
// with the information block, restores over copies, the My Number handling for administrators
// and other operators, the transfer through the file-manager database, and the rebuild.
#include "core/backuprestorethread.h"

#include "core/cutpoint.h"
#include "core/datarebuild.h"
#include "core/mynumberio.h"
#include "core/transferclaim.h"
#include "tests/core/dmtest.h"
#include "tests/core/mynumbertest.h"

#include <gmock/gmock.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace mynumbertest;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Answers the confirmation boxes with a given button and records every box.
struct AnsweringPresenter : ui::MessagePresenter {
    explicit AnsweringPresenter(int a) : answer(a) { ui::setMessagePresenter(this); }
    ~AnsweringPresenter() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        shown.push_back(r);
        return r.kind == ui::MsgKind::Confirmation ? answer : ui::mrOk;
    }
    int answer;
    std::vector<ui::MessageRequest> shown;
};

class BackupThread : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        SetProtectedTextKeyFolder(keys.path());
        SystemDef.OpCode = 1;
        SystemDef.AppTitle = "ゼルマー財務";
        source = &company("テスト商事");
    }
    void TearDown() override {
        SetProtectedTextKeyFolder({});
        SetProtectedTextKey({});
        DataModuleTest::TearDown();
    }

    // A company data set in its own folder with a row that tells it apart.
    testsupport::TestDatabase& company(const std::string& name) {
        auto& c = companyDb();
        dmtest::addRows(c, "INSERT INTO ACCDEF1 (REC, SHOUGOU) VALUES (1, '" + name +
                    "');\nINSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('テスト', '会社', '文字', '" + name +
                    "');\nCOMMIT;");
        return c;
    }
    std::string companyOf(const std::string& dbFile) {
        db::Attachment a(dbFile, userOptions());
        return dmtest::scalar(a, "SELECT ATEXT FROM ACCREG WHERE AGROUP = 'テスト'");
    }
    std::string backupFile(const std::string& name = "vqacc.fbk") const { return out.file(name).string(); }

    // A plain backup job of the source.
    void backupJob(TBackupRestoreThread& t) {
        t.Operation = 0;
        t.DatabaseFile = source->file().string();
        t.BackupFile = backupFile();
    }
    // Restores a backup into a new data folder without My Number questions; its database file.
    std::string restoreElsewhere(const std::string& backup) {
        places.emplace_back("rendo-restored");
        const std::string target = (places.back().path() / DataFile).string();
        TBackupRestoreThread t;
        t.Operation = 1;
        t.MyNumberCheck = false;
        t.DatabaseFile = target;
        t.BackupFile = backup;
        t.RestoreWithIndexes = true;
        EXPECT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrMessage;
        return target;
    }
    void TearDownRestored() {
        for (auto& p : places) {
            try {
                db::Attachment(p.path().string() + "/" + DataFile, userOptions()).dropDatabase();
            } catch (...) {
            }
        }
    }

    testsupport::TempDir keys{"rendo-keys"};
    testsupport::TempDir out{"rendo-backups"};
    std::vector<testsupport::TempDir> places;
    testsupport::TestDatabase* source = nullptr;
};

}  // namespace

TEST(BackupThreadDataInfo, TheBlockIsAppendedReadBackAndCut) {
    testsupport::TempDir dir("rendo-datainfo");
    const fs::path file = dir.file("vqacc.fbk");
    const std::string data(3000, '\x01');
    testsupport::writeFile(file, data);

    TBackupRestoreThread w;
    w.Shougou = "株式会社テスト商事";
    w.Kishu = "2024/04/01";
    w.Kimatu = "2025/03/31";
    w.Siwake = 120;
    w.TotalSiwake = 133;
    w.DataVersion = "12.0.0";
    w.Gassan = 2;
    w.UseMyNumber = 1;
    w.WriteDataInfo(file.string());
    EXPECT_EQ(testsupport::readFile(file),
              data + text::toCp932("## MorvaneZone\r\nSHOUGOU=株式会社テスト商事\r\nKISHU=2024/04/01\r\nKIMATU=2025/03/31\r\n"
                                   "SIWAKE=120\r\nTOTALSIWAKE=133\r\nDATAVARSION=12.0.0\r\nGASSAN=2\r\nUSEMYNUMBER=1\r\n"));

    TBackupRestoreThread r;
    r.Siwake = 9;
    ASSERT_TRUE(r.ReadDataInfo(file.string(), false));
    EXPECT_EQ(r.Shougou, "株式会社テスト商事");
    EXPECT_EQ(r.Kimatu, "2025/03/31");
    EXPECT_EQ(r.TotalSiwake, 133);
    EXPECT_EQ(r.DataVersion, "12.0.0");
    EXPECT_EQ(r.Gassan, 2);
    EXPECT_EQ(r.UseMyNumber, 1);
    ASSERT_TRUE(r.ReadDataInfo(file.string(), true));
    EXPECT_EQ(testsupport::readFile(file), data) << "exactly the bytes before the marker";

    // No block: false, empty fields, the file as it was.
    r.Gassan = 5;
    EXPECT_FALSE(r.ReadDataInfo(file.string(), true));
    EXPECT_EQ(r.Gassan, 0);
    EXPECT_EQ(fs::file_size(file), data.size());
    // No company name: no block.
    TBackupRestoreThread empty;
    empty.WriteDataInfo(file.string());
    EXPECT_EQ(fs::file_size(file), data.size());
    // Numbers that are not numbers read as 0.
    testsupport::writeFile(file, data + "## MorvaneZone\r\nSHOUGOU=A\r\nSIWAKE=12x\r\nGASSAN=\r\n");
    ASSERT_TRUE(r.ReadDataInfo(file.string(), false));
    EXPECT_EQ(r.Siwake, 0);
    EXPECT_EQ(r.Kishu, "");
    // A block that could not be found again is refused.
    w.Shougou = std::string(600, 'A');
    EXPECT_THROW(w.WriteDataInfo(file.string()), std::runtime_error);
    EXPECT_FALSE(r.ReadDataInfo(dir.file("none.fbk").string(), false));
}

TEST_F(BackupThread, ABackupWithItsBlockIsRestoredOverACopy) {
    TBackupRestoreThread t;
    backupJob(t);
    t.AppendDataInfo = true;
    t.Shougou = "テスト商事";
    t.DataVersion = "12.0.0";
    t.Siwake = 4;
    EXPECT_TRUE(t.RunAndWait());  // the callers' 300 ms turns
    EXPECT_FALSE(t.ErrInfo.IsError);
    EXPECT_EQ(t.MyNumberAnswer, 0) << "data without My Number asks nothing";
    EXPECT_TRUE(logRows(source->file().string()).empty());
    EXPECT_FALSE(fs::exists(source->folder() / "vqacc.fb_")) << "the temporary backup was moved";

    TBackupRestoreThread info;
    ASSERT_TRUE(info.ReadDataInfo(backupFile(), true));
    EXPECT_EQ(info.Shougou, "テスト商事");
    EXPECT_EQ(info.Siwake, 4);
    EXPECT_EQ(info.UseMyNumber, 0);

    // Over a copy of another company, on this computer named as "127.0.0.1".
    auto& copy = company("別会社");
    TBackupRestoreThread r;
    r.Operation = 1;
    r.HostName = "127.0.0.1";
    r.DatabaseFile = copy.file().string();
    r.BackupFile = backupFile();
    r.UseMyNumber = info.UseMyNumber;
    r.RestoreWithIndexes = true;
    EXPECT_TRUE(r.RunAndWait(20)) << r.ErrInfo.ErrMessage;
    EXPECT_EQ(r.MyNumberAnswer, 0);
    EXPECT_EQ(companyOf(copy.file().string()), "テスト商事");
    EXPECT_EQ(companyOf(source->file().string()), "テスト商事");
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(BackupThread, AnAdministratorsBackupKeepsMyNumberAndItsRestoreMergesTheLog) {
    const std::string src = source->file().string();
    setMyNumber(src, "pw12AB");
    AnsweringPresenter boxes(ui::mrYes);
    ScriptedPrompter prompter;
    prompter.answers = {std::string("pw12AB")};
    SystemDef.MyNumberAdm = 1;

    TBackupRestoreThread t;
    backupJob(t);
    t.UseMyNumber = 1;
    t.MyNumberAsk = true;
    t.MyNumberLog = true;
    t.AppendDataInfo = true;
    t.Shougou = "テスト商事";
    t.ProcessName = "データ選択";
    ASSERT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrMessage;
    EXPECT_EQ(t.MyNumberAnswer, 6);
    EXPECT_FALSE(t.MyNumberClear);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "保存データにマイナンバー情報を含めますか？");
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_THAT(logStates(src), ElementsAre(6));
    EXPECT_EQ(logRows(src)[0].comment, "マイナンバー情報を含むデータが保存されました。");

    TBackupRestoreThread info;
    ASSERT_TRUE(info.ReadDataInfo(backupFile(), true));
    EXPECT_EQ(info.UseMyNumber, 1);
    const std::string inBackup = restoreElsewhere(backupFile());
    EXPECT_EQ(storedPassword(inBackup), "pw12AB") << "the backup carries the settings";

    // Restored over a copy of the same company that manages My Number with a log of its own.
    auto& copy = company("テスト商事");
    const std::string target = copy.file().string();
    setMyNumber(target, "old999");
    exec(target, "INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FHOST, FSTATE) VALUES ('2020-01-01', '', '1', 'PC', 1)");
    TBackupRestoreThread r;
    r.Operation = 1;
    r.DatabaseFile = target;
    r.BackupFile = backupFile();
    r.UseMyNumber = info.UseMyNumber;
    r.MyNumberLog = true;
    r.ProcessName = "データ選択";
    r.RestoreWithIndexes = true;
    ASSERT_TRUE(r.RunAndWait(20)) << r.ErrInfo.ErrMessage;
    EXPECT_EQ(r.MyNumberAnswer, 7);
    EXPECT_EQ(storedPassword(target), "pw12AB");
    EXPECT_THAT(logStates(target), ElementsAre(1, 6, 7)) << "the target's old entry merged back";
    TearDownRestored();
}

TEST_F(BackupThread, AnotherOperatorsBackupLeavesMyNumberOutAndTheSourceAsItWas) {
    const std::string src = source->file().string();
    setMyNumber(src, "pw12AB");
    AnsweringPresenter boxes(ui::mrYes);
    ScriptedPrompter prompter;
    SystemDef.MyNumberAdm = 0;

    TBackupRestoreThread t;
    backupJob(t);
    t.UseMyNumber = 1;
    t.MyNumberAsk = true;
    t.MyNumberLog = true;
    t.AppendDataInfo = true;
    t.Shougou = "テスト商事";
    ASSERT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrMessage;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, ui::MsgKind::Information);
    EXPECT_EQ(boxes.shown[0].text, "保存データにマイナンバー情報は含まれません。");
    EXPECT_TRUE(prompter.asked.empty());
    EXPECT_TRUE(t.MyNumberClear);
    EXPECT_EQ(t.UseMyNumber, 1) << "the source's use flag again";

    // The source: settings back, no trace of the clearing.
    EXPECT_EQ(accReg(src, "＃USE"), "1");
    EXPECT_EQ(storedPassword(src), "pw12AB");
    EXPECT_TRUE(logRows(src).empty());

    // The backup: neither the settings nor the flag in its block.
    TBackupRestoreThread info;
    ASSERT_TRUE(info.ReadDataInfo(backupFile(), true));
    EXPECT_EQ(info.UseMyNumber, 0);
    const std::string inBackup = restoreElsewhere(backupFile());
    EXPECT_EQ(accReg(inBackup, "＃USE"), "0");
    EXPECT_FALSE(accReg(inBackup, "＃KEY"));
    EXPECT_THAT(logStates(inBackup), ElementsAre(3));

    // Such a backup is not restored over data that manages My Number.
    auto& managed = company("別会社");
    setMyNumber(managed.file().string(), "old999");
    TBackupRestoreThread r;
    r.Operation = 1;
    r.DatabaseFile = managed.file().string();
    r.BackupFile = backupFile();
    r.UseMyNumber = info.UseMyNumber;
    EXPECT_FALSE(r.RunAndWait(20));
    EXPECT_TRUE(r.ErrInfo.IsError);
    EXPECT_EQ(r.ErrInfo.ErrSource, "RestoreDatabase");
    EXPECT_EQ(r.ErrInfo.ErrCode, "200");
    EXPECT_EQ(r.ErrInfo.ErrMessage, "マイナンバー情報を管理しているデータへの復元はおこなえません。");
    EXPECT_EQ(r.ErrInfo.ErrMessage2, "データベースの復元処理を中止しました。");
    EXPECT_EQ(companyOf(managed.file().string()), "別会社");
    TearDownRestored();
}

// The data-selection screen and the data receive restore into a staging file that replaces the
// data set only afterwards: the data set it replaces is the one whose My Number use refuses the
// restore and whose log is kept, not the staging file that does not exist yet.
TEST_F(BackupThread, ARestoreIntoAStagingFileCountsTheMyNumberOfTheDataSetItReplaces) {
    TBackupRestoreThread t;
    backupJob(t);
    ASSERT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrMessage;

    auto managedCompany = [&](const std::string& name) {
        const std::string file = company(name).file().string();
        setMyNumber(file, "old999");
        exec(file, "INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FHOST, FSTATE) VALUES ('2020-01-01', '', '1', 'PC', 1)");
        return file;
    };
    auto stagedJob = [&](TBackupRestoreThread& r, const std::string& target, int useMyNumber) {
        places.emplace_back("rendo-staging");
        r.Operation = 1;
        r.DatabaseFile = (places.back().path() / DataFile).string();
        r.MyNumberTarget = target;
        r.BackupFile = backupFile();
        r.UseMyNumber = useMyNumber;
        r.MyNumberLog = true;
        r.ProcessName = "データ選択";
        r.RestoreWithIndexes = true;
    };

    // A backup without My Number is refused before anything is restored.
    const std::string other = managedCompany("別会社");
    TBackupRestoreThread refused;
    stagedJob(refused, other, 0);
    EXPECT_FALSE(refused.RunAndWait(20));
    EXPECT_EQ(refused.ErrInfo.ErrCode, "200");
    EXPECT_EQ(refused.ErrInfo.ErrMessage, "マイナンバー情報を管理しているデータへの復元はおこなえません。");
    EXPECT_FALSE(fs::exists(refused.DatabaseFile));
    EXPECT_EQ(accReg(other, "＃USE"), "1");
    EXPECT_EQ(storedPassword(other), "old999");

    // One with My Number over the same company: the staged database takes the log of the data
    // set it is to replace.
    const std::string target = managedCompany("テスト商事");
    TBackupRestoreThread r;
    stagedJob(r, target, 1);
    ASSERT_TRUE(r.RunAndWait(20)) << r.ErrInfo.ErrMessage;
    EXPECT_EQ(r.MyNumberAnswer, 7);
    EXPECT_THAT(logStates(r.DatabaseFile), ElementsAre(1, 7)) << "the replaced data set's entry merged in";
    EXPECT_THAT(logStates(target), ElementsAre(1)) << "the data set itself is left to its caller";
    TearDownRestored();
}

// Two computers of one installation (each with its own data root) sign on to one system
// database: the My Number settings one writes, the other reads, also from a restored backup and
// from a data set enciphered under the first computer's key file before the installation had a
// key. No computer gains a key file of its own.
TEST_F(BackupThread, TheMyNumberKeyIsTheInstallationsOnEveryComputer) {
    systemDb(false, false);
    testsupport::TempDir rootA("rendo-root-a"), rootB("rendo-root-b");
    struct Computer {
        const fs::path& root;
        void signOn() const {
            SetProtectedTextKey({});
            SetProtectedTextKeyFolder(root);
            ASSERT_TRUE(LoadInstallationTextKey());
        }
    };
    const Computer a{rootA.path()}, b{rootB.path()};
    const std::string dataSet = source->file().string();
    auto& older = company("旧商事");
    const std::string olderSet = older.file().string();

    // Before the installation's key: computer A's own key file.
    SetProtectedTextKey({});
    SetProtectedTextKeyFolder(rootA.path());
    setMyNumber(olderSet, "old123");
    ASSERT_TRUE(fs::exists(rootA.path() / TextCipher::KeyFileName));

    a.signOn();
    setMyNumber(dataSet, "pw12AB", "V-0042");
    TBackupRestoreThread t;
    backupJob(t);
    ASSERT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrMessage;
    ASSERT_FALSE(t.ErrInfo.IsError) << t.ErrInfo.ErrMessage;

    b.signOn();
    struct Read {
        const char* what;
        std::string dbFile;
        const char* password;
    };
    const Read reads[] = {{"the data set", dataSet, "pw12AB"},
                          {"its backup restored", restoreElsewhere(backupFile()), "pw12AB"},
                          {"a data set of A's key file", olderSet, "old123"}};
    for (const Read& r : reads) {
        SCOPED_TRACE(r.what);
        TMyNumberIO io;
        ui.shown.clear();
        ASSERT_TRUE(io.LoadSettings("", r.dbFile, "", "")) << (ui.shown.empty() ? "" : ui.shown[0].details);
        EXPECT_EQ(io.UseMyNumber, 1);
        EXPECT_EQ(io.Password, r.password);
    }
    EXPECT_FALSE(fs::exists(rootB.path() / TextCipher::KeyFileName)) << "the key is the installation's, not B's";
    db::Attachment sys(SystemDef.SysDir + "/" + DataDefFile, userOptions());
    EXPECT_EQ(dmtest::scalar(sys, "SELECT COUNT(*) FROM SYSREG WHERE OPCODE = 0 AND SCODE = '＃PROTECTKEY'"), "1");
    sys.disconnect();
}

TEST_F(BackupThread, AWrongManagementPasswordStopsTheBackupBeforeAnyFile) {
    setMyNumber(source->file().string(), "pw12AB");
    AnsweringPresenter boxes(ui::mrYes);
    ScriptedPrompter prompter;
    prompter.answers = {std::string("a"), std::string("b"), std::string("c")};
    SystemDef.MyNumberAdm = 1;
    TBackupRestoreThread t;
    backupJob(t);
    t.UseMyNumber = 1;
    t.MyNumberAsk = true;
    EXPECT_FALSE(t.RunAndWait(20));
    EXPECT_EQ(prompter.asked.size(), 3u);
    EXPECT_TRUE(t.ErrInfo.IsError);
    EXPECT_EQ(t.ErrInfo.ErrCode, "100");
    EXPECT_EQ(t.ErrInfo.ErrMessage, "データベースの保存処理を中止しました。");
    EXPECT_EQ(t.ErrInfo.ErrMessage2, "");
    EXPECT_FALSE(fs::exists(backupFile()));

    // Data without a stored password stops at once, without a question.
    exec(source->file().string(), "DELETE FROM ACCREG WHERE ACODE = '＃KEY'");
    prompter.asked.clear();
    TBackupRestoreThread u;
    backupJob(u);
    u.UseMyNumber = 1;
    u.MyNumberAsk = true;
    EXPECT_FALSE(u.RunAndWait(20));
    EXPECT_TRUE(prompter.asked.empty());
    EXPECT_EQ(u.ErrInfo.ErrCode, "100");
}

TEST_F(BackupThread, TheSourceKeepsItsSettingsWhenTheBackupFails) {
    const std::string src = source->file().string();
    setMyNumber(src, "pw12AB");
    SystemDef.MyNumberAdm = 0;

    // A backup the service cannot write.
    TBackupRestoreThread t;
    backupJob(t);
    t.BackupFile = out.file("missing/folder/vqacc.fbk").string();
    t.UseMyNumber = 1;
    t.MyNumberAsk = true;
    EXPECT_FALSE(t.RunAndWait(20));
    EXPECT_EQ(t.ErrInfo.ErrCode, "100");
    EXPECT_EQ(t.ErrInfo.ErrMessage, "データベースの保存に失敗しました。");
    EXPECT_EQ(accReg(src, "＃USE"), "1");
    EXPECT_EQ(storedPassword(src), "pw12AB");
    EXPECT_TRUE(logRows(src).empty());

    // A step that raises: the backup tool on a server that cannot be reached.
    TBackupRestoreThread x;
    backupJob(x);
    x.TransferKind = 1;
    x.HostName = "nohost.invalid";
    x.UseMyNumber = 1;
    x.MyNumberAsk = true;
    EXPECT_FALSE(x.RunAndWait(20));
    EXPECT_TRUE(x.IsTerminated());
    EXPECT_TRUE(x.ErrInfo.IsError);
    EXPECT_EQ(x.ErrInfo.ErrSource, "BackupDatabase");
    EXPECT_EQ(x.ErrInfo.ErrCode, "100");
    EXPECT_EQ(x.ErrInfo.ErrMessage, "データベースの保存に失敗しました。");
    EXPECT_THAT(x.ErrInfo.ErrMessage2, HasSubstr("バックアップ中にエラーが発生しました。"));
    EXPECT_THAT(x.ErrInfo.ErrMessage2, HasSubstr("データベースの保存処理を中止しました。"));
    EXPECT_EQ(accReg(src, "＃USE"), "1");
    EXPECT_EQ(storedPassword(src), "pw12AB");
    EXPECT_TRUE(logRows(src).empty());
}

TEST_F(BackupThread, FilesThatAreNoDataSetAndDataInUseAreRefused) {
    TBackupRestoreThread b;
    b.Operation = 0;
    b.DatabaseFile = out.file("other.fdb").string();
    b.BackupFile = backupFile();
    EXPECT_FALSE(b.RunAndWait(20));
    EXPECT_EQ(b.ErrInfo.ErrCode, "101");
    EXPECT_EQ(b.ErrInfo.ErrMessage, "指定されたファイルはゼルマー財務用のデータではありません。");

    TBackupRestoreThread r;
    r.Operation = 1;
    r.MyNumberCheck = false;
    r.DatabaseFile = out.file("other.fdb").string();
    r.BackupFile = backupFile();
    EXPECT_FALSE(r.RunAndWait(20));
    EXPECT_EQ(r.ErrInfo.ErrCode, "201");
    EXPECT_EQ(r.ErrInfo.ErrMessage2, "データベースの復元処理を中止しました。");

    TBackupRestoreThread ok;
    backupJob(ok);
    ASSERT_TRUE(ok.RunAndWait(20));
    ASSERT_TRUE(dm->fnAccDatConnected("", source->folder().string(), false));
    TBackupRestoreThread busy;
    busy.Operation = 1;
    busy.MyNumberCheck = false;
    busy.DatabaseFile = source->file().string();
    busy.BackupFile = backupFile();
    EXPECT_FALSE(busy.RunAndWait(20));
    EXPECT_EQ(busy.ErrInfo.ErrCode, "202");
    EXPECT_EQ(busy.ErrInfo.ErrMessage, "このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。");

    TBackupRestoreThread nothing;
    nothing.Operation = 7;
    EXPECT_FALSE(nothing.RunAndWait(20));
    EXPECT_TRUE(nothing.ErrInfo.IsError);
    EXPECT_EQ(nothing.ErrInfo.ErrCode, "");
}

TEST_F(BackupThread, CopyingADataSetIsABackupRestoredIntoAnotherFile) {
    places.emplace_back("rendo-copy");
    const std::string target = (places.back().path() / DataFile).string();
    TBackupRestoreThread t;
    t.Operation = 2;
    t.HostName = "127.0.0.1";
    t.DatabaseFile = source->file().string();
    t.RestoreFile = target;
    t.BackupFile = backupFile();
    ASSERT_TRUE(t.RunAndWait(20));
    EXPECT_FALSE(t.ErrInfo.IsError);
    EXPECT_EQ(companyOf(target), "テスト商事");
    TearDownRestored();
}

TEST_F(BackupThread, ARebuildLeavesAValidDatabaseAndNoWorkFiles) {
    testsupport::TempDir temp("rendo-temp");
    SystemDef.TempDir = temp.path().string();
    testsupport::writeFile(temp.file(DataFile), "stale");  // cleaned first
    const std::string db = source->file().string();

    TDataRebuildRequest request;
    request.DataFolder = source->folder().string();
    request.PollMs = 20;
    EXPECT_TRUE(RebuildDataSetDatabase(request));
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", db));
    EXPECT_EQ(companyOf(db), "テスト商事");
    std::vector<std::string> left;
    for (const auto& dir : {source->folder(), temp.path()})
        for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_THAT(left, ElementsAre(DataFile)) << "no .fd_, .fb_ or stale files";
    EXPECT_TRUE(ui.shown.empty());

    // A rebuild on a copy in the temporary folder (shared data) ends the same way.
    request.OnTemporaryCopy = true;
    EXPECT_TRUE(RebuildDataSetDatabase(request));
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", db));
    EXPECT_TRUE(fs::is_empty(temp.path()));

    // A rebuild that fails leaves the data set as it was and cleans up as well.
    SystemDef.TempDir = temp.file("gone").string();  // the backup cannot be written there
    request.OnTemporaryCopy = false;
    EXPECT_FALSE(RebuildDataSetDatabase(request));
    EXPECT_EQ(companyOf(db), "テスト商事");
    left.clear();
    for (const auto& e : fs::directory_iterator(source->folder())) left.push_back(e.path().filename().string());
    EXPECT_THAT(left, ElementsAre(DataFile));
}

// The transfer through the file-manager database, as in client/server mode: the file procedures
// run in this process's embedded engine ("127.0.0.1") and take their data roots from here. The
// server work folder's name holds a quote, which only bound parameters carry through.
class TransferThread : public BackupThread {
protected:
    void SetUp() override {
        BackupThread::SetUp();
        auto& sys = systemDb();
        auto& fm = add({testsupport::schemaScript("filemandb.sql"), testsupport::schemaDir() / "udr" / "declare_fileman.sql"},
                       "vqfileman.fdb", false, "COMMIT;");
        fs::copy_file(fm.file(), sys.folder() / "vqfileman.fdb");
        fileman = (sys.folder() / "vqfileman.fdb").string();
        serverDir = (work.path() / "srv'tmp").string();
        target = &company("別会社");
        std::string roots;
        for (const fs::path& p : {sys.folder(), source->folder(), target->folder(), work.path(), out.path()})
            roots += (roots.empty() ? "" : ":") + p.string();
        ::setenv("RENDO_UDR_DATAROOTS", roots.c_str(), 1);
        ConnectMode = 1;
        SystemDef.HostName = "127.0.0.1";
        SystemDef.ServerDataDir = serverDir;
        SystemDef.OpKey = 10003;
    }
    void TearDown() override {
        ::unsetenv("RENDO_UDR_DATAROOTS");
        BackupThread::TearDown();
    }
    void execFileMan(const std::string& sql) {
        db::Attachment a(fileman, userOptions());
        db::Transaction tr(a);
        tr.start();
        db::Statement(tr, sql).execute();
        tr.commit();
    }
    std::string fileTransRows() {
        db::Attachment a(fileman, userOptions());
        return dmtest::scalar(a, "SELECT COUNT(*) FROM FILETRANS");
    }
    testsupport::TempDir work{"rendo-server"};
    std::string fileman, serverDir;
    testsupport::TestDatabase* target = nullptr;
};

TEST_F(TransferThread, BackupAndRestoreTravelThroughFileTrans) {
    const std::string tag = NewTransferTag();
    EXPECT_EQ(tag.size(), 16u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
    EXPECT_NE(NewTransferTag(), tag) << "each transfer draws its own";
    EXPECT_EQ(TransferContentId(10003, tag), "VQZ_10003_" + tag);
    EXPECT_EQ(TransferServerFile(serverDir, 10003, tag), serverDir + "/vqacc.10003." + tag);
    EXPECT_LE(TransferContentId(100099999, tag).size(), 40u) << "fits FILETRANS.CONTENT_ID";

    TBackupRestoreThread t;
    backupJob(t);
    t.TransferKind = 1;
    t.HostName = "127.0.0.1";
    t.AppendDataInfo = true;
    t.Shougou = "テスト商事";
    ASSERT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrCode << " " << t.ErrInfo.ErrMessage;
    ASSERT_TRUE(fs::is_directory(serverDir)) << "the server work folder was made";
    EXPECT_TRUE(fs::is_empty(serverDir)) << "the work file goes with its transfer";
    EXPECT_EQ(fileTransRows(), "0") << "the transfer row is gone";
    EXPECT_FALSE(dm->IBFileMan.isConnected());

    TBackupRestoreThread info;
    ASSERT_TRUE(info.ReadDataInfo(backupFile(), true));

    TBackupRestoreThread r;
    r.Operation = 1;
    r.TransferKind = 1;
    r.HostName = "127.0.0.1";
    r.DatabaseFile = target->file().string();
    r.BackupFile = backupFile();
    r.UseMyNumber = info.UseMyNumber;
    r.RestoreWithIndexes = true;
    ASSERT_TRUE(r.RunAndWait(20)) << r.ErrInfo.ErrCode << " " << r.ErrInfo.ErrMessage;
    EXPECT_EQ(companyOf(target->file().string()), "テスト商事");
    EXPECT_TRUE(fs::is_empty(serverDir)) << "the restore's work file goes when the restore from it is done";
    EXPECT_EQ(fileTransRows(), "0");
    EXPECT_FALSE(dm->IBFileMan.isConnected());
    EXPECT_TRUE(ui.shown.empty()) << (ui.shown.empty() ? "" : ui.shown[0].text);
}

// Another copy of the same operator (two clerks under one code, or one clerk's two windows) saves
// or restores through the server at the same time. Each transfer has a work file and a row of its
// own: it never takes out, reads or writes the other's, and leaves neither of its own behind. Its
// work file is the owner's alone while it stands (the server's users share its computer).
TEST_F(TransferThread, EachTransferHasAWorkFileAndARowOfItsOwnAndLeavesNeither) {
    fs::create_directories(serverDir);
    // The other copy's transfer, under the operator's key alone and under a tag of its own.
    const std::vector<std::string> otherFiles{serverDir + "/vqacc.10003", serverDir + "/vqacc.10003.0123456789abcdef"};
    const std::vector<std::string> otherRows{"VQZ_10003", "VQZ_10003_0123456789abcdef"};
    for (const std::string& f : otherFiles) testsupport::writeFile(f, "another copy's backup");
    for (const std::string& id : otherRows)
        execFileMan("INSERT INTO FILETRANS (CONTENT_ID, CONTENT) VALUES ('" + id + "', 'x')");
    // Every other file of the work folder, with its mode, while the transfers run (the services
    // keep the event loop running).
    std::map<std::string, unsigned> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(serverDir, ec)) {
            const std::string name = e.path().string();
            if (std::find(otherFiles.begin(), otherFiles.end(), name) != otherFiles.end()) continue;
            struct stat st{};
            if (::stat(name.c_str(), &st) == 0) seen[name] |= st.st_mode & 07777;
        }
    });
    watch.start(0);
    // Under the usual umask, which lets every user read what a program makes.
    struct Umask {
        mode_t before = ::umask(022);
        ~Umask() { ::umask(before); }
    } umask022;

    TBackupRestoreThread t;
    backupJob(t);
    t.TransferKind = 1;
    t.HostName = "127.0.0.1";
    t.AppendDataInfo = true;
    t.Shougou = "テスト商事";
    ASSERT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrCode << " " << t.ErrInfo.ErrMessage;
    TBackupRestoreThread info;
    ASSERT_TRUE(info.ReadDataInfo(backupFile(), false));
    EXPECT_EQ(info.Shougou, "テスト商事");
    const std::size_t backupFiles = seen.size();

    TBackupRestoreThread r;
    r.Operation = 1;
    r.MyNumberCheck = false;
    r.TransferKind = 1;
    r.HostName = "127.0.0.1";
    r.DatabaseFile = target->file().string();
    r.BackupFile = backupFile();
    r.RestoreWithIndexes = true;
    ASSERT_TRUE(r.RunAndWait(20)) << r.ErrInfo.ErrCode << " " << r.ErrInfo.ErrMessage;
    watch.stop();
    EXPECT_EQ(companyOf(target->file().string()), "テスト商事");

    EXPECT_EQ(backupFiles, 1u) << "the save's work file was seen";
    EXPECT_EQ(seen.size(), 2u) << "and the restore's, under another name";
    for (const auto& [name, mode] : seen) {
        EXPECT_EQ(name.rfind(serverDir + "/vqacc.10003.", 0), 0u) << name;
        EXPECT_EQ(mode, 0600u) << name;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(serverDir)) left.push_back(e.path().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, otherFiles) << "only the other copy's files stand";
    for (const std::string& f : otherFiles) EXPECT_TRUE(testsupport::readFile(f) == "another copy's backup") << f;
    db::Attachment a(fileman, userOptions());
    EXPECT_EQ(dmtest::scalar(a, "SELECT LIST(CONTENT_ID, ' ') FROM (SELECT CONTENT_ID FROM FILETRANS ORDER BY 1)"),
              otherRows[0] + " " + otherRows[1])
        << "only the other copy's rows stand";
}

// The child's part of the killed save below: disabled in an ordinary run; the test asks for it by
// name. It saves the parent's company through the parent's file-manager database and server work
// folder, and kills itself once its backup has come over into its transfer row.
TEST(TransferThreadChild, DISABLED_SaveKilledInItsTransfer) {
    const char* sysDir = std::getenv("RENDO_TEST_KILLED_SAVE_SYSDIR");
    if (!sysDir) GTEST_SKIP() << "run by the test of a killed save";
    resetProcessState();
    const auto& user = testsupport::defaultDbUser();
    SystemDef.DbUser = user.user;
    SystemDef.DbPassword = user.password;
    SystemDef.LogDir = std::getenv("RENDO_TEST_KILLED_SAVE_LOGS");
    SystemDef.SysDir = sysDir;
    SystemDef.HostName = "127.0.0.1";
    SystemDef.ServerDataDir = std::getenv("RENDO_TEST_KILLED_SAVE_SERVERDIR");
    SystemDef.OpKey = 10003;
    SystemDef.OpCode = 1;
    ConnectMode = 1;
    TDM dm;
    DM = &dm;
    cut::SetHandler([](const char* point) {
        if (std::string(point) == "transfer.row") ::raise(SIGKILL);
    });
    TBackupRestoreThread t;
    t.Operation = 0;
    t.TransferKind = 1;
    t.HostName = "127.0.0.1";
    t.DatabaseFile = std::getenv("RENDO_TEST_KILLED_SAVE_DATABASE");
    t.BackupFile = std::getenv("RENDO_TEST_KILLED_SAVE_BACKUP");
    EXPECT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrMessage;
    cut::SetHandler({});
    DM = nullptr;
}

// A save through the server killed once its backup has come over (here in a child process, this
// binary again, with an engine lock folder of its own) leaves its work file on the server, a
// whole backup of the company, and its transfer row. The next transfer removes both, since no
// running transfer holds them; while a transfer runs, another clean-up leaves its own alone.
TEST_F(TransferThread, WhatAKilledSaveLeftOnTheServerGoesWithTheNextTransferButNotWhatARunningOneHolds) {
    fs::create_directories(serverDir);
    dm->IBDatabaseDEF.disconnect();
    dm->IBFileMan.disconnect();
    const fs::path lock = work.file("child-lock"), tmpdir = work.file("child-tmp"), childLogs = work.file("child-logs");
    for (const fs::path& p : {lock, tmpdir, childLogs}) fs::create_directories(p);
    fs::permissions(lock, fs::perms::owner_all, fs::perm_options::replace);
    {
        const std::string exe = fs::read_symlink("/proc/self/exe").string();
        const std::string out = work.file("child.out").string();
        const std::map<std::string, std::string> vars{{"RENDO_TEST_KILLED_SAVE_SYSDIR", SystemDef.SysDir},
                                                      {"RENDO_TEST_KILLED_SAVE_LOGS", childLogs.string()},
                                                      {"RENDO_TEST_KILLED_SAVE_SERVERDIR", serverDir},
                                                      {"RENDO_TEST_KILLED_SAVE_DATABASE", source->file().string()},
                                                      {"RENDO_TEST_KILLED_SAVE_BACKUP", backupFile()},
                                                      {"FIREBIRD_LOCK", lock.string()},
                                                      {"TMPDIR", tmpdir.string()}};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            const std::string name = v.substr(0, v.find('='));
            if (!vars.count(name) && name.rfind("GTEST_", 0) != 0) env.push_back(v);
        }
        for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
        std::vector<std::string> args{exe, "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=TransferThreadChild.DISABLED_SaveKilledInItsTransfer"};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Bounded: a child that hangs is killed (its engine has a lock folder of its own).
        int st = 0;
        bool ended = false;
        for (int i = 0; i < 1200 && !ended; ++i) {
            ended = ::waitpid(pid, &st, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
        }
        ASSERT_TRUE(ended && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL)
            << "the save was to be killed in its transfer\n" << testsupport::readFile(out);
    }
    // The state of the kill: the work file and the row (and the transfer's claim).
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(serverDir)) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    const std::string tag = left[0].substr(std::string("vqacc.10003.").size());
    EXPECT_EQ(left[0], "vqacc.10003." + tag);
    EXPECT_GT(fs::file_size(fs::path(serverDir) / left[0]), 1000u) << "a whole backup";
    {
        db::Attachment a(fileman, userOptions());
        EXPECT_EQ(dmtest::scalar(a, "SELECT LIST(CONTENT_ID, ' ') FROM (SELECT CONTENT_ID FROM FILETRANS ORDER BY 1)"),
                  TransferClaimId(10003, tag) + " " + TransferContentId(10003, tag));
    }

    // The next save: at the moment its own backup has come over, another clean-up takes nothing
    // of it.
    std::string running;
    cut::SetHandler([&](const char* point) {
        if (std::string(point) != "transfer.row") return;
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(serverDir)) files.push_back(e.path().filename().string());
        ASSERT_EQ(files.size(), 1u) << "the killed save's work file went before this one's came";
        running = files[0];
        EXPECT_NE(running, left[0]);
        EXPECT_EQ(RemoveLeftTransfers(serverDir), 0);
        EXPECT_TRUE(fs::exists(fs::path(serverDir) / running)) << "a running transfer's work file stays";
    });
    TBackupRestoreThread t;
    backupJob(t);
    t.TransferKind = 1;
    t.HostName = "127.0.0.1";
    const bool saved = t.RunAndWait(20);
    cut::SetHandler({});
    ASSERT_TRUE(saved) << t.ErrInfo.ErrCode << " " << t.ErrInfo.ErrMessage;
    EXPECT_FALSE(running.empty()) << "the save went through its transfer";
    EXPECT_TRUE(fs::is_empty(serverDir)) << "neither the killed save's work file nor this one's";
    EXPECT_EQ(fileTransRows(), "0") << "nor a row or claim of either";
}

// A save that says it stopped leaves nothing in its target: neither when its transfer row cannot
// be taken out again after the backup came over, nor when the information block cannot be added.
TEST_F(TransferThread, ASaveThatStopsLeavesNothingInItsTarget) {
    struct Case {
        const char* what;
        std::vector<std::string> prepare;  // run on the file-manager database first
        std::string shougou;
        const char* code;
    };
    const std::vector<Case> cases{
        {"the information block does not fit", {}, std::string(600, 'A'), "100"},
        // Last: the row stays for good.
        {"the row cannot be taken out again",
         {"CREATE EXCEPTION E_TEST_KEEP 'kept'",
          "CREATE TRIGGER FILETRANS_TEST_KEEP FOR FILETRANS BEFORE DELETE AS BEGIN EXCEPTION E_TEST_KEEP; END"},
         "テスト商事", "102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& sql : c.prepare) execFileMan(sql);
        TBackupRestoreThread t;
        backupJob(t);
        t.TransferKind = 1;
        t.HostName = "127.0.0.1";
        t.AppendDataInfo = true;
        t.Shougou = c.shougou;
        EXPECT_FALSE(t.RunAndWait(20));
        EXPECT_EQ(t.ErrInfo.ErrCode, c.code) << t.ErrInfo.ErrMessage;
        EXPECT_THAT(t.ErrInfo.ErrMessage2, HasSubstr("データベースの保存処理を中止しました。")) << t.ErrInfo.ErrMessage;
        EXPECT_FALSE(fs::exists(backupFile())) << "the target holds nothing";
        // A block that does not fit stops the save before the work folder is made.
        EXPECT_TRUE(!fs::exists(serverDir) || fs::is_empty(serverDir)) << "nor the work folder";
    }
}

// A restore whose transfer fails after the server wrote its work file (the row cannot be taken
// out again) stops, and the work file, a whole backup of the company, goes with it.
TEST_F(TransferThread, ARestoreThatStopsLeavesNoWorkFile) {
    TBackupRestoreThread t;
    backupJob(t);
    t.TransferKind = 1;
    t.HostName = "127.0.0.1";
    t.AppendDataInfo = true;
    t.Shougou = "テスト商事";
    ASSERT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrCode << " " << t.ErrInfo.ErrMessage;
    execFileMan("CREATE EXCEPTION E_TEST_KEEP 'kept'");
    execFileMan("CREATE TRIGGER FILETRANS_TEST_KEEP FOR FILETRANS BEFORE DELETE AS BEGIN EXCEPTION E_TEST_KEEP; END");

    TBackupRestoreThread r;
    r.Operation = 1;
    r.MyNumberCheck = false;
    r.TransferKind = 1;
    r.HostName = "127.0.0.1";
    r.DatabaseFile = target->file().string();
    r.BackupFile = backupFile();
    r.RestoreWithIndexes = true;
    EXPECT_FALSE(r.RunAndWait(20));
    EXPECT_EQ(r.ErrInfo.ErrCode, "203") << r.ErrInfo.ErrMessage;
    EXPECT_TRUE(fs::is_empty(serverDir)) << "the work file went with the transfer";
    EXPECT_EQ(companyOf(target->file().string()), "別会社") << "the data set is as it was";
    EXPECT_TRUE(ui.shown.empty()) << (ui.shown.empty() ? "" : ui.shown[0].text);
}

TEST_F(TransferThread, AServerFileOutsideTheDataRootsFailsTheTransfer) {
    SystemDef.ServerDataDir = keys.path().string();  // not a data root: the procedures refuse it
    TBackupRestoreThread t;
    backupJob(t);
    t.TransferKind = 1;
    t.HostName = "127.0.0.1";
    EXPECT_FALSE(t.RunAndWait(20));
    EXPECT_EQ(t.ErrInfo.ErrCode, "102");
    EXPECT_EQ(t.ErrInfo.ErrMessage, "バックアップファイルの転送処理（vqfileman.fdb）に失敗しました。");
    EXPECT_FALSE(fs::exists(backupFile()));
    EXPECT_EQ(fileTransRows(), "0") << "rolled back";

    testsupport::writeFile(backupFile(), "not a backup");
    TBackupRestoreThread r;
    r.Operation = 1;
    r.MyNumberCheck = false;
    r.TransferKind = 1;
    r.HostName = "127.0.0.1";
    r.DatabaseFile = target->file().string();
    r.BackupFile = backupFile();
    EXPECT_FALSE(r.RunAndWait(20));
    EXPECT_EQ(r.ErrInfo.ErrCode, "203");
    EXPECT_EQ(companyOf(target->file().string()), "別会社");
    EXPECT_EQ(fileTransRows(), "0") << "the row that held the backup is taken out again";
    EXPECT_TRUE(ui.shown.empty()) << (ui.shown.empty() ? "" : ui.shown[0].text);
}

// A backup that came over but cannot be written where it belongs leaves no copy of the data in
// the shared file-manager database either.
TEST_F(TransferThread, ABackupThatCannotBeWrittenLocallyLeavesNoRow) {
    TBackupRestoreThread t;
    backupJob(t);
    t.BackupFile = (out.path() / "no-such-folder" / "vqacc.fbk").string();
    t.TransferKind = 1;
    t.HostName = "127.0.0.1";
    EXPECT_FALSE(t.RunAndWait(20));
    EXPECT_EQ(t.ErrInfo.ErrCode, "102");
    EXPECT_EQ(fileTransRows(), "0");
}

// A database server on another computer, played by the server on localhost: the services work
// over TCP/IP on the files as the server sees them.
class ServerBackupThread : public dmtest::ServerDataModuleTest {
protected:
    testsupport::TempDir out{"rendo-backups"};
};

TEST_F(ServerBackupThread, ARemoteHostUsesTheServicesOverTcp) {
    auto& source = companyDb(true);
    dmtest::addRows(source, "INSERT INTO ACCDEF1 (REC, SHOUGOU) VALUES (1, 'サーバー商事'); COMMIT;");
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    const std::string fbk = out.file("vqacc.fbk").string();
    TBackupRestoreThread t;
    t.Operation = 0;
    t.HostName = testsupport::serverHost;
    t.DatabaseFile = source.file().string();
    t.BackupFile = fbk;
    ASSERT_TRUE(t.RunAndWait(20)) << t.ErrInfo.ErrMessage;
    EXPECT_GT(fs::file_size(fbk), 0u);

    auto& copy = companyDb(true);
    TBackupRestoreThread r;
    r.Operation = 1;
    r.HostName = testsupport::serverHost;
    r.DatabaseFile = copy.file().string();
    r.BackupFile = fbk;
    r.RestoreWithIndexes = true;
    ASSERT_TRUE(r.RunAndWait(20)) << r.ErrInfo.ErrCode << " " << r.ErrInfo.ErrMessage;
    db::Attachment a(testsupport::serverName(copy.file()), userOptions());
    EXPECT_EQ(dmtest::scalar(a, "SELECT SHOUGOU FROM ACCDEF1"), "サーバー商事");
}
