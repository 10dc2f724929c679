// Shared data on a server's area: the drive map, the mirror of a share's areas, taking a data set
// out into its local working folder and storing it back (also against a second holder), and the
// area operations of the shared-data screen (add, copy, delete).
#include "controls/TxCheckBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "core/datainfomation.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataListKensakuBox.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TDataSyosaiInfoBox.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/TServerSentakuBox.h"
#include "dataselect/cutpoint.h"
#include "dataselect/datacollation.h"
#include "dataselect/folderrules.h"
#include "dataselect/folderhistory.h"
#include "dataselect/kyoyudata.h"
#include "dataselect/serverarea.h"
#include "platform/drivemap.h"
#include "platform/inifile.h"
#include "platform/servershare.h"
#include "tests/controls/support.h"
#include "tests/dataselect/dstest.h"
#include "tests/support/childprocess.h"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>

extern char** environ;

namespace fs = std::filesystem;
using dstest::exec;
using dstest::rows;
using dstest::scalar;

namespace {

class Shared : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        demoInstall({demo::corporationCompany()});
        SystemDef.OpKey = 100000010;
        SystemDef.OpCode = 10;
        SystemDef.OpName = "管理者";
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        drive = tmp.path() / "fileserver";
        root = drive / ShareDir;
        fs::create_directories(root);
        ::setenv("RENDO_DRIVE_MAP_FILE", (tmp.path() / "drivemap.ini").c_str(), 1);
        platform::mapDrive('z', drive);
    }
    void TearDown() override {
        if (first) become(*first);
        secondDm.reset();
        secondSystem.reset();
        ::unsetenv("RENDO_DRIVE_MAP_FILE");
        DataSelectTest::TearDown();
    }
    // An area holding a copy of the demo company's data set.
    fs::path areaWithData(const std::string& name) {
        const fs::path area = root / name;
        fs::create_directories(area);
        for (const char* f : {"vqacc.fdb", "vqacc.ini"})
            if (fs::exists(companyFolder(1) / f)) fs::copy_file(companyFolder(1) / f, area / f, fs::copy_options::overwrite_existing);
        dataselect::TDataInfomation info;
        info.SetDataStatus(area.string(), 1);
        info.SetShareStatus(area.string(), 1);
        return area;
    }
    // An area holding a merged data set with the split data sets 01 and 03 (02 holds none).
    fs::path mergedArea(const std::string& name) {
        const fs::path area = areaWithData(name);
        dataselect::TDataInfomation info;
        info.WriteIniValue(area.string(), "DATAINFO", false, "1", "GASSANKBN");
        for (const char* sub : {"01", "03"}) {
            fs::create_directories(area / sub);
            for (const char* f : {"vqacc.fdb", "vqacc.ini"}) fs::copy_file(area / f, area / sub / f);
            info.WriteIniValue((area / sub).string(), "DATAINFO", false, "10", "GASSANKBN");
        }
        fs::create_directories(area / "02");
        return area;
    }
    // A local row that registers the shared area.
    void registerShared(int rec, const fs::path& area) {
        exec(DM->IBDatabaseDEF, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME, NETDRIVE, KYOYULOCK) VALUES (" +
                                    std::to_string(rec) + ", 10000, '', '" + area.string() + "', 1, 0)");
    }
    TDataSentakuRec rowOf(int rec) {
        TDataSentakuListCtl ctl;
        TDataSentakuRec row;
        ctl.GetDataListRecordByFolder((fs::path(SystemDef.SysDir) / ("000" + std::to_string(rec))).string(), row);
        return row;
    }
    static int shareStatus(const fs::path& folder) {
        return static_cast<int>(platform::IniFile(folder / "vqacc.ini").readInteger("DATASTS", "SHARE_STATUS", 1));
    }
    std::string kyoyulock(int rec) {
        return scalar(DM->IBDatabaseDEF, "SELECT KYOYULOCK FROM DATALIST WHERE REC=" + std::to_string(rec));
    }
    // An area holding a merged data set with the split data sets 01 and 02, merged in its
    // databases too (the kind the screens read).
    fs::path mergedDatabases(const std::string& name) {
        const fs::path area = areaWithData(name);
        dataselect::TDataInfomation info;
        info.WriteIniValue(area.string(), "DATAINFO", false, "1", "GASSANKBN");
        EXPECT_TRUE(datacollation::WriteGassanKubunTo("", area.string(), 1, 2));
        for (const char* sub : {"01", "02"}) {
            fs::create_directories(area / sub);
            for (const char* f : {"vqacc.fdb", "vqacc.ini"}) fs::copy_file(area / f, area / sub / f);
            info.WriteIniValue((area / sub).string(), "DATAINFO", false, "10", "GASSANKBN");
            EXPECT_TRUE(datacollation::WriteGassanKubunTo("", (area / sub).string(), 10, 0));
        }
        return area;
    }
    // The names of the sub-folders holding a data set.
    static std::vector<std::string> childrenIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const std::string& sub : GetDataSubFolders(folder.string(), true))
            if (fs::exists(folder / sub / "vqacc.fdb")) names.push_back(sub);
        return names;
    }
    std::vector<std::string> childRows(int rec) {
        std::vector<std::string> names;
        for (const auto& r : rows(DM->IBDatabaseDEF, "SELECT PASNAME FROM CHILD_DATALIST WHERE REC=" + std::to_string(rec) +
                                                          " ORDER BY PASNAME"))
            names.push_back(fs::path(r[0]).filename().string());
        return names;
    }

    // Another computer's installation against the same share: a data root with a system
    // database and a data module of its own, and its own operator; become() makes it the
    // process's installation, as the other computer's program would be.
    struct Installation {
        TSystemDef def;
        TDM* dm = nullptr;
    };
    Installation here() const { return {SystemDef, DM}; }
    static void become(const Installation& i) {
        SystemDef = i.def;
        DM = i.dm;
    }
    Installation secondInstallation(std::int32_t opKey, const std::string& opName) {
        first = here();
        const auto& user = testsupport::defaultDbUser();
        secondSystem = std::make_unique<testsupport::TestDatabase>(testsupport::TestDatabase::fromScripts(
            {testsupport::schemaScript("sysdb.sql")}, testsupport::TestDatabaseOptions().setFileName(DataDefFile)));
        // Its data folder is named as an installation's is: the list finds its rows by it.
        const fs::path data = tmp.path() / "second" / "Zaimu" / "data";
        fs::create_directories(data);
        fs::copy_file(secondSystem->file(), data / DataDefFile);
        secondDm = std::make_unique<TDM>();
        Installation other{SystemDef, secondDm.get()};
        other.def.SysDir = data.string();
        other.def.DataRootDir = data.parent_path().string();
        // Its settings file of its own, beside which its installation keeps its identity.
        other.def.SettingsFile = (data.parent_path() / fs::path(SystemDef.SettingsFile).filename()).string();
        fs::copy_file(SystemDef.SettingsFile, other.def.SettingsFile);
        other.def.DbUser = user.user;
        other.def.DbPassword = user.password;
        other.def.OpKey = opKey;
        other.def.OpCode = opKey % 10000;
        other.def.OpName = opName;
        become(other);
        EXPECT_TRUE(DM->fnAccDefConnected("", true));
        become(*first);
        return other;
    }
    testsupport::TempDir tmp{"rendo-shared"};
    fs::path drive, root;
    std::optional<Installation> first;
    std::unique_ptr<testsupport::TestDatabase> secondSystem;
    std::unique_ptr<TDM> secondDm;
};

// The screens on a share (a suite of their own: each test builds a demo installation).
class SharedScreen : public Shared {};

}  // namespace

TEST_F(Shared, TheDriveMapNamesTheLetterOfAFolderBelowIt) {
    EXPECT_EQ(platform::driveLetterOfPath((root / "sv0001").string()), 'Z');
    EXPECT_EQ(platform::driveLetterOfPath(drive.string()), 'Z');
    EXPECT_EQ(platform::driveLetterOfPath((tmp.path() / "fileserver2").string()), 0) << "a sibling with a longer name is not inside";
    EXPECT_EQ(TDataSentakuListCtl::DriveLetterOf((root / "sv0001").string()), "Z");
    ASSERT_EQ(TServerAreaList::FindDrives().size(), 1u);
    fs::remove_all(root);
    EXPECT_TRUE(TServerAreaList::FindDrives().empty()) << "a drive without the share folder does not qualify";
}

TEST_F(Shared, ARebuildListsTheAreaFoldersAndTheNextNameIsTheNumericMaximum) {
    for (const char* n : {"sv0001", "sv0009", "svabc", "sv0009x", "ZELMARZAIMU_BACKUP"}) fs::create_directories(root / n);
    fs::create_directories(root / "sv0009" / "01");
    TServerAreaList areas;
    areas.SetDrive("Z");
    areas.Load(1, false, 5);
    std::vector<std::string> names;
    for (const auto& r : areas.Rows) names.push_back(fs::path(r.PASNAME).filename().string());
    EXPECT_THAT(names, ::testing::ElementsAre("sv0001", "sv0009", "sv0009x", "svabc"));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER='Z'"), "4");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_SERVERDATALIST WHERE DRIVELETTER='Z'"), "1");
    EXPECT_EQ(areas.NewAreaName(), "sv0010");
    // A second rebuild replaces the drive's rows; the stored list reads back the same.
    fs::remove_all(root / "svabc");
    areas.Load(1, false, 5);
    areas.Load(0, false, 5);
    EXPECT_EQ(areas.Rows.size(), 3u);
    EXPECT_EQ(areas.Rows[0].ENTTEXT, "空き領域");
}

