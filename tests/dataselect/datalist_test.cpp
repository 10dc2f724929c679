// The data-list rows and their controller on a system database built from the installation
// script (embedded engine).
#include "dataselect/DataListAccess.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/datalistrec.h"
#include "platform/text.h"
#include "tests/dataselect/dstest.h"

#include <gmock/gmock.h>

using dstest::exec;
using dstest::rows;
using dstest::scalar;
using ::testing::ElementsAre;

namespace {

// Each test starts with SetUp, which prepares the system database, and then puts in its own rows
// through row() and child(). These write plain SQL, so what a controller reads never rests on its
// own write methods. The tests then run a TDataSentakuListCtl and check either its ParentRows()
// or, by SQL on DM->IBDatabaseDEF, what was really stored.
class DataList : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        systemDb();
    }
    // A row of DATALIST (group 10000 unless given).
    void row(int rec, const std::string& name, const std::string& path, int nendo = 1, const std::string& extra = "",
             const std::string& extraValues = "") {
        // The name fills both ENTTEXT and SHOUGOU, so an empty name gives a free row. extra and
        // extraValues start with a comma and must match in order: ", GASSAN" with ", 1" ends the
        // column list with GASSAN and the values with 1. Name and path go into the literals as
        // they are and must hold no single quote.
        exec(DM->IBDatabaseDEF, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NENDO, KISHU, KIMATU" + extra +
                                    ") VALUES (" + std::to_string(rec) + ", 10000, '" + name + "', '" + name + "', '" + path +
                                    "', " + std::to_string(nendo) + ", '2024-04-01', '2025-03-31'" + extraValues + ")");
    }
    void child(int rec, int rowNo, const std::string& path, int group = 10000) {
        exec(DM->IBDatabaseDEF, "INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, SHOUGOU, PASNAME, GASSAN) VALUES (" +
                                    std::to_string(rec) + ", " + std::to_string(rowNo) + ", " + std::to_string(group) +
                                    ", '子" + std::to_string(rowNo) + "', '', '" + path + "', 10)");
    }
    std::vector<int> recs(const TDataSentakuListCtl& ctl) {
        std::vector<int> r;
        // Keeps the controller's order, so one ElementsAre checks both which rows are listed and
        // how they are sorted.
        for (const auto& p : ctl.ParentRows()) r.push_back(p.REC);
        return r;
    }
    std::string sys() const { return SystemDef.SysDir; }
};

}  // namespace

TEST(DataListRecords, StatusNamesLocalFoldersTablesAndNameCuts) {
    EXPECT_EQ(GetDataStatusName(0), "－");
    EXPECT_EQ(GetDataStatusName(1), "－");
    EXPECT_EQ(GetDataStatusName(2), "使用中");
    EXPECT_EQ(GetDataStatusName(10), "破損");
    // 11 and -1 lie just outside the known codes on either side; both must give the name for an
    // unknown state.
    EXPECT_EQ(GetDataStatusName(11), "状態不明");
    EXPECT_EQ(GetDataStatusName(-1), "状態不明");

    TDataListRec r;
    r.REC = 12;
    r.PASNAME = "/srv/share/zaimu/0003/";
    EXPECT_EQ(LocalPathOf(r, "/var/lib/z/data"), "/srv/share/zaimu/0003") << "local: the path without its separator";
    // From here the same record is changed step by step, so NETDRIVE stays 1 for the two cases
    // that follow. REC 12 is padded to four digits, which gives the folder 0012.
    r.NETDRIVE = 1;
    EXPECT_EQ(LocalPathOf(r, "/var/lib/z/data"), "/var/lib/z/data/0012") << "shared parent: the slot of REC";
    r.GASSAN = GassanChild;
    // Only the last part of a child's path is used: part1 is put behind the slot 0012, and the
    // registered parent folder 0003 plays no role.
    r.PASNAME = "/srv/share/zaimu/0003/part1";
    EXPECT_EQ(LocalPathOf(r, "/var/lib/z/data"), "/var/lib/z/data/0012/part1") << "shared child";
    r.PASNAME.clear();
    EXPECT_EQ(LocalPathOf(r, "/var/lib/z/data"), "") << "no path, no shared folder";

    // The folder above the slot decides the table: Data belongs to the standard list, data01 to
    // the list of the added places.
    EXPECT_EQ(ListTableOfPath("/var/lib/z/Data/0001"), "DATALIST");
    EXPECT_EQ(ListTableOfPath("/var/lib/z/data01/0001"), "DATALIST_EX");

    // VARCHAR(20) CHARACTER SET SJIS_0208: 20 characters and 40 bytes, never half a character.
    EXPECT_EQ(CutToNameColumn(std::string(30, 'a')), std::string(20, 'a'));
    std::string kanji;
    // 25 kanji are 50 bytes in Shift_JIS. Cut to 20 they are 40 bytes, so this input reaches both
    // limits at once, while the 30 letters above reach only the character limit.
    for (int i = 0; i < 25; ++i) kanji += "漢";
    EXPECT_EQ(text::charLength(CutToNameColumn(kanji)), 20u);
    EXPECT_EQ(CutToNameColumn("ab漢字"), "ab漢字");
}

