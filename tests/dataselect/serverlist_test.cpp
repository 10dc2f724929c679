// The data list of a database server, which every computer reads, with two clerks at two
// computers: a data lock whose copy died gives way at the next look at the row on any computer
// while a live one and one set to stay keep refusing; a split data set deleted through the server
// leaves no row and the merged database's count says what remains; a delete that could not delete
// says so.
#include "core/datalistaccess.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/cutpoint.h"
#include "dataselect/datacollation.h"
#include "dataselect/logon.h"
#include "platform/servershare.h"
#include "tests/core/dbholder.h"
#include "tests/dataselect/dstest.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::rows;
using dstest::scalar;

namespace {

const char* const kLockedText = "このデータはデータロック中のため処理が行えません。";

struct StopTheCopy {};  // thrown where a copy dies

// One clerk's copy of the program at a computer of its own: its data module, its signed-on
// state and its data-selection screen.
struct Clerk {
    const char* computer;
    const char* code;
    const char* password;
    TDM dm;
    TSystemDef def;
    std::unique_ptr<TDataSentakuBox> box;
};

class ServerList : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
        demoInstall({demo::corporationCompany(), demo::soleProprietorCompany()}, true);
        fs::create_directories(SystemDef.TempDir);
        SystemDef.DocumentsDir = (install->tmp.path() / "docs").string();
        ui.answer = [](const ui::MessageRequest&) { return ui::mrOk; };
    }
    void TearDown() override {
        dataselect::SetCutHandler({});
        for (Clerk* c : {&holder, &other}) {
            if (!c->box) continue;
            become(*c);
            c->box.reset();
            c->dm.IBDatabaseDEF.disconnect();
        }
        DM = dm.get();
        DataSelectTest::TearDown();
    }

    void become(Clerk& c) {
        DM = &c.dm;
        SystemDef = c.def;
    }
    // Signs the clerk on at its computer (again, after its copy died) and opens its screen once.
    void signOn(Clerk& c) {
        DM = &c.dm;
        SystemDef.PCName = c.computer;
        ASSERT_EQ(logon::NormalSignOn({1, "", c.code, c.password}), logon::Outcome::SignedOn) << ui.texts();
        c.def = SystemDef;
        if (c.box) return;
        c.box = std::make_unique<TDataSentakuBox>();
        c.box->KeepOnClose = true;
        c.box->SetParams({"SyoriType=0"});
        c.box->PrepareSyori();
    }
    int rowOf(Clerk& c, int rec, const std::string& path = {}) {
        for (int r = 0; r < c.box->PerfectGrid1->Rows(); ++r) {
            const TDataListRec* row = c.box->GetRowRecord(r);
            if (row && row->REC == rec && (path.empty() ? row->GASSAN != GassanChild : row->PASNAME == path)) return r;
        }
        return -1;
    }
    void focus(Clerk& c, int rec, const std::string& path = {}) {
        const int r = rowOf(c, rec, path);
        ASSERT_GE(r, 0) << rec << " " << path;
        c.box->PerfectGrid1->SetFocusCell(r, 3);
    }
    std::vector<std::string> listLock(int rec) {
        db::Attachment sys = attachDemoSystem(true);
        return rows(sys, "SELECT DATALOCK, YOBI1 FROM DATALIST WHERE REC=" + std::to_string(rec)).at(0);
    }
    void plantLock(int rec, int opCode, const std::string& holderText) {
        db::Attachment sys = attachDemoSystem(true);
        exec(sys, "UPDATE DATALIST SET DATALOCK=" + std::to_string(opCode) + ", YOBI1='" + holderText +
                      "' WHERE REC=" + std::to_string(rec));
    }
    std::string companyName(int rec) {
        db::Attachment a(testsupport::serverName(companyFolder(rec) / "vqacc.fdb"),
                         db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        return scalar(a, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");
    }
    std::string listName(int rec) {
        db::Attachment sys = attachDemoSystem(true);
        return scalar(sys, "SELECT ENTTEXT FROM DATALIST WHERE REC=" + std::to_string(rec));
    }
    static std::string connectionText(TDM& copy) {
        return "@" + scalar(copy.IBDatabaseDEF, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    }
    // The other clerk's look at the data set (the choice, a save or restore asks the same) is
    // refused by a data lock.
    bool refusedByLock(Clerk& c, int rec) {
        become(c);
        ui.seen.clear();
        const int s = c.box->CheckDataStatus(companyFolder(rec).string(), true, true);
        return s == 3 && ui.saw(kLockedText);
    }

    Clerk holder{"PC-A", "10", dstest::AdminPassword, {}, {}, {}};
    Clerk other{"PC-B", "11", dstest::UserPassword, {}, {}, {}};
};

// Each step that locks a row for the length of its work (a restore, a paste, a new data set)
// names its copy's connection: while the copy runs the other clerk is refused; killed (its
// connection ends, nothing of the step's ending runs) it leaves the lock, which the other clerk's
// next look takes away.
TEST_F(ServerList, ALockOfAStepWhoseCopyDiedGivesWayAndALiveOneRefuses) {
    signOn(holder);
    signOn(other);
    const fs::path saved = install->tmp.path() / "saved";
    become(holder);
    focus(holder, 1);
    ASSERT_EQ(holder.box->DataBackup(saved.string()), 1) << ui.texts();
    {
        db::Attachment sys = attachDemoSystem(true);
        exec(sys, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME) VALUES (5, 10000, '', '" +
                      (fs::path(SystemDef.SysDir) / "0005").string() + "')");
    }
    for (Clerk* c : {&holder, &other}) {
        become(*c);
        c->box->PrepareSyori();
    }

    struct Step {
        const char* name;
        int rec;                        // the row the step locks
        std::function<void()> run;      // the holder's step, which meets the moment below
    };
    const std::vector<Step> steps{
        {"restore", 1, [&] { holder.box->DataRestore(saved.string()); }},
        {"paste", 1,
         [&] {
             focus(holder, 2);
             holder.box->CopyPending = true;
             ASSERT_EQ(holder.box->DataCopy(1), 1) << ui.texts();
             holder.box->CopyPending = false;
             focus(holder, 1);
             holder.box->DataCopy(2);
         }},
        {"new data", 5, [&] { holder.box->DataNew(); }},
    };

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        int moments = 0;
        std::string died;
        // The moment the lock is held: the other clerk looks, then the copy dies.
        auto atTheMoment = [&] {
            ++moments;
            EXPECT_EQ(listLock(step.rec), (std::vector<std::string>{"10", connectionText(holder.dm)}));
            if (step.rec == 1) {
                EXPECT_TRUE(refusedByLock(other, step.rec)) << ui.texts();
            } else {
                // A row without its data set yet: the refresh of the list keeps a live lock.
                become(other);
                other.box->DataListRefresh(-1);
                EXPECT_EQ(listLock(step.rec).at(0), "10");
            }
            died = connectionText(holder.dm);
            holder.dm.IBDatabaseDEF.disconnect();
            become(holder);
            throw StopTheCopy{};
        };
        dataselect::SetCutHandler([&](const char* point) {
            const std::string p = point;
            if (p == "restore.locked" || p == "paste.locked" || p == "new.locked") atTheMoment();
        });
        become(holder);
        focus(holder, step.rec);
        ui.seen.clear();
        EXPECT_ANY_THROW(step.run());
        dataselect::SetCutHandler({});
        ASSERT_EQ(moments, 1) << ui.texts();
        EXPECT_EQ(listLock(step.rec), (std::vector<std::string>{"10", died})) << "the dead copy's lock stays behind";

        // The other clerk's next look: the choice of a data set, the refresh of a free row.
        if (step.rec == 1) {
            EXPECT_FALSE(refusedByLock(other, step.rec)) << ui.texts();
        } else {
            become(other);
            other.box->DataListRefresh(-1);
            EXPECT_EQ(other.box->PerfectGrid1->Cell(rowOf(other, step.rec), 10), QStringLiteral("0"));
        }
        EXPECT_EQ(listLock(step.rec), (std::vector<std::string>{"0", ""}));
        signOn(holder);
        become(holder);
        holder.box->PrepareSyori();
    }
    EXPECT_EQ(companyName(1), demo::corporationCompany().name) << "the data set itself is whole";
}

// Whoever looks next, on any computer, frees a dead copy's lock: the other clerk's choice, its
// refresh of the row or of the whole list, and the same operator signed on anew at the same
// computer. A live copy's lock, and a lock set to stay (a take-out's, whose operator has signed
// off since), keep refusing at every look.
TEST_F(ServerList, EveryLookFreesOnlyTheLockOfACopyThatDied) {
    signOn(holder);
    signOn(other);
    // Two more copies of the first operator at its computer: one that runs on, one that died.
    TDM running, gone;
    for (TDM* copy : {&running, &gone}) {
        DM = copy;
        SystemDef.PCName = holder.computer;
        ASSERT_EQ(logon::NormalSignOn({1, "", "10", dstest::AdminPassword}), logon::Outcome::SignedOn) << ui.texts();
    }
    const std::string live = connectionText(running);
    const std::string dead = connectionText(gone);
    gone.IBDatabaseDEF.disconnect();
    become(holder);

    struct Look {
        const char* name;
        std::function<bool()> refused;  // the look, and whether the lock refused it
    };
    auto refreshOf = [&](Clerk& c, int row) {
        return [&c, row, this] {
            become(c);
            c.box->PrepareSyori();
            c.box->DataListRefresh(row < 0 ? -1 : rowOf(c, 1));
            return refusedByLock(c, 1);
        };
    };
    const std::vector<Look> looks{
        {"the other clerk's choice", [&] { return refusedByLock(other, 1); }},
        {"the other clerk's refresh of the row", refreshOf(other, 0)},
        {"the other clerk's refresh of the list", refreshOf(other, -1)},
        {"the same operator signed on anew", [&] {
             holder.dm.IBDatabaseDEF.disconnect();
             signOn(holder);
             return refusedByLock(holder, 1);
         }},
    };
    struct Lock {
        const char* name;
        std::string holderText;
        bool gives;
    };
    for (const Lock& lock : {Lock{"a dead copy's", dead, true}, Lock{"a live copy's", live, false},
                             Lock{"a take-out's", "", false}}) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(lock.name) + " lock, " + look.name);
            plantLock(1, 10, lock.holderText);
            EXPECT_EQ(look.refused(), !lock.gives) << ui.texts();
            EXPECT_EQ(listLock(1), lock.gives ? (std::vector<std::string>{"0", ""}) : (std::vector<std::string>{"10", lock.holderText}));
        }
    }
    running.IBDatabaseDEF.disconnect();
    DM = &holder.dm;
}