// A merged data set travels with its children: numbered among the area's sub-folders on the way
// out, stored back child by child, and a child the copy no longer has leaves the share.
TEST_F(Shared, AMergedDataSetIsTakenOutAndStoredBackWithItsChildren) {
    const fs::path area = mergedArea("sv0001");  // 02 holds no data set: counted, not taken
    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    const fs::path local = row.LOCALPATH;
    EXPECT_EQ(row.GASSAN, GassanMerged);
    for (const char* sub : {"01", "03"}) EXPECT_TRUE(fs::exists(local / sub / "vqacc.fdb")) << sub;
    EXPECT_FALSE(fs::exists(local / "02"));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT LIST(ROWNO) FROM (SELECT ROWNO FROM CHILD_DATALIST WHERE REC=5 ORDER BY ROWNO)"), "1,3");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=5 AND KYOYULOCK=1"), "2");
    EXPECT_EQ(shareStatus(area), 2);

    // Work on the copy: one child changes, one is given up.
    std::ofstream(local / "03" / "worked.txt") << "x";
    fs::remove_all(local / "01");
    row = rowOf(5);
    ASSERT_EQ(row.CHILDLIST.size(), 2u);
    ASSERT_EQ(ctl.PutKyoyuData(row, 0), 1) << ui.texts();
    EXPECT_EQ(shareStatus(area), 1);
    EXPECT_EQ(kyoyulock(5), "0");
    EXPECT_TRUE(fs::exists(area / "03" / "worked.txt")) << "the changed child went back";
    EXPECT_TRUE(fs::exists(area / "03" / "vqacc.fdb"));
    EXPECT_FALSE(fs::exists(area / "01")) << "a child the copy no longer has leaves the share";
    EXPECT_TRUE(fs::exists(area / "02")) << "a folder without a data set is not a child";
    for (const auto& e : fs::directory_iterator(area))
        EXPECT_NE(e.path().filename().string().rfind(".put-", 0), 0u) << "staging left: " << e.path();
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT KYOYULOCK FROM CHILD_DATALIST WHERE REC=5 AND ROWNO=3"), "0");
}

namespace {
struct Cut {};  // what stops an operation at a cut point, as a kill would
}  // namespace

// A merged data set is taken out with every child or not at all: a child that does not arrive
// gives the share back; a take-out cut short by a kill is completed or undone by its operator on
// the next try (not refused as held by himself), and the undo leaves no mark of it on the share
// (a child killed while being copied is no longer "貼り付け中"); a put-back leaves alone a child
// of the share that the copy never received.
TEST_F(Shared, AMergedTakeOutIsWholeOrGivenBack) {
    struct Case {
        const char* what;
        bool kill;     // the take-out is killed before its second child, else that child fails
        bool pasting;  // killed while the second child was being copied (its share marked so)
        int answer;    // the operator's answer to completing the cut take-out
        int expected;  // the second try's result
    };
    const Case cases[] = {
        {"a child that cannot arrive", false, false, ui::mrNone, 1},
        {"killed, then completed", true, false, ui::mrYes, 1},
        {"killed, then undone", true, false, ui::mrNo, 0},
        {"killed while a child is copied, then undone", true, true, ui::mrNo, 0},
    };
    int rec = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "sv000" + std::to_string(rec);
        const fs::path area = mergedArea(name);
        registerShared(rec, area);
        TDataSentakuListCtl ctl;
        TDataSentakuRec row = rowOf(rec);
        const fs::path local = row.LOCALPATH;
        int children = 0;
        dataselect::SetCutHandler([&](const char* point) {
            if (std::string(point) != "kyoyu.child" || ++children != 2) return;
            if (c.pasting) {
                // The moment inside the child's copy: its share claimed and being copied from.
                dataselect::TDataInfomation marks;
                marks.SetShareStatus((area / "03").string(), 2);
                marks.SetDataStatus((area / "03").string(), 7);
            }
            if (c.kill) throw Cut{};
            std::ofstream(local / "03") << "in the way";  // the child's folder cannot be made
        });
        ui.seen.clear();
        if (c.kill) {
            EXPECT_THROW(ctl.GetKyoyuData(row, 0), Cut);
        } else {
            EXPECT_EQ(ctl.GetKyoyuData(row, 0), 0) << ui.texts();
            EXPECT_TRUE(ui.saw("共有データの取得を中止します")) << ui.texts();
            EXPECT_TRUE(ui.saw((area / "03").string())) << ui.texts();
            EXPECT_EQ(shareStatus(area), 1) << "the share is given back";
            EXPECT_EQ(shareStatus(area / "01"), 1);
            EXPECT_FALSE(fs::exists(local / "01")) << "no child of a take-out that did not happen stays";
            fs::remove(local / "03");
        }
        dataselect::SetCutHandler({});
        EXPECT_EQ(kyoyulock(rec), "0") << "a take-out without every child is no take-out";

        ui.seen.clear();
        ui.answer = [&](const ui::MessageRequest& r) {
            if (r.text.find("取得をやり直しますか") != std::string::npos) return c.answer;
            return r.defaultResult != ui::mrNone ? r.defaultResult : ui::mrOk;
        };
        row = rowOf(rec);
        EXPECT_EQ(ctl.GetKyoyuData(row, 0), c.expected) << ui.texts();
        ui.answer = nullptr;
        EXPECT_FALSE(ui.saw(kyoyu::InUseText)) << ui.texts();
        EXPECT_EQ(ui.saw("取得をやり直しますか"), c.kill) << ui.texts();
        const int taken = c.expected == 1 ? 2 : 1;
        for (const fs::path& f : {area, area / "01", area / "03"}) {
            EXPECT_EQ(shareStatus(f), taken) << f;
            EXPECT_EQ(platform::IniFile(f / "vqacc.ini").readInteger("DATASTS", "STATUS", 0), 1) << f;
        }
        for (const char* sub : {"01", "03"}) EXPECT_EQ(fs::exists(local / sub / "vqacc.fdb"), c.expected == 1) << sub;
        EXPECT_EQ(kyoyulock(rec), c.expected == 1 ? "1" : "0");
        if (c.expected == 1) {
            EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=" + std::to_string(rec) +
                                                    " AND KYOYULOCK=1"),
                      "2");
        } else {
            row = rowOf(rec);
            EXPECT_EQ(ctl.GetKyoyuData(row, 0), 1) << "an undone take-out leaves the share free: " << ui.texts();
        }
        ++rec;
    }
}

// A put-back killed between moving a child of the share aside and moving the copy in: the row
// stays taken, and the put-back tried again puts the child moved aside back, stores the copy's
// children and leaves nothing beside them.
TEST_F(Shared, APutBackCutBetweenItsRenamesLosesNoChild) {
    const fs::path area = mergedArea("sv0001");
    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    std::ofstream(fs::path(row.LOCALPATH) / "01" / "worked.txt") << "x";
    row = rowOf(5);
    dataselect::SetCutHandler([](const char* point) {
        if (std::string(point) == "put.aside") throw Cut{};
    });
    EXPECT_THROW(ctl.PutKyoyuData(row, 0), Cut);
    dataselect::SetCutHandler({});
    ASSERT_FALSE(fs::exists(area / "01")) << "the state of the kill";
    EXPECT_EQ(kyoyulock(5), "1") << "not stored while a child is not back";

    row = rowOf(5);
    ui.seen.clear();
    ASSERT_EQ(ctl.PutKyoyuData(row, 0), 1) << ui.texts();
    EXPECT_TRUE(fs::exists(area / "01" / "worked.txt")) << "the copy's child was stored";
    for (const char* sub : {"01", "03"}) EXPECT_TRUE(fs::exists(area / sub / "vqacc.fdb")) << sub;
    for (const auto& e : fs::directory_iterator(area))
        EXPECT_NE(e.path().filename().string().front(), '.') << "left beside the children: " << e.path();
    EXPECT_EQ(kyoyulock(5), "0");
}

// A copy taken out before the take-out was whole (child 03 never arrived, the share never marked
// it taken) goes back without taking 03 from the share.
TEST_F(Shared, APutBackKeepsAShareChildTheCopyNeverReceived) {
    const fs::path area = mergedArea("sv0001");
    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    dataselect::TDataInfomation info;
    info.SetShareStatus((area / "03").string(), 1);
    fs::remove_all(fs::path(row.LOCALPATH) / "03");
    exec(DM->IBDatabaseDEF, "DELETE FROM CHILD_DATALIST WHERE REC=5 AND ROWNO=3");
    row = rowOf(5);
    ASSERT_EQ(ctl.PutKyoyuData(row, 0), 1) << ui.texts();
    EXPECT_TRUE(fs::exists(area / "03" / "vqacc.fdb")) << "the share's child 03 was never the copy's";
    EXPECT_TRUE(fs::exists(area / "01" / "vqacc.fdb"));
    EXPECT_EQ(shareStatus(area), 1);
}

