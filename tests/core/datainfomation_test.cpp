// The data-set information service: the settings file of a data folder, the write-back of the
// data module, the data-list interface, the server-mode lock query and the shared copies.
#include "core/datainfomation.h"

#include "core/datalistaccess.h"
#include "platform/inifile.h"
#include "platform/text.h"
#include "tests/core/dmtest.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using dmtest::scalar;

namespace {

// The company row behind the expected values below: SCODE1 turns up as CODE=1001 in the settings
// file, TANTOU as TANTO=7, and the dates change from dashes to slashes.
const char* const kCompany = R"(
INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, ENTTEXT, SHOUGOU, SKANA, SCODE1, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, TANTOU)
VALUES (1, 1, 1, 'テスト一覧名', '株式会社テスト', 'テスト', '1001', 3, '2024-04-01', '2025-03-31', '2024-04-01', 99, 1, 7);
COMMIT;
)";

// The lines of a settings file in order, as written.
std::vector<std::string> keysOf(const fs::path& file, const std::string& section) {
    // Keeps the order of the file, so ElementsAre also checks the order of the keys. A section
    // that is absent gives an empty list, which a later test relies on.
    std::vector<std::string> keys;
    for (const auto& [k, v] : platform::IniFile(file).readSectionValues(section)) keys.push_back(k + "=" + v);
    return keys;
}

// Stands in for the data list: it records what it is asked and answers with fixed values, so a
// test can tell what was read from what the caller filled in.
struct FakeDataList : IDataListAccess {
    std::vector<TDataListRow> read, updated;
    bool lockFails = false;
    TDataListLock lock;
    bool readRowByPath(const TDataListPlace& place, TDataListRow& row) override {
        // Stored before the row is filled, so the test sees the search values the caller passed
        // and not the answer.
        read.push_back(row);
        lastPlace = place;
        row.REC = 3;
        row.ENTTEXT = "一覧の名前";
        row.DATALOCK = 0;
        return true;
    }
    bool updateRow(const TDataListPlace&, const TDataListRow& row) override {
        updated.push_back(row);
        return true;
    }
    TDataListLock readLock(const std::string& folder) override {
        // Imitates a database without the DATALIST table, which makes the lock query fail with an
        // exception instead of an answer.
        if (lockFails) throw db::Error(db::gds::dsqlError, -204, {"Table unknown", "DATALIST"}, {db::gds::dsqlError});
        return lock;
    }
    TDataListPlace lastPlace;
};

class DataInfo : public dmtest::DataModuleTest {
protected:
    // The base set-up comes first, as the data module and the company database come from it. The
    // write-back is a member, so the address given to the module stays valid through the test
    // body.
    void SetUp() override {
        DataModuleTest::SetUp();
        company = &companyDb();
        dmtest::addRows(*company, kCompany);
        folder = company->folder().string();
        dm->setDataSetWriteBack(&writeBack);
    }
    fs::path ini() const { return fs::path(folder) / "vqacc.ini"; }
    testsupport::TestDatabase* company = nullptr;
    std::string folder;
    TDataSetWriteBack writeBack;
};

TEST_F(DataInfo, ConnectWithWriteBackMarksTheDataSetInUseAndTheReleaseFreesIt) {
    // The last argument asks for the write-back; without it the settings file would not be
    // expected to show the data set in use.
    ASSERT_TRUE(dm->fnAccDatConnected("", folder, true));
    EXPECT_THAT(keysOf(ini(), "DATASTS"), testing::ElementsAre("STATUS=2", "OPCODE=10001", "OPERATOR=山田", "SHARE_STATUS=1",
                                                               "UPDATE_LOCK=0", "READ_ONLY=0"));
    EXPECT_THAT(keysOf(ini(), "DATAINFO"),
                testing::ElementsAre("DATALISTNAME=テスト一覧名", "CODE=1001", "DATAKBN=1", "CODEKBN=1", "SHOUGOU=株式会社テスト",
                                     "KANA=テスト", "NENDO=3", "KISHU=2024/04/01", "KIMATU=2025/03/31", "TANTO=7", "SITEN=0",
                                     "SITENCNT=0", "BUMON=0", "BUMONCNT=0", "SIWAKE=0", "TOTALSIWAKE=0", "VERSION1=12.0.0",
                                     "VERSION2=12.0", "GASSANKBN=0", "USEMYNUMBER=0", "CLOUD_SHARE=0"));
    // The release removes OPCODE and OPERATOR instead of blanking them, and sets STATUS from 2
    // back to 1. The sharing keys stay.
    ASSERT_TRUE(dm->fnAccDatDisconnected(folder, true, false));
    EXPECT_THAT(keysOf(ini(), "DATASTS"),
                testing::ElementsAre("STATUS=1", "SHARE_STATUS=1", "UPDATE_LOCK=0", "READ_ONLY=0"));
    EXPECT_TRUE(ui.shown.empty());

    TDataInfomation info;
    TDataInfomationRec rec;
    // Reads the file back through the service, so writer and reader are checked against each
    // other: VERSION1=12.0.0 has to come back as major version 12.
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_EQ(rec.Status, dsFree);
    EXPECT_EQ(rec.Shougou, "株式会社テスト");
    EXPECT_EQ(rec.VerMajor, 12);
}