TEST_F(DataList, ExecuteSortsNamedRowsFirstAndAttachesChildren) {
    // Named rows 1, 3 and 7 have the years 3, 1 and 2, and the free rows 2 and 4 have 0, so that
    // sorting by number, by year and by name gives three different orders.
    row(1, "乙社", sys() + "/0001", 3);
    row(2, "", sys() + "/0002", 0);
    row(3, "甲社", sys() + "/0003", 1, ", GASSAN", ", 1");
    row(4, "", sys() + "/0004", 0, ", KYOYULOCK", ", 1");
    row(5, "他グループ", "/other/0005", 1);
    // row() always writes group 10000, so the group is changed afterwards. Row 5 must be missing
    // from every list below.
    exec(DM->IBDatabaseDEF, "UPDATE DATALIST SET GROUPID = 20000 WHERE REC = 5");
    // A shared row whose local folder is its own path is listed as local.
    row(7, "丙社", sys() + "/0007", 2, ", NETDRIVE", ", 1");
    // Inserted with row number 2 first, so that finding /a at CHILDLIST[0] shows the order does
    // not come from the order of insertion.
    child(3, 2, sys() + "/0003/b");
    child(3, 1, sys() + "/0003/a");
    // This child keeps group 10000 although its parent has moved to 20000. It is therefore read,
    // but finds no parent to be attached to.
    child(5, 1, "/other/0005/a");

    TDataSentakuListCtl ctl;
    // The second argument picks the sort key (1 number, 2 name, 3 fiscal year) and the last one
    // reverses it. The first is 0 for all rows and 1 to leave out taken ones.
    ctl.Execute(0, 1, "", false);
    EXPECT_THAT(recs(ctl), ElementsAre(1, 2, 3, 4, 7));
    ctl.Execute(0, 1, "", true);
    EXPECT_THAT(recs(ctl), ElementsAre(7, 4, 3, 2, 1));
    ctl.Execute(0, 3, "", false);  // fiscal year: the named rows, then the free ones by number
    EXPECT_THAT(recs(ctl), ElementsAre(3, 7, 1, 2, 4));
    ctl.Execute(0, 3, "", true);
    // Descending order turns each part round but not the list as a whole: the named rows run 3, 2,
    // 1 by year, the free ones 4, 2 by number, and the free ones still come last.
    EXPECT_THAT(recs(ctl), ElementsAre(1, 7, 3, 4, 2));
    ctl.Execute(1, 2, "", false);  // by name in Shift_JIS order (乙 甲 丙); taken rows left out
    // Unicode order would put 丙 (row 7) first, so this also shows that the names are compared by
    // their Shift_JIS codes. Row 4 is free but has KYOYULOCK set and drops out.
    EXPECT_THAT(recs(ctl), ElementsAre(1, 3, 7, 2));

    // Lists by number again, because the checks below pick rows by position: REC 3 is at index 2
    // only in this order.
    ctl.Execute(0, 1, "", false);

    const auto& parents = ctl.ParentRows();
    const TDataSentakuRec& merged = parents[2];
    ASSERT_EQ(merged.REC, 3);
    // Asserted rather than expected, since the next lines index CHILDLIST and would read past its
    // end if the children were missing.
    ASSERT_EQ(merged.CHILDCNT, 2);
    EXPECT_EQ(merged.CHILDLIST[0].PASNAME, sys() + "/0003/a");
    EXPECT_EQ(merged.CHILDLIST[0].GROUPID, 10000);
    EXPECT_EQ(ctl.ChildRows().size(), 3u) << "a child of a parent outside the list stays in the child rows";
    EXPECT_EQ(parents[0].NETDRIVE, 0) << parents[0].LOCALPATH;
    EXPECT_EQ(parents[0].KIKAN, "2024/04/01 ～ 2025/03/31");

    // Year 1 leaves row 3 alone; row 5 has the same year but another group. Setting the filter
    // back to 0 turns it off, so that ListFilter is then tested by itself.
    ctl.NendoFilter = 1;
    ctl.Execute(0, 1, "", false);
    EXPECT_THAT(recs(ctl), ElementsAre(3));
    ctl.NendoFilter = 0;
    ctl.ListFilter = 2;
    ctl.Execute(0, 1, "", false);
    EXPECT_THAT(recs(ctl), ElementsAre(2, 4)) << "only the rows without a name";
}