// The whole road: take out, store back, and a second holder refused with the operator lines.
TEST_F(Shared, TakingOutAndStoringBackMarkTheShareAndTheRow) {
    const fs::path area = areaWithData("sv0001");
    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(row.LOCALPATH, (fs::path(SystemDef.SysDir) / "0005").string());
    EXPECT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    EXPECT_TRUE(fs::exists(fs::path(row.LOCALPATH) / "vqacc.fdb"));
    EXPECT_EQ(shareStatus(area), 2);
    EXPECT_EQ(kyoyulock(5), "1");
    EXPECT_NE(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=5"), "");
    // The copy is used: opened and released with its information written back, as the program
    // does, which rewrites the settings file's state; it is still the copy taken out.
    {
        TDataSetWriteBack writeBack;
        DM->setDataSetWriteBack(&writeBack);
        const bool opened = DM->fnAccDatConnected(SystemDef.HostName, row.LOCALPATH, true);
        DM->fnAccDatDisconnected(row.LOCALPATH, true, false);
        DM->setDataSetWriteBack(nullptr);
        ASSERT_TRUE(opened);
    }
    EXPECT_EQ(platform::IniFile(fs::path(row.LOCALPATH) / "vqacc.ini").readInteger("DATASTS", "STATUS", 0), 1);
    EXPECT_EQ(shareStatus(row.LOCALPATH), 2);

    // Another holder (a second installation with its own working folder) is refused.
    registerShared(6, area);
    const std::int32_t me = SystemDef.OpKey;
    const std::string myName = SystemDef.OpName;
    SystemDef.OpKey = 100000011;
    SystemDef.OpName = "担当者";
    TDataSentakuRec other = rowOf(6);
    ui.seen.clear();
    EXPECT_EQ(ctl.GetKyoyuData(other, 0), -1);
    EXPECT_TRUE(ui.saw("共有データは現在使用されています。")) << ui.texts();
    EXPECT_TRUE(ui.saw("【オペレータ】")) << ui.texts();
    EXPECT_TRUE(ui.saw("　10")) << "the holder's code without the group: " << ui.texts();
    EXPECT_TRUE(ui.saw("　" + myName)) << ui.texts();
    EXPECT_EQ(kyoyulock(6), "0");
    ui.seen.clear();
    EXPECT_EQ(ctl.PutKyoyuData(other, 0), -1) << "the other copy must not overwrite the share";
    EXPECT_TRUE(ui.saw("共有データは現在使用されています。"));
    EXPECT_EQ(shareStatus(area), 2);

    SystemDef.OpKey = me;
    SystemDef.OpName = myName;
    row = rowOf(5);
    EXPECT_EQ(ctl.PutKyoyuData(row, 0), 1) << ui.texts();
    EXPECT_EQ(shareStatus(area), 1);
    EXPECT_EQ(kyoyulock(5), "0");
}

TEST_F(Shared, AnUnreachableShareIsReportedAndNothingIsTaken) {
    registerShared(5, root / "sv0404");
    exec(DM->IBDatabaseDEF, "UPDATE DATALIST SET ENTTEXT='共有会社' WHERE REC=5");
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    EXPECT_EQ(ctl.GetKyoyuData(row, 0), 0);
    EXPECT_TRUE(ui.saw("共有サーバーが起動していない")) << ui.texts();
    EXPECT_EQ(kyoyulock(5), "0");
}

TEST_F(Shared, AreasAreAddedInLowerCaseBelowTheRootOnly) {
    TServerAreaList areas;
    areas.SetDrive("Z");
    areas.Load(0, false, 5);
    EXPECT_EQ(areas.NewAreaName(), "sv0001");
    EXPECT_EQ(areas.AddArea("SV0001"), (root / "sv0001").string());
    EXPECT_TRUE(fs::is_directory(root / "sv0001"));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM SERVERDATALIST WHERE DRIVELETTER='Z'"), "新しい領域");
    EXPECT_EQ(areas.NewAreaName(), "sv0002");
    ui.seen.clear();
    EXPECT_EQ(areas.AddArea("sv0001"), "");
    EXPECT_TRUE(ui.saw("は既に作成されています。"));
    for (const char* bad : {"../x", "a/b", "a b", "..", "あ"}) {
        ui.seen.clear();
        EXPECT_EQ(areas.AddArea(bad), "") << bad;
        EXPECT_FALSE(ui.seen.empty()) << bad;
    }
    EXPECT_FALSE(fs::exists(tmp.path() / "fileserver" / "x"));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM SERVERDATALIST"), "1");
}

TEST_F(Shared, APasteCopiesTheDataSetAndAFailedOneLeavesTheTargetAsItWas) {
    areaWithData("sv0001");
    fs::create_directories(root / "sv0002");
    TServerAreaList areas;
    areas.SetDrive("Z");
    areas.Load(1, false, 5);
    areas.Load(0, false, 5);
    ASSERT_EQ(areas.Rows.size(), 2u);
    ASSERT_NE(areas.Rows[0].ENTTEXT, "空き領域");
    const std::string sourceName = areas.Rows[0].ENTTEXT;

    ASSERT_EQ(areas.TakeCopySource(0), 1) << ui.texts();
    EXPECT_EQ(platform::IniFile(root / "sv0001" / "vqacc.ini").readString("DATASTS", "STATUS"), "6");
    ASSERT_TRUE(areas.Paste(1)) << ui.texts();
    EXPECT_TRUE(fs::exists(root / "sv0002" / "vqacc.fdb"));
    EXPECT_EQ(platform::IniFile(root / "sv0001" / "vqacc.ini").readString("DATASTS", "STATUS"), "1");
    EXPECT_EQ(platform::IniFile(root / "sv0002" / "vqacc.ini").readString("DATASTS", "STATUS"), "1");
    EXPECT_EQ(platform::IniFile(root / "sv0002" / "vqacc.ini").readString("DATAINFO", "DATALISTNAME"),
              TrimZenSpace(FixLeftStr(sourceName + "～コピー", 40)));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM SERVERDATALIST WHERE PASNAME='" + (root / "sv0002").string() +
                                            "' AND ENTTEXT<>'空き領域'"),
              "1");

    // A copy whose source cannot be read whole: the target keeps its files and is free again.
    const std::string before = platform::IniFile(root / "sv0002" / "vqacc.ini").readString("DATAINFO", "DATALISTNAME");
    ASSERT_EQ(::mkfifo((root / "sv0001" / "unreadable.fifo").c_str(), 0600), 0);
    areas.Load(0, false, 5);
    ASSERT_EQ(areas.TakeCopySource(0), 1);
    ui.seen.clear();
    EXPECT_FALSE(areas.Paste(1));
    EXPECT_TRUE(fs::exists(root / "sv0002" / "vqacc.fdb"));
    EXPECT_EQ(platform::IniFile(root / "sv0002" / "vqacc.ini").readString("DATAINFO", "DATALISTNAME"), before);
    EXPECT_EQ(platform::IniFile(root / "sv0002" / "vqacc.ini").readString("DATASTS", "STATUS"), "1");
    EXPECT_EQ(platform::IniFile(root / "sv0001" / "vqacc.ini").readString("DATASTS", "STATUS"), "1");
    for (const auto& e : fs::directory_iterator(root)) EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << e.path();
    fs::remove(root / "sv0001" / "unreadable.fifo");

    // Onto itself: only the source's status goes back.
    ASSERT_EQ(areas.TakeCopySource(0), 1);
    EXPECT_FALSE(areas.Paste(0));
    EXPECT_EQ(platform::IniFile(root / "sv0001" / "vqacc.ini").readString("DATASTS", "STATUS"), "1");
}

// An area paste killed between its two renames: the target area comes back when the areas are
// listed again, and the source area left "コピー中" is offered its recovery in the details.
TEST_F(Shared, AnAreaPasteCutShortIsPutBackWhenTheAreasAreListed) {
    const fs::path source = areaWithData("sv0001"), target = areaWithData("sv0002");
    std::ofstream(target / "mine.txt") << "the target's own";
    TServerAreaList areas;
    areas.SetDrive("Z");
    areas.Load(1, false, 5);
    ASSERT_EQ(areas.Rows.size(), 2u);
    ASSERT_EQ(areas.TakeCopySource(0), 1);
    dataselect::SetCutHandler([](const char* point) {
        if (std::string(point) == "area.aside") throw Cut{};
    });
    EXPECT_THROW(areas.Paste(1), Cut);
    dataselect::SetCutHandler({});
    ASSERT_FALSE(fs::exists(target)) << "the state of the kill";

    TServerAreaList again;
    again.SetDrive("Z");
    ui.seen.clear();
    again.Load(1, false, 5);
    EXPECT_EQ(again.Rows.size(), 2u) << ui.texts();
    EXPECT_TRUE(fs::exists(target / "mine.txt")) << "the target's data came back";
    EXPECT_FALSE(fs::exists(root / ".old-sv0002"));
    EXPECT_FALSE(fs::exists(root / ".paste-sv0002"));
    EXPECT_EQ(platform::IniFile(target / "vqacc.ini").readInteger("DATASTS", "STATUS", 0), 1);

    EXPECT_EQ(platform::IniFile(source / "vqacc.ini").readInteger("DATASTS", "STATUS", 0), 6);
    TDataSyosaiInfoBox details;
    details.SharedListMode = 1;
    details.DataFolder = QString::fromStdString(source.string());
    details.Prepare(1);
    EXPECT_TRUE(details.RecoveryOffered) << "the source area's mark has its recovery";
}

TEST_F(Shared, DeletingAnAreaRemovesItsFolderAndTheRebuiltListLacksIt) {
    areaWithData("sv0001");
    fs::create_directories(root / "sv0002");
    TServerAreaList areas;
    areas.SetDrive("Z");
    areas.Load(1, false, 5);
    ASSERT_EQ(areas.Rows.size(), 2u);
    ui.answer = [](const ui::MessageRequest&) { return ui::mrOk; };
    EXPECT_TRUE(areas.DeleteArea(0)) << ui.texts();
    EXPECT_FALSE(fs::exists(root / "sv0001"));
    areas.Load(1, false, 5);
    EXPECT_EQ(areas.Rows.size(), 1u);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER='Z'"), "1");
    // Cancelled: nothing goes.
    ui.answer = [](const ui::MessageRequest&) { return ui::mrCancel; };
    EXPECT_FALSE(areas.DeleteArea(0));
    EXPECT_TRUE(fs::exists(root / "sv0002"));
}

// The mirror of the share follows every write of a shared row: the take-out with its children,
// a new split child and the release.
TEST_F(Shared, EveryWriteOfASharedRowReachesTheSharedList) {
    const fs::path area = areaWithData("sv0001");
    dataselect::TDataInfomation info;
    info.WriteIniValue(area.string(), "DATAINFO", false, "1", "GASSANKBN");
    fs::create_directories(area / "01");
    for (const char* f : {"vqacc.fdb", "vqacc.ini"}) fs::copy_file(area / f, area / "01" / f);
    info.WriteIniValue((area / "01").string(), "DATAINFO", false, "10", "GASSANKBN");
    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    const std::string a = area.string();
    const std::string mirrorRec =
        scalar(DM->IBDatabaseDEF, "SELECT REC FROM SERVERDATALIST WHERE DRIVELETTER='Z' AND PASNAME='" + a + "'");
    ASSERT_NE(mirrorRec, "<none>") << "the take-out writes the shared row";
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM SERVERDATALIST WHERE REC=" + mirrorRec),
              scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=5"));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT REC || '/' || ROWNO FROM CHILD_SERVERDATALIST WHERE DRIVELETTER='Z' AND PASNAME='" +
                                            (area / "01").string() + "'"),
              mirrorRec + "/1")
        << "and its child";

    // A new split child of the shared parent.
    fs::create_directories(area / "02");
    TDataListRec child = row.CHILDLIST.at(0);
    child.ROWNO = 2;
    child.PASNAME = (area / "02").string();
    child.ENTTEXT = "支店";
    ASSERT_TRUE(ctl.UpdateDataListChildRecord(child, 0, true));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT REC || '/' || ENTTEXT FROM CHILD_SERVERDATALIST WHERE PASNAME='" +
                                            (area / "02").string() + "'"),
              mirrorRec + "/支店");

    // The release (here: a lock written with the row).
    row.DATALOCK = 10;
    ASSERT_TRUE(ctl.UpdateDataListRecord(row, 0, true));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT DATALOCK FROM SERVERDATALIST WHERE REC=" + mirrorRec), "10");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT REC FROM DATALIST WHERE REC=5"), "5") << "the local row keeps its number";
}