TEST_F(DataInfo, MissingSettingsFileIsWrittenFromTheDatabaseWhenRead) {
    TDataInfomation info;
    TDataInfomationRec rec;
    // Guards the premise: nothing has connected with write-back yet, so the values read below can
    // only come from the database.
    ASSERT_FALSE(fs::exists(ini()));
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));
    EXPECT_TRUE(fs::exists(ini()));
    EXPECT_EQ(rec.Status, dsFree);
    EXPECT_EQ(rec.DataListName, "テスト一覧名");
    // The connection opened to build the file must be closed again when the read returns.
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());
}

TEST(DataInfoFile, ReadingDefaultsAndMissingFolders) {
    resetProcessState();
    coretest::TempDir tmp;
    TDataInfomation info;
    TDataInfomationRec rec;
    // A value no status has here, to show that a failed read still resets the record to free.
    rec.Status = 9;
    EXPECT_FALSE(info.ReadIniFile("", (tmp.path / "none").string(), rec));
    EXPECT_EQ(rec.Status, dsFree);
    // An empty folder name counts as success, unlike a folder that does not exist.
    EXPECT_TRUE(info.ReadIniFile("", "", rec)) << "an empty folder";
    // The settings file is in code page 932 with CRLF line ends, so the text is converted first.
    // STATUS and the list name are left out to bring out the defaults, and 11.5 has no third part,
    // which must read as 0.
    coretest::spit(tmp.path / "vqacc.ini", text::toCp932("[DATAINFO]\r\nSHOUGOU=商号\r\nVERSION1=11.5\r\n"));
    ASSERT_TRUE(info.ReadIniFile("", tmp.path.string(), rec));
    EXPECT_EQ(rec.Status, dsFree) << "STATUS missing";
    EXPECT_EQ(rec.ShareStatus, 1);
    EXPECT_EQ(rec.DataListName, "商号") << "an empty name is the company name";
    EXPECT_EQ(rec.VerMajor, 11);
    EXPECT_EQ(rec.VerMinor1, 5);
    EXPECT_EQ(rec.VerMinor2, 0);
}