TEST_F(DataList, OlderSystemDatabaseNeitherReadsNorWritesCloudAndReadOnly) {
    // Both columns hold 1 in the table. A 0 in the record below therefore means that the column
    // was not read, not that it was empty.
    row(1, "甲社", sys() + "/0001", 1, ", CLOUD, READ_ONLY", ", 1, 1");
    SystemDef.SysDbVerMajor = 11;  // 11.0.0
    // A new controller is made after each change of version, so the test does not depend on an
    // existing one noticing the change.
    TDataSentakuListCtl old;
    EXPECT_FALSE(old.HasCloud());
    old.Execute(0, 1, "", false);
    ASSERT_EQ(old.ParentRows().size(), 1u);
    TDataListRec r = old.ParentRows()[0];
    EXPECT_EQ(r.CLOUD, 0);
    EXPECT_EQ(r.READ_ONLY, 0);
    r.ENTTEXT = "甲社（改）";
    // r carries 0 for CLOUD and READ_ONLY. Had the update written them, the table would now show
    // 0; the 1s that remain prove both columns were left out of the statement.
    ASSERT_TRUE(old.UpdateDataListRecord(r, 0, true));
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT ENTTEXT, CLOUD, READ_ONLY FROM DATALIST"),
                ElementsAre(ElementsAre("甲社（改）", "1", "1")));

    SystemDef.SysDbVerMinor2 = 1;  // 11.0.1: the cloud mark, not yet the read-only flag
    TDataSentakuListCtl mid;
    EXPECT_TRUE(mid.HasCloud());
    EXPECT_FALSE(mid.HasReadOnly());
    mid.Execute(0, 1, "", false);
    EXPECT_EQ(mid.ParentRows()[0].CLOUD, 1);
    // The table still holds 1 here as well; the value is 0 because this version's controller
    // leaves the column out.
    EXPECT_EQ(mid.ParentRows()[0].READ_ONLY, 0);
}

TEST_F(DataList, UpdatesNeverOverwriteAMovedSlotAndClearingARowDropsItsChildren) {
    row(1, "甲社", "/srv/Data/0001", 1, ", GASSAN", ", 1");
    child(1, 1, "/srv/Data/0001/a");
    TDataSentakuListCtl ctl;
    ctl.ConnectKind = 1;
    ctl.SetDataPlace(0);
    TDataListRec r;
    // The path is left empty and only REC is set, so the row is found by its number and
    // GetDataListRecord fills in the rest.
    ctl.InitDataListRecord(r, "");
    r.REC = 1;
    ctl.GetDataListRecord(0, r, true);
    ASSERT_EQ(r.ENTTEXT, "甲社");

    TDataListRec moved = r;
    moved.PASNAME = "/srv/other/0001";
    moved.ENTTEXT = "別";
    // The result is true although nothing was changed: REC 1 exists, but its path is no longer the
    // one in the record, so no row matches. True means that no error occurred, and callers cannot
    // take it as proof of a write.
    EXPECT_TRUE(ctl.UpdateDataListRecord(moved, 0, true));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC = 1"), "甲社");

    TDataListRec cased = r;
    cased.PASNAME = "/SRV/DATA/0001";  // the same slot in other letters
    // The name has 25 characters, so the update has to shorten it to 20 before it fits the column.
    cased.ENTTEXT = "甲社二十文字を超える長い長い長い長いデータリスト名";
    EXPECT_TRUE(ctl.UpdateDataListRecord(cased, 0, true));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC = 1"), CutToNameColumn(cased.ENTTEXT));

    TDataSentakuListCtl local;
    TDataListRec cleared = r;
    // A cleared slot is one with no SHOUGOU and no dates. ENTTEXT still holds 甲社 here, so an empty
    // ENTTEXT is not needed for the children to be dropped.
    cleared.SHOUGOU.clear();
    cleared.KISHU = Date();
    cleared.KIMATU = Date();
    EXPECT_TRUE(local.UpdateDataListRecord(cleared, 0, true));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST"), "0");

    TDataListRec noRec = r;
    noRec.REC = 0;
    // REC 0 names no slot and is refused with false, unlike the moved slot above, which gives
    // true.
    EXPECT_FALSE(local.UpdateDataListRecord(noRec, 0, true));
}