// The shared children are keyed by the drive map's letter, not by the first character of a
// Linux path ("/").
TEST_F(Shared, DeletingTheChildrenOfASharedRowRemovesTheirMirrorRows) {
    const std::string p1 = (root / "sv0001").string(), p2 = (root / "sv0002").string();
    for (const std::string& p : {p1, p2})
        exec(DM->IBDatabaseDEF, "INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, 'Z', " +
                                    std::string(p == p1 ? "1" : "2") + ", '" + p + "')");
    int n = 0;
    for (const std::string& p : {p1 + "/01", p1 + "/02", p2 + "/01"}) {
        const int rec = n < 2 ? 1 : 2;
        exec(DM->IBDatabaseDEF, "INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) VALUES (10000, 'Z', " +
                                    std::to_string(rec) + ", " + std::to_string(++n) + ", '" + p + "')");
    }
    TDataSentakuListCtl ctl;
    TDataListRec parent;
    ctl.InitDataListRecord(parent, p1);
    parent.REC = 5;
    parent.NETDRIVE = 1;
    parent.GASSAN = GassanMerged;
    ASSERT_TRUE(ctl.DeleteDataListChildRecord(parent, true));
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT PASNAME FROM CHILD_SERVERDATALIST"), ::testing::ElementsAre(::testing::ElementsAre(p2 + "/01")));
    TDataListRec child;
    ctl.InitDataListRecord(child, p2 + "/01");
    child.REC = 6;
    child.ROWNO = 1;
    child.NETDRIVE = 1;
    child.GASSAN = GassanChild;
    ASSERT_TRUE(ctl.DeleteDataListChildRecord(child, true));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_SERVERDATALIST"), "0");
}

// Staging folders a crash left behind (a put-back's ".put-"/".old-" in a shared parent, a
// paste's ".paste-" in the share root) are never children or areas; the next put-back clears
// its own and puts a child moved aside whose place is empty back.
TEST_F(Shared, StagingFoldersLeftByACrashAreNeitherDataSetsNorAreas) {
    const fs::path area = areaWithData("sv0001");
    dataselect::TDataInfomation info;
    info.WriteIniValue(area.string(), "DATAINFO", false, "1", "GASSANKBN");
    for (const char* sub : {"01", ".put-01", ".put-07", ".old-01", ".old-09"}) {
        fs::create_directories(area / sub);
        for (const char* f : {"vqacc.fdb", "vqacc.ini"}) fs::copy_file(area / f, area / sub / f);
        info.WriteIniValue((area / sub).string(), "DATAINFO", false, "10", "GASSANKBN");
    }
    fs::create_directories(root / ".paste-sv0002");
    fs::copy_file(area / "vqacc.fdb", root / ".paste-sv0002" / "vqacc.fdb");

    TServerAreaList areas;
    areas.SetDrive("Z");
    areas.Load(1, false, 5);
    ASSERT_EQ(areas.Rows.size(), 1u) << "the paste's staging folder is no area";
    EXPECT_EQ(areas.Rows[0].CHILDCNT, 1);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM SERVERDATALIST"), "1");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_SERVERDATALIST"), "1");

    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    // The child moved aside whose place is empty (".old-09") came back before the children were
    // counted.
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT ROWNO, PASNAME FROM CHILD_DATALIST WHERE REC=5 ORDER BY ROWNO"),
                ::testing::ElementsAre(::testing::ElementsAre("1", (area / "01").string()),
                                       ::testing::ElementsAre("2", (area / "09").string())));
    for (const auto& e : fs::directory_iterator(row.LOCALPATH))
        EXPECT_NE(e.path().filename().string().front(), '.') << "taken out: " << e.path();

    row = rowOf(5);
    ui.seen.clear();
    ASSERT_EQ(ctl.PutKyoyuData(row, 0), 1) << ui.texts();
    for (const char* gone : {".put-01", ".put-07", ".old-01", ".old-09"}) EXPECT_FALSE(fs::exists(area / gone)) << gone;
    EXPECT_TRUE(fs::exists(area / "09" / "vqacc.fdb")) << "the share's only copy of a child is in its place again";
    EXPECT_TRUE(fs::exists(area / "01" / "vqacc.fdb"));
}

// Two installations (each its own data root and list) against one share. While the one holds
// a merged data set, and while its put-back is on its way (between its parent and its children),
// the other's take-out is refused as in use and leaves its copy and its list as they were; once
// the put-back has landed whole, the other takes out the new parent with the new children.
TEST_F(Shared, ASecondInstallationGetsTheShareOnlyOnceThePutBackHasLandedWhole) {
    struct Case {
        const char* what;
        const char* during;  // the cut point of the put-back at which the other tries; none: before it
    };
    const Case cases[] = {{"while it is held", nullptr}, {"while the put-back is on its way", "put.aside"}};
    const Installation a = here();
    const Installation b = secondInstallation(100000011, "担当者");
    int rec = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path area = mergedArea("sv000" + std::to_string(rec));
        registerShared(rec, area);
        become(b);
        registerShared(rec, area);
        become(a);
        TDataSentakuListCtl ctl;
        TDataSentakuRec row = rowOf(rec);
        ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
        // A's work: the parent's and a child's figures change.
        const fs::path mine = row.LOCALPATH;
        platform::IniFile(mine / "vqacc.ini").writeString("DATAINFO", "SIWAKE", "88");
        platform::IniFile(mine / "01" / "vqacc.ini").writeString("DATAINFO", "SIWAKE", "77");

        // The other installation's try: refused, and nothing of it changed on its side.
        int tried = 0;
        auto otherTries = [&] {
            become(b);
            ++tried;
            TDataSentakuListCtl other;
            TDataSentakuRec theirs = rowOf(rec);
            ui.seen.clear();
            EXPECT_EQ(other.GetKyoyuData(theirs, 0), -1) << ui.texts();
            EXPECT_TRUE(ui.saw(kyoyu::InUseText)) << ui.texts();
            EXPECT_TRUE(ui.saw("　10")) << "the holder's code: " << ui.texts();
            EXPECT_FALSE(fs::exists(theirs.LOCALPATH)) << "no copy was taken";
            EXPECT_EQ(childRows(rec), std::vector<std::string>{}) << "the list is as it was";
            EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=" + std::to_string(rec)), "");
            EXPECT_EQ(kyoyulock(rec), "0");
            become(a);
        };
        if (!c.during) otherTries();
        dataselect::SetCutHandler([&](const char* point) {
            if (c.during && std::string(point) == c.during && tried == 0) otherTries();
        });
        row = rowOf(rec);
        const int stored = ctl.PutKyoyuData(row, 1);
        dataselect::SetCutHandler({});
        ASSERT_EQ(stored, 1) << ui.texts();
        EXPECT_EQ(tried, 1);
        for (const fs::path& f : {area, area / "01", area / "03"}) EXPECT_EQ(shareStatus(f), 1) << f;

        // Now the other takes out A's work whole.
        become(b);
        {
            TDataSentakuListCtl other;
            TDataSentakuRec theirs = rowOf(rec);
            ui.seen.clear();
            EXPECT_EQ(other.GetKyoyuData(theirs, 0), 1) << ui.texts();
            const fs::path copy = theirs.LOCALPATH;
            EXPECT_EQ(platform::IniFile(copy / "vqacc.ini").readString("DATAINFO", "SIWAKE"), "88") << "the new parent";
            EXPECT_EQ(platform::IniFile(copy / "01" / "vqacc.ini").readString("DATAINFO", "SIWAKE"), "77") << "the new child";
            EXPECT_EQ(childrenIn(copy), (std::vector<std::string>{"01", "03"}));
            EXPECT_EQ(platform::IniFile(area / "vqacc.ini").readInteger("DATASTS", "SHARE_OPCODE", 0), 100000011);
            theirs = rowOf(rec);
            EXPECT_EQ(other.PutKyoyuData(theirs, 1), 1) << ui.texts();
        }
        become(a);
        ++rec;
    }
}