TEST(DataInfoFile, StatusWritesAndSectionWrites) {
    resetProcessState();
    // The status write takes the operator from these globals, not from an argument, so they must
    // be set before the call.
    SystemDef.OpKey = 10012;
    SystemDef.OpName = "佐藤";
    coretest::TempDir tmp;
    const std::string folder = tmp.path.string();
    TDataInfomation info;
    ASSERT_TRUE(info.SetDataStatus(folder, dsSaving));
    EXPECT_THAT(keysOf(tmp.path / "vqacc.ini", "DATASTS"), testing::ElementsAre("STATUS=4", "OPCODE=10012", "OPERATOR=佐藤"));
    // Going back to free drops the operator keys, leaving STATUS as the only line in the section.
    ASSERT_TRUE(info.SetDataStatus(folder, dsFree));
    EXPECT_THAT(keysOf(tmp.path / "vqacc.ini", "DATASTS"), testing::ElementsAre("STATUS=1"));
    TDataInfomationRec rec;
    rec.ShareOpKey = 10003;
    rec.ShareOpName = "鈴木";
    // Writes just the named section. Its share operator appears because the key is set, while
    // OpKey stays 0 and so gives no OPCODE line.
    ASSERT_TRUE(info.WriteIniFile(folder, "DATASTS", rec));
    EXPECT_THAT(keysOf(tmp.path / "vqacc.ini", "DATASTS"),
                testing::ElementsAre("STATUS=1", "SHARE_STATUS=1", "SHARE_OPCODE=10003", "SHARE_OPERATOR=鈴木", "UPDATE_LOCK=0",
                                     "READ_ONLY=0"))
        << "no OPCODE for an operator key 0";
    EXPECT_TRUE(keysOf(tmp.path / "vqacc.ini", "DATAINFO").empty());
    // The server modes keep no state in the file.
    info.ConnectKind = 1;
    // The call reports success but writes nothing: the file still says STATUS=1, not the 4 that
    // saving would give.
    ASSERT_TRUE(info.SetDataStatus(folder, dsSaving));
    EXPECT_THAT(keysOf(tmp.path / "vqacc.ini", "DATASTS"), testing::Contains("STATUS=1"));
    // A folder that cannot hold the file.
    info.ConnectKind = 0;
    EXPECT_FALSE(info.SetDataStatus((tmp.path / "no" / "such").string(), dsSaving));
    // The operator set above lives in process-wide state and would otherwise leak into later
    // tests.
    resetProcessState();
}

TEST(DataInfoFile, VersionNames) {
    resetProcessState();
    TDataInfomation info;
    // A major version of 0 gives the evaluation name even with a minor of 5, and 2 is shown as 10.
    // Version 13.1 is simply joined with a dot.
    EXPECT_EQ(info.GetVersionName(0, 5), "評価版");
    EXPECT_EQ(info.GetVersionName(2, 0), "10版");
    EXPECT_EQ(info.GetVersionName(13, 1), "13.1");
}

TEST_F(DataInfo, ReleaseRewritesTheDataListRowThroughTheInstalledAccess) {
    FakeDataList list;
    ASSERT_TRUE(dm->fnAccDatConnected("", folder, false));
    ASSERT_TRUE(dm->fnAccDatDisconnected(folder, false, true)) << "no access installed: the update is skipped";
    dm->setDataListAccess(&list);
    // This number must reach the list access as the place's DataPlace, which is checked below.
    SystemDef.ServerDataPlace = 4;
    ConnectMode = 0;
    ASSERT_TRUE(dm->fnAccDatConnected("", folder, false));
    ASSERT_TRUE(dm->fnAccDatDisconnected(folder, false, true));
    // One release makes one lookup. The row is searched for by the data folder in PASNAME, with
    // GASSAN at 0.
    ASSERT_EQ(list.read.size(), 1u);
    EXPECT_EQ(list.read[0].PASNAME, folder);
    EXPECT_EQ(list.read[0].GASSAN, 0);
    EXPECT_EQ(list.lastPlace.DataPlace, 4);
    ASSERT_EQ(list.updated.size(), 1u);
    // The written row is a merge: REC and ENTTEXT come from the row just read, while the company
    // name, code, dates and version come from the company database.
    const TDataListRow& row = list.updated[0];
    EXPECT_EQ(row.REC, 3);
    EXPECT_EQ(row.ENTTEXT, "一覧の名前") << "what the release does not own stays as read";
    EXPECT_EQ(row.SHOUGOU, "株式会社テスト");
    EXPECT_EQ(row.DATACODE, "1001");
    EXPECT_EQ(row.KISHU, *Date::fromYmd(2024, 4, 1));
    EXPECT_EQ(row.TANTOU, 7);
    EXPECT_EQ(row.VER_MAJOR, 12);
    EXPECT_EQ(row.GROUPID, 1);
    // The e-book application never updates the list.
    AppType = 1;
    ASSERT_TRUE(dm->fnAccDatConnected("", folder, false));
    dm->fnAccDatDisconnected(folder, false, true);
    // Still the single update from the release before, so this release added none.
    EXPECT_EQ(list.updated.size(), 1u);
}