TEST_F(DataList, DeleteKeepsTheFixedRowsAndRemovesTheChildren) {
    row(5, "甲社", "/srv/data/0005", 1, ", GASSAN", ", 1");
    // Two rows share one path. The record deleted below names REC 5, yet it is row 125 that goes,
    // because it lies above the fixed block and has the same path; row 5 stays, as its slot is
    // permanent.
    row(125, "追加", "/srv/data/0005", 1);
    child(5, 1, "/srv/data/0005/a");
    TDataSentakuListCtl ctl;
    TDataListRec r;
    ctl.InitDataListRecord(r, "/srv/data/0005");
    r.REC = 5;
    ctl.GetDataListRecord(0, r, true);
    EXPECT_TRUE(ctl.DeleteDataListRecord(r, true));
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT REC FROM DATALIST ORDER BY REC"), ElementsAre(ElementsAre("5")));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
}

TEST_F(DataList, SharedChildrenAreMatchedByTheirParentPathLiterally) {
    // Characters that a pattern would take as wildcards, and a quote.
    const std::string parent = "S:/share/o'n_1%";
    // The path stored here is just x, so the children can only be matched through the path in the
    // record.
    exec(DM->IBDatabaseDEF, "INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, 'S', 12, 'x')");
    for (const std::string& p : {parent + "/a", std::string("S:/share/o'nX1Y/b"), parent + "x/c"}) {
        // Static, so the count lives on from one pass to the next and the children get the row
        // numbers 1, 2 and 3.
        static int n = 0;
        // The quote is doubled for the SQL literal, o'n becoming o''n. The replacement is made on
        // a copy and handles one quote, which is what each of these paths has.
        exec(DM->IBDatabaseDEF,
             "INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) VALUES (10000, 'S', 12, " +
                 std::to_string(++n) + ", '" + std::string(p).replace(p.find('\''), 1, "''") + "')");
    }
    TDataSentakuListCtl ctl;
    TDataListRec r;
    ctl.InitDataListRecord(r, parent);
    r.REC = 12;
    r.NETDRIVE = 1;
    EXPECT_TRUE(ctl.DeleteDataListChildRecord(r, true));
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT PASNAME FROM CHILD_SERVERDATALIST ORDER BY PASNAME"),
                ElementsAre(ElementsAre("S:/share/o'nX1Y/b"), ElementsAre(parent + "x/c")));
}