namespace {

// Another computer as a process of its own: the test binary again, running
// Shared.DISABLED_ATakeOutOfAnotherComputer with an installation and a runtime folder of its own
// against the share. It says "ready" on descriptor 3 once set up, takes the data set out when
// its standard input lets it go, and reports what it got.
class OtherComputer {
public:
    OtherComputer(const fs::path& drive, const fs::path& runtime, std::int32_t opKey, const std::string& opName)
        : m_output(runtime / "output.txt") {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        int go[2], report[2];
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("XDG_RUNTIME_DIR=", 0) != 0 && v.rfind("RENDO_TEST_", 0) != 0) env.push_back(v);
        }
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        env.push_back("RENDO_TEST_SHARE_DRIVE=" + drive.string());
        env.push_back("RENDO_TEST_OPERATOR=" + std::to_string(opKey) + "," + opName);
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string exe = fs::read_symlink("/proc/self/exe").string();
        std::string all = "--gtest_also_run_disabled_tests";
        std::string filter = "--gtest_filter=Shared.DISABLED_ATakeOutOfAnotherComputer";
        char* argv[] = {exe.data(), all.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, go[0], 0);
        posix_spawn_file_actions_adddup2(&fa, report[1], 3);
        posix_spawn_file_actions_addopen(&fa, 1, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&m_pid, exe.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(go[0]);
        ::close(report[1]);
        m_go = go[1];
        m_report = report[0];
        if (rc != 0) m_pid = -1;
    }
    ~OtherComputer() {
        if (m_go >= 0) ::close(m_go);
        if (m_report >= 0) ::close(m_report);
        if (m_pid > 0) {
            // Bounded: a child still running after the test's waits is ended.
            for (int i = 0; i < 600 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) {
                if (i == 599) ::kill(m_pid, SIGKILL);
                ::usleep(100000);
            }
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    OtherComputer(const OtherComputer&) = delete;
    OtherComputer& operator=(const OtherComputer&) = delete;

    // The next line it reports, waited for at most timeoutMs.
    std::string line(int timeoutMs) {
        std::string text;
        char c = 0;
        while (true) {
            pollfd p{m_report, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || ::read(m_report, &c, 1) != 1) return text + "<no answer>";
            if (c == '\n') return text;
            text += c;
        }
    }
    void go() {
        const char c = 'g';
        EXPECT_EQ(::write(m_go, &c, 1), 1);
    }
    std::string output() const {
        std::ifstream in(m_output);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path m_output;
    pid_t m_pid = -1;
    int m_go = -1, m_report = -1;
};

}  // namespace

// Two computers, each its own installation in a process of its own, take one merged data set out
// of the share at the same moment: one gets it whole, the other is refused as in use and takes
// nothing, whether they sign on as the same operator or as two.
TEST_F(Shared, TwoComputersTakingOutOneShareAtOnceGiveItToOne) {
    struct Case {
        const char* what;
        std::int32_t secondKey;
        const char* secondName;
    };
    const Case cases[] = {{"the same operator", 100000010, "管理者"}, {"two operators", 100000011, "担当者"}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "sv0001");
        const fs::path area = mergedArea("sv0001");
        ++round;
        std::vector<std::unique_ptr<OtherComputer>> computers;
        computers.push_back(std::make_unique<OtherComputer>(drive, tmp.path() / ("run-a" + std::to_string(round)), 100000010, "管理者"));
        computers.push_back(
            std::make_unique<OtherComputer>(drive, tmp.path() / ("run-b" + std::to_string(round)), c.secondKey, c.secondName));
        for (auto& computer : computers) ASSERT_EQ(computer->line(180000), "ready") << computer->output();
        for (auto& computer : computers) computer->go();
        std::vector<std::string> got;
        for (auto& computer : computers) got.push_back(computer->line(180000));
        std::sort(got.begin(), got.end());
        EXPECT_THAT(got, ::testing::ElementsAre("got=-1 copy=0 rows=0", "got=1 copy=1 rows=2"))
            << computers[0]->output() << computers[1]->output();
        EXPECT_EQ(shareStatus(area), 2);
        for (const char* sub : {"01", "03"}) EXPECT_EQ(shareStatus(area / sub), 2) << sub;
    }
}

// One computer of the test above (run only by it).
TEST_F(Shared, DISABLED_ATakeOutOfAnotherComputer) {
    const char* share = std::getenv("RENDO_TEST_SHARE_DRIVE");
    const char* op = std::getenv("RENDO_TEST_OPERATOR");
    ASSERT_TRUE(share && op) << "a process of TwoComputersTakingOutOneShareAtOnceGiveItToOne";
    platform::mapDrive('z', share);
    const std::string who = op;
    SystemDef.OpKey = std::stoi(who.substr(0, who.find(',')));
    SystemDef.OpCode = SystemDef.OpKey % 10000;
    SystemDef.OpName = who.substr(who.find(',') + 1);
    registerShared(5, fs::path(share) / ShareDir / "sv0001");
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    auto say = [](const std::string& text) { ASSERT_EQ(::write(3, text.data(), text.size()), static_cast<ssize_t>(text.size())); };
    say("ready\n");
    char c = 0;
    ASSERT_EQ(::read(0, &c, 1), 1);
    const int got = ctl.GetKyoyuData(row, 1);
    say("got=" + std::to_string(got) + " copy=" + (fs::exists(fs::path(row.LOCALPATH) / "vqacc.fdb") ? "1" : "0") +
        " rows=" + std::to_string(childRows(5).size()) + "\n");
}

// The put-back never takes from the share a split data set that the copy still holds in a
// folder: a folder its list does not name stops it, named, and the share keeps every child.
TEST_F(Shared, APutBackStopsAtASplitDataSetItsListDoesNotName) {
    const fs::path area = mergedArea("sv0001");
    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
    const fs::path local = row.LOCALPATH;
    exec(DM->IBDatabaseDEF, "DELETE FROM CHILD_DATALIST WHERE REC=5 AND ROWNO=3");
    row = rowOf(5);
    ui.seen.clear();
    EXPECT_EQ(ctl.PutKyoyuData(row, 1), 0);
    EXPECT_TRUE(ui.saw("分散データとして登録されていないフォルダがあるため、共有データの保管を中止します。")) << ui.texts();
    EXPECT_TRUE(ui.saw((local / "03").string())) << ui.texts();
    EXPECT_EQ(childrenIn(area), (std::vector<std::string>{"01", "03"}));
    EXPECT_EQ(shareStatus(area), 2) << "still this copy's";
    EXPECT_EQ(kyoyulock(5), "1");
}

// A merged data set taken out of the share: the refresh, the split-data add and the split-data
// delete write its child rows again. One killed while it does leaves the rows it had (never a
// child without its row): the next refresh lists every split data set, and the put-back stores
// them and takes none of the share's away.
TEST_F(SharedScreen, AChildListCutShortLosesNoSplitDataSetOfATakenOutShare) {
    struct Case {
        const char* what;
        std::function<void(TDataSentakuBox&)> run;  // on the focused parent row
        std::vector<std::string> children;            // the split data sets afterwards, on both sides
    };
    auto parentOf = [](TDataSentakuBox& box, int rec) {
        for (int r = 0; r < box.PerfectGrid1->Rows(); ++r)
            if (box.GetRowRecord(r) && box.GetRowRecord(r)->REC == rec && box.GetRowRecord(r)->GASSAN != GassanChild) return r;
        return -1;
    };
    const Case cases[] = {
        {"the refresh", [](TDataSentakuBox& box) { box.DataListRefresh(box.PerfectGrid1->FocusRow()); }, {"01", "02"}},
        {"the split-data add", [](TDataSentakuBox& box) { box.BunsanDataAdd(); }, {"003", "01", "02"}},
        {"the split-data delete",
         [](TDataSentakuBox& box) {
             const int parent = box.PerfectGrid1->FocusRow();
             for (int r = parent + 1; r < box.PerfectGrid1->Rows(); ++r)
                 if (box.GetRowRecord(r) && fs::path(box.GetRowRecord(r)->PASNAME).filename() == "02") box.PerfectGrid1->SetFocusCell(r, 3);
             ASSERT_NE(box.PerfectGrid1->FocusRow(), parent);
             box.DataDelete(true);
         },
         {"01"}},
    };
    int rec = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path area = mergedDatabases("sv000" + std::to_string(rec));
        registerShared(rec, area);
        {
            TDataSentakuListCtl ctl;
            TDataSentakuRec row = rowOf(rec);
            ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
        }
        // Every question agreed to; the operator may use every facility.
        SystemDef.JobLevel = 9;
        ui.answer = [](const ui::MessageRequest& r) {
            return r.text.find("よろしいですか") != std::string::npos ? ui::mrYes : ui::mrOk;
        };
        {
            TDataSentakuBox box;
            box.KeepOnClose = true;
            box.SetParams({"SyoriType=0"});
            box.PrepareSyori();
            const int parent = parentOf(box, rec);
            ASSERT_GE(parent, 0);
            box.PerfectGrid1->SetFocusCell(parent, 3);
            bool killed = false;
            dataselect::SetCutHandler([&](const char* point) {
                if (std::string(point) == "child.row" && !killed) {
                    killed = true;
                    throw Cut{};
                }
            });
            EXPECT_THROW(c.run(box), Cut) << ui.texts();
            dataselect::SetCutHandler({});
        }
        ui.answer = nullptr;

        // The next run.
        ui.seen.clear();
        {
            TDataSentakuBox box;
            box.KeepOnClose = true;
            box.SetParams({"SyoriType=0"});
            box.PrepareSyori();
            const int parent = parentOf(box, rec);
            ASSERT_GE(parent, 0);
            box.DataListRefresh(parent);
        }
        EXPECT_FALSE(ui.saw("分散データとして登録されていないフォルダがあります")) << ui.texts();
        EXPECT_EQ(childRows(rec), c.children);
        TDataSentakuListCtl ctl;
        TDataSentakuRec row = rowOf(rec);
        EXPECT_EQ(ctl.PutKyoyuData(row, 1), 1) << ui.texts();
        EXPECT_EQ(childrenIn(area), c.children) << "the share's split data sets";
        ++rec;
    }
}

// A take-out killed after its claim and before its first copy: the row still names the share's
// data set (no free area held here), the share keeps its children, and the next take-out offers
// to complete the one cut short.
TEST_F(SharedScreen, ATakeOutKilledBeforeItsFirstCopyStillNamesTheSharesDataSet) {
    const fs::path area = mergedDatabases("sv0001");
    registerShared(5, area);
    auto open = [](TDataSentakuBox& box) {
        box.KeepOnClose = true;
        box.SetParams({"SyoriType=0"});
        box.PrepareSyori();
        for (int r = 0; r < box.PerfectGrid1->Rows(); ++r)
            if (box.GetRowRecord(r) && box.GetRowRecord(r)->REC == 5 && box.GetRowRecord(r)->GASSAN != GassanChild) {
                box.PerfectGrid1->SetFocusCell(r, 3);
                return r;
            }
        return -1;
    };
    ui.answer = [](const ui::MessageRequest& r) { return r.buttons == ui::MsgButtons::YesNo ? ui::mrYes : ui::mrOk; };
    {
        TDataSentakuBox box;
        ASSERT_GE(open(box), 0);
        dataselect::SetCutHandler([](const char* point) {
            if (std::string(point) == "kyoyu.claimed") throw Cut{};
        });
        EXPECT_THROW(box.KyoyuDataDown(false), Cut);
        dataselect::SetCutHandler({});
    }
    const std::string name = scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=5");
    ASSERT_NE(name, "");
    {
        // The next run refreshes the whole list.
        TDataSentakuBox box;
        ASSERT_GE(open(box), 0);
        box.DataListRefresh(-1);
    }
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC=5"), name) << "no 空き領域";
    EXPECT_EQ(kyoyulock(5), "0") << "not taken here";
    EXPECT_EQ(childRows(5), (std::vector<std::string>{"01", "02"}));
    EXPECT_EQ(childrenIn(area), (std::vector<std::string>{"01", "02"}));

    ui.seen.clear();
    TDataSentakuBox box;
    const int row = open(box);
    ASSERT_GE(row, 0);
    EXPECT_EQ(box.GetKyoyuKind(row), 1) << "offered as stored on the server";
    EXPECT_EQ(box.KyoyuDataDown(false), 1) << ui.texts();
    EXPECT_TRUE(ui.saw("前回の共有データの取得が完了していません。")) << ui.texts();
    EXPECT_EQ(kyoyulock(5), "1");
    EXPECT_EQ(childrenIn(fs::path(SystemDef.SysDir) / "0005"), (std::vector<std::string>{"01", "02"}));
    box.PerfectGrid1->SetFocusCell(row, 3);
    EXPECT_EQ(box.KyoyuDataUp(false), 1) << ui.texts();
    EXPECT_EQ(shareStatus(area), 1);
    ui.answer = nullptr;
}