// Mend: in the server modes a failed lock query means the lock cannot be told; the data set is
// refused after the message instead of being taken as free.
TEST_F(DataInfo, ServerModeLockQueryDecidesAndItsFailureRefuses) {
    systemDb();
    FakeDataList list;
    dm->setDataListAccess(&list);
    // The mode is set in two places, the global here and ConnectKind on the service object below.
    ConnectMode = 1;
    SystemDef.HostName = "127.0.0.1";  // the embedded engine
    TDataInfomation info;
    info.ConnectKind = 1;
    TDataInfomationRec rec;

    list.lockFails = true;
    EXPECT_FALSE(info.ReadIniFile("127.0.0.1", folder, rec));
    // dsNoInfo keeps a failed query apart from a real lock, which gives dsLocked. Both make the
    // read return false.
    EXPECT_EQ(rec.Status, dsNoInfo);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("ロック情報の取得に失敗しました。"));
    EXPECT_FALSE(dm->IBDatabaseDEF.isConnected()) << "connected for the question only";

    list.lockFails = false;
    list.lock.Locked = true;
    list.lock.HolderOpCode = 2;
    list.lock.HolderName = "田中";
    list.lock.Row.SHOUGOU = "株式会社ロック";
    EXPECT_FALSE(info.ReadIniFile("127.0.0.1", folder, rec));
    EXPECT_EQ(rec.Status, dsLocked);
    // The list holds the short operator code, and the record gets it with 10000 added: 2 becomes
    // 10002.
    EXPECT_EQ(rec.OpKey, 10002);
    EXPECT_EQ(rec.OpName, "田中");
    // For a locked data set the name comes from the list row, not from the company database, whose
    // name is different.
    EXPECT_EQ(rec.Shougou, "株式会社ロック");

    // An empty lock means free, so the read goes on to the company database and the name changes
    // to the one stored there.
    list.lock = TDataListLock{};
    EXPECT_TRUE(info.ReadIniFile("127.0.0.1", folder, rec));
    EXPECT_EQ(rec.Status, dsFree);
    EXPECT_EQ(rec.Shougou, "株式会社テスト");
    EXPECT_FALSE(fs::exists(ini())) << "the server modes keep no settings file";
}

TEST_F(DataInfo, BuiltInLockQueryReadsTheDataList) {
    auto& sys = systemDb();
    dmtest::addRows(sys, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, DATALOCK, DATACODE, KISHU) "
                  "VALUES (5, 1, '一覧', '株式会社', '/srv/data/0005', 1, '5001', '2024-04-01');\n"
                  "INSERT INTO DATALIST (REC, GROUPID, PASNAME, DATALOCK) VALUES (6, 1, '/srv/data/0006', 0);\nCOMMIT;");
    // The system database is connected first, as the lock query reads its DATALIST table.
    ASSERT_TRUE(dm->fnAccDefConnected("", true));
    // The folder is matched without regard to case: /SRV finds the row stored as /srv.
    TDataListLock lock = ReadDataListLock("/SRV/data/0005");
    EXPECT_TRUE(lock.Locked);
    // DATALOCK holds the operator code itself, with 0 for free. The inserted row has no holder
    // name, so it has to be found through the code.
    EXPECT_EQ(lock.HolderOpCode, 1);
    EXPECT_EQ(lock.HolderName, "山田");
    EXPECT_EQ(lock.Row.DATACODE, "5001");
    EXPECT_EQ(lock.Row.KISHU, *Date::fromYmd(2024, 4, 1));
    EXPECT_FALSE(ReadDataListLock("/srv/data/0006").Locked);
    // A folder without a row in the list counts as not locked.
    EXPECT_FALSE(QueryDataListLock("/srv/data/0007").Locked);
    // The queries must not leave their transaction open.
    EXPECT_FALSE(dm->IBTransactionDEF.isActive());
}