// A split data set of a merged data set deleted through the server leaves no row in the list that
// both clerks' screens read, and the merged database's count is the number that remains; as in
// stand-alone mode, where the same holds.
TEST_F(ServerList, ADeletedSplitDataSetLeavesNoRowAndTheCountOfWhatRemains) {
    signOn(holder);
    signOn(other);
    become(holder);
    const fs::path parent = companyFolder(1);
    std::vector<fs::path> children;
    for (const char* name : {"001", "002", "003"}) {
        const fs::path child = parent / name;
        platform::makeDataFolder(child);
        fs::copy_file(parent / "vqacc.fdb", child / "vqacc.fdb");
        ASSERT_TRUE(platform::settleDataModes(child));
        ASSERT_TRUE(datacollation::WriteGassanKubunTo(SystemDef.HostName, child.string(), 10, 0)) << ui.texts();
        children.push_back(child);
    }
    ASSERT_TRUE(datacollation::WriteGassanKubunTo(SystemDef.HostName, parent.string(), 1, 3)) << ui.texts();
    {
        db::Attachment sys = attachDemoSystem(true);
        exec(sys, "UPDATE DATALIST SET GASSAN=1 WHERE REC=1");
        for (std::size_t i = 0; i < children.size(); ++i)
            exec(sys, "INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, GASSAN) "
                      "VALUES (1, " + std::to_string(i + 1) + ", 10000, '分散" + std::to_string(i + 1) + "', '分散', '" +
                          children[i].string() + "', 0, 10)");
    }
    auto childRows = [&](Clerk& c) {
        become(c);
        c.box->PrepareSyori();
        std::vector<std::string> paths;
        for (int r = 0; r < c.box->PerfectGrid1->Rows(); ++r)
            if (const TDataListRec* row = c.box->GetRowRecord(r); row && row->REC == 1 && row->GASSAN == GassanChild)
                paths.push_back(row->PASNAME);
        return paths;
    };
    ASSERT_EQ(childRows(holder).size(), 3u) << ui.texts();
    ASSERT_EQ(childRows(other).size(), 3u);

    become(holder);
    focus(holder, 1, children[1].string());
    EXPECT_EQ(holder.box->DataDelete(true), 1) << ui.texts();
    EXPECT_FALSE(fs::exists(children[1]));
    const std::vector<std::string> remaining{children[0].string(), children[2].string()};
    EXPECT_THAT(childRows(holder), ::testing::UnorderedElementsAreArray(remaining));
    EXPECT_THAT(childRows(other), ::testing::UnorderedElementsAreArray(remaining)) << "the other computer's screen";
    {
        db::Attachment sys = attachDemoSystem(true);
        EXPECT_THAT(rows(sys, "SELECT PASNAME FROM CHILD_DATALIST WHERE REC=1 ORDER BY ROWNO"),
                    ::testing::ElementsAre(::testing::ElementsAre(remaining[0]), ::testing::ElementsAre(remaining[1])));
    }
    db::Attachment merged(testsupport::serverName(parent / "vqacc.fdb"),
                          db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    EXPECT_EQ(scalar(merged, "SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ数'"), "2");
}

// Another computer opens the data set (an export starts) while the delete waits for the
// agreement, or in the instant before its database is dropped: the delete deletes nothing and
// answers so, never success; the data set, its folder and its row stay as they were.
TEST_F(ServerList, ADeleteThatCannotDeleteSaysSoAndTouchesNothing) {
    signOn(holder);
    become(holder);
    const std::string database = testsupport::serverName(companyFolder(1) / "vqacc.fdb");
    const std::string name = listName(1);
    for (const bool atTheDrop : {false, true}) {
        SCOPED_TRACE(atTheDrop ? "opened just before the drop" : "opened during the agreement");
        std::unique_ptr<dbholder::OtherProgram> exportElsewhere;
        ui.answer = [&](const ui::MessageRequest& r) {
            if (!atTheDrop && r.text.find("選択したデータを削除します。") != std::string::npos)
                exportElsewhere = std::make_unique<dbholder::OtherProgram>(database);
            return ui::mrOk;
        };
        dataselect::SetCutHandler([&](const char* point) {
            if (atTheDrop && std::string(point) == "delete.drop") exportElsewhere = std::make_unique<dbholder::OtherProgram>(database);
        });
        focus(holder, 1);
        ui.seen.clear();
        EXPECT_EQ(holder.box->DataDelete(true), 0) << ui.texts();
        dataselect::SetCutHandler({});
        ASSERT_TRUE(exportElsewhere) << "the other program came";
        exportElsewhere.reset();
        EXPECT_TRUE(ui.saw(atTheDrop ? "ユーザーデータベースの削除処理に失敗しました。"
                                     : "このデータは他のオペレータが使用中のため削除は行えません。"))
            << ui.texts();
        EXPECT_TRUE(fs::exists(companyFolder(1) / "vqacc.fdb"));
        EXPECT_EQ(companyName(1), demo::corporationCompany().name);
        EXPECT_EQ(listName(1), name) << "the row stays";
    }
}

// Who may tell that a lock's copy died: a connection that sees every other one in the monitoring
// tables (the database's owner here). An ordinary database user sees only the connections of its
// own user name, so to it the holder's absence proves nothing, and the lock stays.
class DataLockHolders : public dstest::DataSelectTest {};

TEST_F(DataLockHolders, OnlyAConnectionThatSeesEveryOtherFreesADeadCopysLock) {
    db::Attachment& sys = systemDb();
    const std::string folder = (fs::path(SystemDef.SysDir) / "data" / "0001").string();
    exec(sys, "GRANT ALL ON DATALIST TO PUBLIC");
    const std::string owner = SystemDef.DbUser;
    auto lookAs = [&](const std::string& user) {
        DM->IBDatabaseDEF.disconnect();
        SystemDef.DbUser = user;
        EXPECT_TRUE(DM->fnAccDefConnected("", true)) << ui.texts();
        return FreeAbandonedDataLocks(folder);
    };
    auto lockOf = [&] {
        db::Attachment a(DM->IBDatabaseDEF.databaseName(), db::AttachmentOptions().setUser(owner));
        return rows(a, "SELECT DATALOCK, YOBI1 FROM DATALIST WHERE REC=1").at(0);
    };
    // The holder: a copy of operator 10 at PC-A, its connection carrying its sign-on mark.
    auto holder = std::make_unique<db::Attachment>(DM->IBDatabaseDEF.databaseName(), db::AttachmentOptions().setUser("HOLDER"));
    scalar(*holder, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGONUSERLIST', '100000010:PC-A') FROM RDB$DATABASE");
    const std::string held = "@" + scalar(*holder, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    exec(sys, "INSERT INTO DATALIST (REC, GROUPID, PASNAME, DATALOCK, YOBI1) VALUES (1, 10000, '" + folder + "', 10, '" + held + "')");

    EXPECT_EQ(lookAs("CLERK"), 0u);
    EXPECT_EQ(lookAs(owner), 0u) << "the copy runs";
    // A connection that carries another operator's mark holds nothing of operator 10's.
    scalar(*holder, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGONUSERLIST', '100000011:PC-A') FROM RDB$DATABASE");
    EXPECT_EQ(lookAs("CLERK"), 0u);
    EXPECT_EQ(lookAs(owner), 1u);
    exec(sys, "UPDATE DATALIST SET DATALOCK=10, YOBI1='" + held + "' WHERE REC=1");
    holder.reset();  // the copy dies
    EXPECT_EQ(lookAs("CLERK"), 0u) << "its holder cannot be seen: the lock stays";
    EXPECT_EQ(lockOf(), (std::vector<std::string>{"10", held}));
    EXPECT_EQ(lookAs(owner), 1u);
    EXPECT_EQ(lockOf(), (std::vector<std::string>{"0", ""}));
    // A lock set to stay names no holder and never goes by itself.
    exec(sys, "UPDATE DATALIST SET DATALOCK=10, YOBI1='' WHERE REC=1");
    EXPECT_EQ(lookAs(owner), 0u);
    EXPECT_EQ(lockOf(), (std::vector<std::string>{"10", ""}));
}

}  // namespace