TEST(FolderHistory, KeepsEightMostRecentFirstAndReadsAnyKeys) {
    testsupport::TempDir tmp{"rendo-history"};
    const std::string file = (tmp.path() / "history.ini").string();
    {
        std::ofstream out(file);
        out << "[DataBackFolder]\r\nA=/one\r\nHIST7=/two\r\n";
    }
    std::vector<std::string> h = folderhistory::Read(file, "DataBackFolder");
    EXPECT_THAT(h, ::testing::ElementsAre("/one", "/two"));
    for (int i = 3; i <= 9; ++i) folderhistory::MoveToHead(h, "/f" + std::to_string(i));
    folderhistory::MoveToHead(h, "/f5");
    if (h.size() > folderhistory::MaxEntries) h.resize(folderhistory::MaxEntries);
    folderhistory::Write(file, "DataBackFolder", h);
    EXPECT_THAT(folderhistory::Read(file, "DataBackFolder"),
                ::testing::ElementsAre("/f5", "/f9", "/f8", "/f7", "/f6", "/f4", "/f3", "/one"));
    EXPECT_EQ(platform::IniFile(file).readString("DataBackFolder", "HIST1"), "/f5");
    EXPECT_FALSE(platform::IniFile(file).valueExists("DataBackFolder", "A"));
}

// The selection screen's buttons on a stand-alone data list.
TEST_F(SharedScreen, TheScreenTakesAndStoresASharedRowAndRefusesAnOccupiedLocalRow) {
    const fs::path area = areaWithData("sv0001");
    registerShared(5, area);
    TDataSentakuBox box;
    box.KeepOnClose = true;
    box.SetParams({"SyoriType=0"});
    box.PrepareSyori();
    int shared = -1, local = -1;
    for (int r = 0; r < box.PerfectGrid1->Rows(); ++r) {
        if (box.PerfectGrid1->Cell(r, -1) == "5" || (box.GetRowRecord(r) && box.GetRowRecord(r)->REC == 5)) shared = r;
        if (box.GetRowRecord(r) && box.GetRowRecord(r)->REC == 1) local = r;
    }
    ASSERT_GE(shared, 0);
    ASSERT_GE(local, 0);
    box.PerfectGrid1->SetFocusCell(local, 3);
    ui.seen.clear();
    box.btnKyoyuDataDownClick();
    EXPECT_TRUE(ui.saw("選択したフォルダには既にデータが登録されています。")) << ui.texts();

    box.PerfectGrid1->SetFocusCell(shared, 3);
    ui.answer = [](const ui::MessageRequest&) { return ui::mrYes; };
    EXPECT_EQ(box.KyoyuDataDown(false), 1) << ui.texts();
    EXPECT_EQ(box.PerfectGrid1->Cell(shared, 11), "1");
    EXPECT_EQ(kyoyulock(5), "1");
    EXPECT_EQ(shareStatus(area), 2);
    // A refresh of the taken row keeps the shared list in step.
    box.DataListRefresh(shared);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM SERVERDATALIST WHERE PASNAME='" + area.string() + "'"), "1");
    box.PerfectGrid1->SetFocusCell(shared, 3);
    EXPECT_EQ(box.KyoyuDataUp(false), 1) << ui.texts();
    EXPECT_EQ(box.PerfectGrid1->Cell(shared, 11), "0");
    EXPECT_EQ(kyoyulock(5), "0");
    EXPECT_EQ(shareStatus(area), 1);

    // The automatic option is the operator's setting, stored with it.
    box.cboxKyoyuDataAuto->setChecked(true);
    box.cboxKyoyuDataAutoClick();
    EXPECT_EQ(SystemDef.Reserve4Bit1, 1);
}

TEST_F(SharedScreen, TheSharedDataScreenFollowsItsDriveAndRowState) {
    areaWithData("sv0001");
    fs::create_directories(root / "sv0002");
    {
        // No drive with the share folder: the combo says so and no area can be added.
        fs::path elsewhere = tmp.path() / "empty";
        fs::create_directories(elsewhere);
        platform::mapDrive('z', elsewhere);
        TServerSentakuBox box;
        box.Prepare(1);
        EXPECT_EQ(box.cmbDrive->currentText(), QString::fromStdString("[" + ShareDir + "]が見つかりません"));
        EXPECT_EQ(box.FKeyCaption[4], "F4:");
        EXPECT_EQ(box.PerfectGrid1->Rows(), 0);
        platform::mapDrive('z', drive);
    }
    TServerSentakuBox box;
    box.DriveLetter = "Z";
    box.Prepare(1);  // an empty stored list is rebuilt from the folders at once
    ASSERT_EQ(box.PerfectGrid1->Rows(), 2);
    EXPECT_EQ(box.PerfectGrid1->Header(6), "データフォルダ▲");
    box.PerfectGrid1->SetFocusCell(1, 3);
    box.SetFKeyCaptions();
    EXPECT_EQ(box.FKeyCaption[2], "F2:") << "a free area is not copied";
    EXPECT_EQ(box.FKeyCaption[4], "F4:領域追加");
    box.PerfectGrid1->SetFocusCell(0, 3);
    box.SetFKeyCaptions();
    box.F2Click();
    box.PerfectGrid1->SetFocusCell(1, 3);
    box.SetFKeyCaptions();
    EXPECT_EQ(box.FKeyCaption[2], "F2:貼り付け") << "a pending copy may go onto a free area";
    box.ESCClick();
    EXPECT_FALSE(box.Areas.CopyPending);
    box.PerfectGrid1->SetFocusCell(0, 3);
    box.SetFKeyCaptions();
    box.F12Click();
    EXPECT_EQ(box.ChosenFolder, (root / "sv0001").string());
}

// Search, sort, details, typing a code and printing on the shared-data screen.
TEST_F(SharedScreen, TheSharedDataScreenSearchesAndKeepsItsSortAndConditions) {
    areaWithData("sv0001");
    fs::create_directories(root / "sv0002");
    const fs::path other = areaWithData("sv0003");
    dataselect::TDataInfomation info;
    info.WriteIniValue(other.string(), "DATAINFO", false, "別会社", "DATALISTNAME");
    info.WriteIniValue(other.string(), "DATAINFO", false, "2001", "CODE");
    auto stored = [](const char* column) {
        return scalar(DM->IBDatabaseDEF, std::string("SELECT ") + column + " FROM KENSAKUJYOKEN WHERE OPCODE=100000010 AND LISTTYPE=1");
    };
    std::vector<std::string> descending;
    auto names = [](TServerSentakuBox& box) {
        std::vector<std::string> out;
        for (int r = 0; r < box.PerfectGrid1->Rows(); ++r) out.push_back(box.PerfectGrid1->Cell(r, 3).toStdString());
        return out;
    };
    {
        TServerSentakuBox box;
        box.DriveLetter = "Z";
        box.Prepare(1);
        ASSERT_EQ(box.PerfectGrid1->Rows(), 3);
        EXPECT_FALSE(box.btnSearchCancel->isEnabled());

        // A search by name narrows the list and is kept for the shared list (list type 1).
        controls_test::whenModal([](QDialog* d) {
            auto* k = qobject_cast<TDataListKensakuBox*>(d);
            ASSERT_NE(k, nullptr);
            k->txtListName->setText(QStringLiteral("別会社"));
            k->btnOK->Click();
        });
        box.btnSearchClick(false);
        EXPECT_THAT(names(box), ::testing::ElementsAre("別会社"));
        EXPECT_TRUE(box.btnSearchCancel->isEnabled());
        EXPECT_EQ(stored("DATANAME"), "別会社");
        box.btnSearchClick(true);
        EXPECT_EQ(box.PerfectGrid1->Rows(), 3);
        EXPECT_FALSE(box.btnSearchCancel->isEnabled());

        // Sorting by name twice turns the order round; closing stores it.
        box.HeaderClick(3);
        EXPECT_EQ(box.PerfectGrid1->Header(3), "データ名▲");
        const std::vector<std::string> ascending = names(box);
        box.HeaderClick(3);
        EXPECT_EQ(box.PerfectGrid1->Header(3), "データ名▼");
        EXPECT_EQ(box.PerfectGrid1->Header(6), "データフォルダ");
        descending = names(box);
        // The data sets turn round; free areas follow them either way.
        EXPECT_THAT(descending, ::testing::ElementsAre(ascending[1], ascending[0], "空き領域"));

        // A typed code selects the next row whose code begins with it, from the top again after the last.
        box.show();
        box.activateWindow();
        // A clerk types into the active window; under a window manager activation comes later.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        box.PerfectGrid1->setFocus();
        QApplication::processEvents();
        box.PerfectGrid1->SetFocusCell(box.PerfectGrid1->Rows() - 1, 3);
        EXPECT_TRUE(box.IncSearchKey('2', Qt::NoModifier));
        EXPECT_TRUE(box.txtIncSerch->isVisibleTo(&box));
        box.IncSerchTimerTimer();
        EXPECT_EQ(box.PerfectGrid1->Cell(box.PerfectGrid1->FocusRow(), 1), "2001");
        EXPECT_FALSE(box.txtIncSerch->isVisibleTo(&box));
        EXPECT_TRUE(box.IncSearchText.isEmpty());

        // The details of an area left "in use": recovering frees it, and what was ticked with it goes
        // into the list and the settings file.
        for (int r = 0; r < box.PerfectGrid1->Rows(); ++r)
            if (box.PerfectGrid1->Cell(r, 6).toStdString() == other.string()) box.PerfectGrid1->SetFocusCell(r, 3);
        info.SetDataStatus(other.string(), 2);
        bool nameLocked = false, recoveryOffered = false;
        controls_test::whenModal([&](QDialog* d) {
            auto* i = qobject_cast<TDataSyosaiInfoBox*>(d);
            ASSERT_NE(i, nullptr);
            nameLocked = !i->txtListName->isEnabled();
            recoveryOffered = i->RecoveryOffered;
            i->cboxStatusClear->setChecked(true);
            i->cboxDataUpdateLock->setChecked(true);
            i->btnOK->Click();
        });
        box.btnDataInfoClick();
        EXPECT_TRUE(nameLocked) << "a shared row's name is not edited here";
        EXPECT_TRUE(recoveryOffered);
        EXPECT_EQ(platform::IniFile(other / "vqacc.ini").readInteger("DATASTS", "STATUS", 0), 1);
        EXPECT_EQ(platform::IniFile(other / "vqacc.ini").readInteger("DATASTS", "UPDATE_LOCK", 0), 1);
        EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT UPDATE_LOCK FROM SERVERDATALIST WHERE PASNAME='" + other.string() + "'"), "1");

        box.ESCClick();
        EXPECT_EQ(stored("SORTCOL"), std::to_string(StoredSortOfGridColumn(3)));
        EXPECT_EQ(stored("SORTTYPE"), "1");
    }
    {
        // A screen of a later start reads the stored sort.
        TServerSentakuBox box;
        box.DriveLetter = "Z";
        box.Prepare(1);
        EXPECT_EQ(box.PerfectGrid1->Header(3), "データ名▼");
        EXPECT_EQ(names(box), descending);
    }
    {
        // Nothing to print without a drive.
        platform::mapDrive('z', tmp.path() / "nowhere");
        TServerSentakuBox box;
        box.Prepare(1);
        box.F8Click();
        EXPECT_TRUE(ui.saw("共有データリストが表示されていません。"));
    }
}