// Mend: the shared copy is marked taken out only when the copy arrived.
TEST(SharedData, TakingOutMarksOnlyASuccessfulCopy) {
    resetProcessState();
    coretest::RecordingPresenter ui;
    SystemDef.OpKey = 10001;
    SystemDef.OpName = "山田";
    coretest::TempDir tmp;
    const fs::path share = tmp.path / "share", work = tmp.path / "work";
    // Only the share is created; the work folder is left for the copy to make.
    fs::create_directories(share);
    coretest::spit(share / "vqacc.fdb", "data");
    TDataInfomation info;
    ASSERT_TRUE(info.SetDataStatus(share.string(), dsFree));

    // The result is 1 for a finished copy, 0 for a copy that failed and -1 for a refusal.
    EXPECT_EQ(info.GetShareData(share.string(), work.string(), true), 1);
    EXPECT_EQ(coretest::slurp(work / "vqacc.fdb"), "data");
    TDataInfomationRec rec;
    info.GetDataInfo(share.string(), rec);
    // Share status 2 means taken out, 1 at home. Both folders carry the mark, while the normal
    // status of the share goes back to free.
    EXPECT_EQ(rec.ShareStatus, 2);
    EXPECT_EQ(rec.Status, dsFree);
    info.GetDataInfo(work.string(), rec);
    EXPECT_EQ(rec.ShareStatus, 2);
    EXPECT_EQ(info.GetShareData(share.string(), work.string(), true), -1) << "already taken out";

    // Brought home again.
    EXPECT_EQ(info.PutShareData(share.string(), work.string(), true), 1);
    info.GetDataInfo(share.string(), rec);
    EXPECT_EQ(rec.ShareStatus, 1);

    // A copy that fails (one of the data set's files cannot be copied) leaves both sides at home.
    ASSERT_EQ(::mkfifo((share / "vqacc.fifo").c_str(), 0600), 0);
    const fs::path work2 = tmp.path / "work2";
    EXPECT_EQ(info.GetShareData(share.string(), work2.string(), true), 0);
    info.GetDataInfo(share.string(), rec);
    EXPECT_EQ(rec.ShareStatus, 1);
    EXPECT_EQ(rec.Status, dsFree);
    info.GetDataInfo(work2.string(), rec);
    EXPECT_EQ(rec.ShareStatus, 1);

    // A damaged shared copy is refused without copying.
    ASSERT_TRUE(info.SetDataStatus(share.string(), dsDamaged));
    EXPECT_EQ(info.GetShareData(share.string(), (tmp.path / "work3").string(), true), -1);
    EXPECT_FALSE(fs::exists(tmp.path / "work3" / "vqacc.fdb"));
    // With false as the last argument the same refusal arrives as an exception instead of -1.
    EXPECT_THROW(info.GetShareData(share.string(), (tmp.path / "work3").string(), false), EDataInfomationError);
    resetProcessState();
}

// Mend: a put-back that fails leaves a share it did not hold at home (never marked by a copy
// that did not hold it), and one it held still taken out by it.
TEST(SharedData, AFailedPutBackMarksNoShareItDidNotHold) {
    resetProcessState();
    coretest::RecordingPresenter ui;
    SystemDef.OpKey = 10001;
    SystemDef.OpName = "山田";
    coretest::TempDir tmp;
    const fs::path share = tmp.path / "share", work = tmp.path / "work";
    fs::create_directories(share);
    fs::create_directories(work);
    coretest::spit(share / "vqacc.fdb", "data");
    coretest::spit(work / "vqacc.fdb", "mine");
    TDataInfomation info;
    ASSERT_TRUE(info.SetDataStatus(share.string(), dsFree));
    // Only the work copy is marked as taken out; the share still says it is at home, so the two
    // sides disagree from the start.
    ASSERT_TRUE(info.SetShareStatus(work.string(), 2));
    ASSERT_EQ(::mkfifo((work / "vqacc.fifo").c_str(), 0600), 0);  // the copy cannot be whole
    TDataInfomationRec rec;
    EXPECT_EQ(info.PutShareData(share.string(), work.string(), true), 0);
    info.GetDataInfo(share.string(), rec);
    EXPECT_EQ(rec.ShareStatus, 1) << "a share the copy did not hold stays at home";
    EXPECT_EQ(rec.Status, dsFree);
    info.GetDataInfo(work.string(), rec);
    EXPECT_EQ(rec.ShareStatus, 2) << "the copy stays taken out";

    // Now the share is marked too, under operator 10001, so the second failure must put back this
    // state and not the one at home.
    ASSERT_TRUE(info.SetShareStatus(share.string(), 2));
    EXPECT_EQ(info.PutShareData(share.string(), work.string(), true), 0);
    info.GetDataInfo(share.string(), rec);
    EXPECT_EQ(rec.ShareStatus, 2) << "a share the copy held stays its";
    EXPECT_EQ(rec.ShareOpKey, 10001);
    resetProcessState();
}

}  // namespace