TEST_F(DataList, InsertsOnlyInTheServerModesAndLimitsStatementsToTheDataPlace) {
    row(1, "甲社", "/srv/data/0001", 1);
    TDataSentakuListCtl local;
    TDataListRec r;
    local.InitDataListRecord(r, "/srv/data/0002");
    // True again only means that nothing failed; the single row counted below is the one row() put
    // in.
    EXPECT_TRUE(local.InsertDataListRecord(r, true));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATALIST"), "1") << "stand-alone writes nothing";

    TDataSentakuListCtl server;
    // ConnectKind is set before SetDataPlace because a stand-alone controller stays on the
    // standard place whatever number it is given, as the last lines of this test show.
    server.ConnectKind = 1;
    server.SetDataPlace(0);
    // The search starts at 1, which row 1 already uses, so 2 is the next free folder number.
    EXPECT_EQ(server.GetDataFolderName(1), 2);
    r.ENTTEXT = "二十一文字を超える非常に長いデータ名の会社です";
    ASSERT_TRUE(server.InsertDataListRecord(r, true));
    // The test never sets REC itself: the insert leaves the number of the new row in the record.
    EXPECT_EQ(r.REC, 2);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT ENTTEXT FROM DATALIST WHERE REC = 2"), CutToNameColumn(r.ENTTEXT));
    EXPECT_TRUE(server.IsDataPathToroku("/SRV/DATA/0002"));

    exec(DM->IBDatabaseDEF, "INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH) VALUES (3, 4, '別の場所', '/srv/data03')");
    // 0 is the standard place; another number is the REC of a DATAPLACEMAN row, which has to exist
    // by now. The insert below stores it as DATAPLACEREC.
    server.SetDataPlace(3);
    EXPECT_EQ(server.ListTable(), "DATALIST_EX");
    EXPECT_EQ(server.GetDataFolderName(1), 1) << "the place's own numbering";
    TDataListRec ex;
    server.InitDataListRecord(ex, "/srv/data03/0001");
    ASSERT_TRUE(server.InsertDataListRecord(ex, true));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT DATAPLACEREC FROM DATALIST_EX"), "3");
    EXPECT_FALSE(server.IsDataPathToroku("/srv/data/0002")) << "the standard list is not the place's";
    local.SetDataPlace(3);
    EXPECT_EQ(local.ListTable(), "DATALIST") << "stand-alone works on the standard place only";
}

TEST_F(DataList, FolderLookupsAndSharedLocalCopies) {
    row(3, "甲社", "/srv/data/0003", 1, ", GASSAN", ", 2");
    child(3, 1, "/srv/data/0003/a");
    row(12, "共有社", "S:/share/0012", 1, ", NETDRIVE, KYOYULOCK", ", 1, 1");

    TDataSentakuListCtl ctl;
    TDataSentakuRec found;
    EXPECT_EQ(ctl.GetDataListRecordByFolder("/srv/data/0003", found), 1);
    EXPECT_EQ(found.ENTTEXT, "甲社");
    EXPECT_EQ(found.CHILDCNT, 1);
    TDataSentakuRec none;
    // Filled beforehand to show that a failed lookup resets the record to its defaults instead of
    // leaving old values in it.
    none.ENTTEXT = "残り";
    EXPECT_EQ(ctl.GetDataListRecordByFolder("/srv/elsewhere/x", none), 0);
    EXPECT_EQ(none.ENTTEXT, "");
    EXPECT_EQ(none.GROUPID, 10000);

    // The working copy of a shared data set names its registered path.
    std::string registered;
    // -1 is a value the call does not give here, so the checks can tell a written 0 or 1 from an
    // untouched variable.
    std::int32_t kyoyu = -1, net = -1;
    // This is the way back from LocalPathOf: the slot 0012 leads to REC 12, whose PASNAME is the
    // answer. For a folder below the slot the rest of the path is added to it, and no child row
    // has to exist for part1.
    ASSERT_TRUE(ctl.ConvLocalPathToSharePath("/var/lib/z/data/0012", registered, kyoyu, net));
    EXPECT_EQ(registered, "S:/share/0012");
    EXPECT_EQ(net, 1);
    EXPECT_EQ(kyoyu, 1);
    ASSERT_TRUE(ctl.ConvLocalPathToSharePath("/var/lib/z/data/0012/part1", registered, kyoyu, net));
    EXPECT_EQ(registered, "S:/share/0012/part1");
    ASSERT_TRUE(ctl.ConvLocalPathToSharePath("/srv/data/0003", registered, kyoyu, net));
    EXPECT_EQ(registered, "/srv/data/0003") << "a registered local path is itself";
    // net was 1 from the shared calls above, so the 0 shows that it is written for local paths
    // too.
    EXPECT_EQ(net, 0);
    EXPECT_FALSE(ctl.ConvLocalPathToSharePath(" ", registered, kyoyu, net));
}