// Choosing a share from a free row while the selection screen runs modally: the screen stays up
// (and modal) behind the shared-data screen and after it.
TEST_F(SharedScreen, TheSelectionScreenStaysOpenAroundTheSharedDataScreen) {
    areaWithData("sv0001");
    exec(DM->IBDatabaseDEF, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME, NETDRIVE, KYOYULOCK) VALUES (6, 10000, '', '', 0, 0)");
    TDataSentakuBox box;
    box.KeepOnClose = true;
    box.SetParams({"SyoriType=0"});
    box.PrepareSyori();
    int free = -1;
    for (int r = 0; r < box.PerfectGrid1->Rows(); ++r)
        if (box.GetRowRecord(r) && box.GetRowRecord(r)->REC == 6) free = r;
    ASSERT_GE(free, 0);
    bool sharedShown = false, closedByUs = false, visibleAfter = false;
    controls_test::whenModal([&](QDialog* d) {
        ASSERT_EQ(d, &box);
        box.PerfectGrid1->SetFocusCell(free, 3);
        controls_test::whenModal(
            [&](QDialog* shared) {
                sharedShown = qobject_cast<TServerSentakuBox*>(shared) != nullptr;
                shared->reject();
            },
            &box);
        box.btnKyoyuDataDownClick();
        visibleAfter = box.isVisible();
        QTimer::singleShot(100, &box, [&] {
            closedByUs = true;
            box.done(2);
        });
    });
    box.exec();
    EXPECT_TRUE(sharedShown);
    EXPECT_TRUE(visibleAfter);
    EXPECT_TRUE(closedByUs) << "hiding the screen for the shared-data screen ended its own modal run";
    QTest::qWait(200);
}

// One operator at two installations (B's data folder copied from A's, or B's own put-back cut
// after the share went free, before its copy did): the share's mark names the installation that
// took it out, so B is refused as in use whatever B's working copy says, asked nothing, and what
// the share keeps is A's work. A mark that names no installation (of an earlier version) is
// judged as before, by the working copy.
TEST_F(Shared, OneOperatorAtTwoInstallationsHoldsAShareOnlyOnce) {
    struct Case {
        const char* what;
        bool copiedFolder;  // B's data folder is a copy of A's, else B's put-back was cut short
    };
    const Case cases[] = {{"B's data folder copied from A's", true}, {"B's put-back cut after the share went free", false}};
    const Installation a = here();
    const Installation b = secondInstallation(100000010, "管理者");
    ASSERT_EQ(b.def.OpKey, a.def.OpKey);
    int rec = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path area = areaWithData("sv000" + std::to_string(rec));
        registerShared(rec, area);
        become(b);
        registerShared(rec, area);
        if (!c.copiedFolder) {
            TDataSentakuListCtl ctl;
            TDataSentakuRec row = rowOf(rec);
            ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
            row = rowOf(rec);
            ASSERT_EQ(ctl.PutKyoyuData(row, 1), 1) << ui.texts();
            // Cut inside its last release: the share free, B's copy still marked taken.
            dataselect::TDataInfomation marks;
            marks.SetShareStatus(row.LOCALPATH, 2);
        }
        become(a);
        TDataSentakuListCtl ctl;
        TDataSentakuRec row = rowOf(rec);
        ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
        platform::IniFile(fs::path(row.LOCALPATH) / "vqacc.ini").writeString("DATAINFO", "SIWAKE", "88");  // A's work
        if (c.copiedFolder) {
            become(b);
            const fs::path theirs = rowOf(rec).LOCALPATH;
            fs::remove_all(theirs);
            fs::copy(row.LOCALPATH, theirs, fs::copy_options::recursive);
            exec(DM->IBDatabaseDEF, "UPDATE DATALIST SET KYOYULOCK=1 WHERE REC=" + std::to_string(rec));
            become(a);
        }

        become(b);
        {
            TDataSentakuListCtl other;
            TDataSentakuRec theirs = rowOf(rec);
            ui.seen.clear();
            ui.answer = [](const ui::MessageRequest& r) { return r.buttons == ui::MsgButtons::YesNo ? ui::mrYes : ui::mrOk; };
            EXPECT_EQ(other.GetKyoyuData(theirs, 0), -1) << ui.texts();
            EXPECT_FALSE(ui.saw("取得をやり直しますか")) << ui.texts();
            EXPECT_TRUE(ui.saw(kyoyu::InUseText)) << ui.texts();
            EXPECT_TRUE(ui.saw("　10")) << ui.texts();
            theirs = rowOf(rec);
            ui.seen.clear();
            EXPECT_EQ(other.PutKyoyuData(theirs, 0), -1) << "B's copy must not overwrite the share: " << ui.texts();
            EXPECT_TRUE(ui.saw(kyoyu::InUseText)) << ui.texts();
            ui.answer = nullptr;
        }
        become(a);
        EXPECT_EQ(shareStatus(area), 2) << "A's claim stands";
        row = rowOf(rec);
        ASSERT_EQ(ctl.PutKyoyuData(row, 1), 1) << ui.texts();
        EXPECT_EQ(platform::IniFile(area / "vqacc.ini").readString("DATAINFO", "SIWAKE"), "88") << "A's work is the share's";
        EXPECT_EQ(shareStatus(area), 1);
        ++rec;
    }

    // A share taken out by an earlier version: its mark and its copy's name the operator only.
    const fs::path area = areaWithData("sv0009");
    registerShared(9, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(9);
    ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
    for (const fs::path& f : {area, fs::path(row.LOCALPATH)})
        dataselect::TDataInfomation().WriteIniValue(f.string(), "DATASTS", true, "", "SHARE_INSTALLATION");
    become(b);
    {
        registerShared(9, area);
        TDataSentakuListCtl other;
        TDataSentakuRec theirs = rowOf(9);
        EXPECT_EQ(other.PutKyoyuData(theirs, 1), -1) << "a copy that does not carry the mark is refused, as before";
    }
    become(a);
    row = rowOf(9);
    EXPECT_EQ(ctl.PutKyoyuData(row, 1), 1) << "the copy that carries the mark puts it back, as before: " << ui.texts();
    EXPECT_EQ(shareStatus(area), 1);
}

// A take-out killed between its two marks (the share's is written, the working copy's not): the
// share names this installation, so its next take-out recovers it and asks nothing, while the
// same operator at another installation is refused meanwhile.
TEST_F(Shared, ATakeOutKilledBetweenItsTwoMarksIsRecoveredByItsInstallation) {
    const fs::path area = areaWithData("sv0001");
    registerShared(5, area);
    const Installation a = here();
    const Installation b = secondInstallation(100000010, "管理者");
    become(b);
    registerShared(5, area);
    become(a);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    dataselect::SetCutHandler([](const char* point) {
        if (std::string(point) == "kyoyu.share-marked") throw Cut{};
    });
    EXPECT_THROW(ctl.GetKyoyuData(row, 0), Cut);
    dataselect::SetCutHandler({});
    ASSERT_EQ(shareStatus(area), 2) << "the state of the kill";
    ASSERT_EQ(shareStatus(rowOf(5).LOCALPATH), 1);

    become(b);
    {
        TDataSentakuListCtl other;
        TDataSentakuRec theirs = rowOf(5);
        ui.seen.clear();
        EXPECT_EQ(other.GetKyoyuData(theirs, 0), -1) << ui.texts();
        EXPECT_TRUE(ui.saw(kyoyu::InUseText)) << ui.texts();
    }
    become(a);
    row = rowOf(5);
    ui.seen.clear();
    ui.answer = [](const ui::MessageRequest& r) { return r.buttons == ui::MsgButtons::YesNo ? ui::mrYes : ui::mrOk; };
    EXPECT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    ui.answer = nullptr;
    EXPECT_FALSE(ui.saw(kyoyu::InUseText)) << ui.texts();
    EXPECT_FALSE(ui.saw("取得をやり直しますか")) << "nothing was copied, nothing to ask: " << ui.texts();
    EXPECT_EQ(kyoyulock(5), "1");
    EXPECT_TRUE(fs::exists(fs::path(row.LOCALPATH) / "vqacc.fdb"));
    row = rowOf(5);
    EXPECT_EQ(ctl.PutKyoyuData(row, 0), 1) << ui.texts();
    EXPECT_EQ(shareStatus(area), 1);
}