TEST_F(DataList, RenumberCompactsTheAddedRowsAboveTheFixedBlock) {
    // Row 3 lies in the fixed block and keeps its number, and 121 is already the first one above
    // it. The gaps behind it are closed in the old order: 125 becomes 122 and 130 becomes 123,
    // each taking its name along.
    for (int rec : {3, 121, 125, 130}) row(rec, "社" + std::to_string(rec), "/srv/data/" + std::to_string(rec), 1);
    TDataSentakuListCtl ctl;
    ctl.ConnectKind = 1;
    ctl.SetDataPlace(0);
    ctl.RenumberDataList();
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT REC, ENTTEXT FROM DATALIST ORDER BY REC"),
                ElementsAre(ElementsAre("3", "社3"), ElementsAre("121", "社121"), ElementsAre("122", "社125"),
                            ElementsAre("123", "社130")));
}

TEST_F(DataList, ChildNamesAndRemoval) {
    TDataSentakuRec p;
    for (const char* n : {"東", "西", "南"}) {
        TDataListRec c;
        c.ENTTEXT = n;
        p.CHILDLIST.push_back(c);
    }
    // CHILDCNT is a separate count that push_back does not touch, so whoever fills CHILDLIST has
    // to set it. RemoveChild keeps the two in step.
    p.CHILDCNT = 3;
    TDataSentakuListCtl::NumberChildNames(p);
    // The number is the position counted from one, in two digits: index 1 gives 02.
    EXPECT_EQ(p.CHILDLIST[1].DISPNAME, "02 西");
    TDataSentakuListCtl::RemoveChild(p, 0);
    EXPECT_EQ(p.CHILDCNT, 2);
    EXPECT_EQ(p.CHILDLIST[0].ENTTEXT, "西");
    TDataSentakuRec empty;
    // With no children the call must do nothing; lowering the count regardless would leave -1.
    TDataSentakuListCtl::RemoveChild(empty, 0);
    EXPECT_EQ(empty.CHILDCNT, 0);
}

TEST_F(DataList, ADatabaseErrorIsReportedUnderTheOperation) {
    TDataSentakuListCtl ctl;
    ctl.ConnectKind = 1;
    exec(DM->IBDatabaseDEF, "INSERT INTO DATAPLACEMAN (REC, NAME, PATH) VALUES (1, 'x', '/x')");
    ctl.SetDataPlace(1);
    TDataListRec r;
    ctl.InitDataListRecord(r, "/x/0001");
    r.REC = 1;
    r.DATACODE = "コード";  // no ASCII form: the column refuses it
    // The last argument decides how a failure reaches the caller: true shows the message and
    // returns false, false lets the exception through. The transaction check at the end holds
    // after both ways.
    EXPECT_FALSE(ctl.InsertDataListRecord(r, true));
    EXPECT_TRUE(ui.saw("データリストの追加に失敗しました。")) << ui.texts();
    EXPECT_THROW(ctl.InsertDataListRecord(r, false), std::exception);
    EXPECT_FALSE(DM->IBTransactionDEF.isActive()) << "what it started is rolled back";
}

TEST_F(DataList, TheCoresDataListAccessGoesThroughTheController) {
    row(3, "甲社", "/srv/data/0003", 1);
    // Puts the controller behind the access object held by DM; until then the test has nothing to
    // call there.
    InstallDataListAccess();
    ASSERT_NE(DM->dataListAccess(), nullptr);
    // The path is in capitals while the stored one is not, so the lookup has to ignore case.
    TDataListRow r = NewDataListRow("/SRV/DATA/0003");
    ASSERT_TRUE(DM->dataListAccess()->readRowByPath({0, 0}, r));
    EXPECT_EQ(r.REC, 3);
    EXPECT_EQ(r.ENTTEXT, "甲社");
    r.DATALOCK = 11;
    EXPECT_TRUE(DM->dataListAccess()->updateRow({0, 0}, r));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT DATALOCK FROM DATALIST WHERE REC = 3"), "11");
    TDataListRow none = NewDataListRow("/srv/data/0099");
    EXPECT_FALSE(DM->dataListAccess()->readRowByPath({0, 0}, none));
    // The lock is looked up by path alone, in the row that updateRow has just stored.
    const TDataListLock lock = DM->dataListAccess()->readLock("/srv/data/0003");
    EXPECT_TRUE(lock.Locked);
}