// A put-back killed at its very end (every copy landed and the row says stored, the share not
// free yet): the next refresh ends it, or the next take-out does without asking; the split data
// set the copy had given up leaves the share, and the other installation then gets the work. What
// a split add killed before its move left in the copy goes with the put-back.
TEST_F(SharedScreen, APutBackKilledAtItsVeryEndIsEndedByTheNextRefreshOrTakeOut) {
    struct Case {
        const char* what;
        bool refresh;  // ended by a refresh of the row, else by the next take-out
    };
    const Case cases[] = {{"the next refresh", true}, {"the next take-out", false}};
    const Installation a = here();
    const Installation b = secondInstallation(100000011, "担当者");
    int rec = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path area = mergedDatabases("sv000" + std::to_string(rec));
        registerShared(rec, area);
        become(b);
        registerShared(rec, area);
        become(a);
        TDataSentakuListCtl ctl;
        TDataSentakuRec row = rowOf(rec);
        ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
        const fs::path local = row.LOCALPATH;
        platform::IniFile(local / "vqacc.ini").writeString("DATAINFO", "SIWAKE", "88");
        fs::remove_all(local / "02");  // a split data set given up
        fs::create_directories(local / ".add-003");
        fs::copy_file(local / "vqacc.fdb", local / ".add-003" / "vqacc.fdb");
        row = rowOf(rec);
        dataselect::SetCutHandler([](const char* point) {
            if (std::string(point) == "put.landed") throw Cut{};
        });
        EXPECT_THROW(ctl.PutKyoyuData(row, 1), Cut);
        dataselect::SetCutHandler({});
        ASSERT_EQ(kyoyulock(rec), "0") << "the state of the kill: the row says stored";
        ASSERT_EQ(shareStatus(area), 2) << "and the share is not free yet";
        EXPECT_FALSE(fs::exists(local / ".add-003")) << "what a killed add left went with the put-back";

        ui.seen.clear();
        ui.answer = [](const ui::MessageRequest& r) { return r.buttons == ui::MsgButtons::YesNo ? ui::mrYes : ui::mrOk; };
        if (c.refresh) {
            TDataSentakuBox box;
            box.KeepOnClose = true;
            box.SetParams({"SyoriType=0"});
            box.PrepareSyori();
            int parent = -1;
            for (int r = 0; r < box.PerfectGrid1->Rows(); ++r)
                if (box.GetRowRecord(r) && box.GetRowRecord(r)->REC == rec && box.GetRowRecord(r)->GASSAN != GassanChild) parent = r;
            ASSERT_GE(parent, 0);
            box.DataListRefresh(parent);
            EXPECT_EQ(kyoyulock(rec), "0") << "still stored";
        } else {
            row = rowOf(rec);
            EXPECT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
            EXPECT_FALSE(ui.saw("取得をやり直しますか")) << "the work has landed, nothing to ask: " << ui.texts();
            EXPECT_EQ(childrenIn(local), std::vector<std::string>{"01"}) << "the split data set given up stays given up";
            row = rowOf(rec);
            ASSERT_EQ(ctl.PutKyoyuData(row, 1), 1) << ui.texts();
        }
        ui.answer = nullptr;
        EXPECT_FALSE(ui.saw(kyoyu::InUseText)) << ui.texts();
        EXPECT_EQ(shareStatus(area), 1) << "the release was ended";
        EXPECT_EQ(childrenIn(area), std::vector<std::string>{"01"}) << "the split data set given up left the share";

        become(b);
        {
            TDataSentakuListCtl other;
            TDataSentakuRec theirs = rowOf(rec);
            ui.seen.clear();
            EXPECT_EQ(other.GetKyoyuData(theirs, 1), 1) << ui.texts();
            EXPECT_EQ(platform::IniFile(fs::path(theirs.LOCALPATH) / "vqacc.ini").readString("DATAINFO", "SIWAKE"), "88");
            EXPECT_EQ(childrenIn(theirs.LOCALPATH), std::vector<std::string>{"01"});
            theirs = rowOf(rec);
            EXPECT_EQ(other.PutKyoyuData(theirs, 1), 1) << ui.texts();
        }
        become(a);
        ++rec;
    }
}

// The share's lock file is shared as the folder's data files are: in a share folder shared with
// the group, a second user of the group takes the share out after the first user's take-out made
// the lock file. A lock file that cannot be had (a folder or a link in its place) stops the
// take-out and the put-back with a refusal that names it and the system's reason.
TEST_F(Shared, TheShareLockIsSharedLikeItsFolderAndARefusalNamesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as a second user";
    const group* g = ::getgrnam(platform::DatabaseServerGroup);
    if (!g) GTEST_SKIP() << "no group " << platform::DatabaseServerGroup;
    const gid_t gid = g->gr_gid;
    const fs::path area = areaWithData("sv0001");
    ASSERT_TRUE(platform::shareWithDatabaseServer(drive, true));
    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
    row = rowOf(5);
    ASSERT_EQ(ctl.PutKyoyuData(row, 1), 1) << ui.texts();
    const fs::path lockFile = area / dataselect::TDataInfomation::ShareLockFile;
    struct stat st {};
    ASSERT_EQ(::stat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u) << std::oct << (st.st_mode & 07777);

    // The second user, a member of the group, with a working folder of her own.
    const fs::path hers = tmp.path() / "clerk";
    fs::create_directories(hers);
    testsupport::giveToOrdinaryUser(hers.string());
    dataselect::TDataInfomation clerks;
    const int claimed = testsupport::runAsClerk(
        [&] { return clerks.ClaimShare(area.string(), (hers / "0005").string(), true) + 10; }, gid);
    EXPECT_EQ(claimed, 11) << "10 + the claim's answer: 1 claimed, 0 refused";
    EXPECT_EQ(shareStatus(area), 2);
    dataselect::TDataInfomation().SetShareStatus(area.string(), 1);

    // Something else in the lock file's place.
    struct Spoiler {
        const char* what;
        std::function<void(const fs::path&)> plant;
        const char* reason;
    };
    const Spoiler spoilers[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, std::strerror(EISDIR)},
        {"a link", [&](const fs::path& p) { fs::create_symlink(tmp.path() / "elsewhere.lock", p); }, std::strerror(ELOOP)},
    };
    for (const Spoiler& sp : spoilers) {
        SCOPED_TRACE(sp.what);
        fs::remove_all(lockFile);
        sp.plant(lockFile);
        row = rowOf(5);
        ui.seen.clear();
        EXPECT_EQ(ctl.GetKyoyuData(row, 0), 0) << ui.texts();
        EXPECT_TRUE(ui.saw("共有サーバー上のデータの状態を書き込めないため")) << ui.texts();
        EXPECT_TRUE(ui.saw(lockFile.string())) << ui.texts();
        EXPECT_TRUE(ui.saw(sp.reason)) << ui.texts();
        EXPECT_EQ(kyoyulock(5), "0");
        EXPECT_EQ(shareStatus(area), 1);
        EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere.lock")) << "nothing is made where a link points";

        // Taken out with the lock in its place, then put back with it spoilt again.
        fs::remove_all(lockFile);
        row = rowOf(5);
        ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
        fs::remove_all(lockFile);
        sp.plant(lockFile);
        row = rowOf(5);
        ui.seen.clear();
        EXPECT_EQ(ctl.PutKyoyuData(row, 0), 0) << ui.texts();
        EXPECT_TRUE(ui.saw("共有データの状態を書き込めないため、共有データの保管を中止します。")) << ui.texts();
        EXPECT_TRUE(ui.saw(lockFile.string())) << ui.texts();
        EXPECT_TRUE(ui.saw(sp.reason)) << ui.texts();
        EXPECT_EQ(kyoyulock(5), "1") << "still taken out here";
        fs::remove_all(lockFile);
        row = rowOf(5);
        ASSERT_EQ(ctl.PutKyoyuData(row, 1), 1) << ui.texts();
    }
}

// A put-back cut at its very end, then the working copy lost (a data folder removed or replaced):
// ending the release frees the share but takes none of its split data sets away, since a copy
// that is gone has given nothing up; the next take-out gets them all.
TEST_F(Shared, EndingAReleaseWithoutItsWorkingCopyKeepsEverySplitDataSet) {
    const fs::path area = mergedDatabases("sv0005");
    registerShared(5, area);
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = rowOf(5);
    ASSERT_EQ(ctl.GetKyoyuData(row, 1), 1) << ui.texts();
    const fs::path local = row.LOCALPATH;
    fs::remove_all(local / "02");
    row = rowOf(5);
    dataselect::SetCutHandler([](const char* point) {
        if (std::string(point) == "put.landed") throw Cut{};
    });
    EXPECT_THROW(ctl.PutKyoyuData(row, 1), Cut);
    dataselect::SetCutHandler({});
    ASSERT_EQ(shareStatus(area), 2) << "the state of the kill";
    fs::remove_all(local);

    row = rowOf(5);
    ui.seen.clear();
    EXPECT_EQ(ctl.GetKyoyuData(row, 0), 1) << ui.texts();
    EXPECT_EQ(childrenIn(area), (std::vector<std::string>{"01", "02"})) << "the share lost a split data set";
    EXPECT_EQ(childrenIn(local), (std::vector<std::string>{"01", "02"})) << "and every one is taken out again";
    row = rowOf(5);
    EXPECT_EQ(ctl.PutKyoyuData(row, 1), 1) << ui.texts();
    EXPECT_EQ(shareStatus(area), 1);
}
