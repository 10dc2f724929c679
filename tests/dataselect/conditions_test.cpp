// Search conditions, data places, the folder rules, the cloud-share mark and the tests of a
// chosen data folder.
#include "core/appinfo.h"
#include "core/replaceddatabase.h"
#include "dataselect/TCloudShareIO.h"
#include "dataselect/datacheck.h"
#include "dataselect/datakensaku.h"
#include "dataselect/dataplace.h"
#include "dataselect/folderrules.h"
#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "tests/dataselect/dstest.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::rows;
using dstest::scalar;
using ::testing::ElementsAre;

namespace {

// Prepares the system database before each test, because the stores for conditions and places work
// on it and the checks query it through DM->IBDatabaseDEF.
class Conditions : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        systemDb();
    }
};

// Does not call systemDb as Conditions does: one of its tests expects the system database to be
// unconnected after a call.
class DemoChecks : public dstest::DataSelectTest {};

// Fills the fields that the conditions compare. The others, the second minor version among them,
// keep their defaults.
TDataListRec listRow(int type, int code, const std::string& name, int major, int minor, const std::string& dataCode) {
    TDataListRec r;
    r.DATATYPE = type;
    r.CODETYPE = code;
    r.ENTTEXT = name;
    r.VER_MAJOR = major;
    r.VER_MINOR1 = minor;
    r.DATACODE = dataCode;
    return r;
}

}  // namespace

TEST(SearchConditions, RowsPassTheCallersAndTheOperatorsConditions) {
    struct Case {
        const char* what;
        TDataKensakuRec c;
        TDataListRec row;
        bool passes;
    };
    // Applies a setter to a default record, so that a case names just the conditions it is about.
    auto cond = [](auto set) {
        TDataKensakuRec c;
        set(c);
        return c;
    };
    // Kind -13 stands for types 1 and 3 together. VERMODE 1 compares the major version alone, 2
    // accepts the given version or later, and the default wants it exactly. Versions compare part
    // by part: 12.0 passes "at least 11.5" although its minor part is smaller, and 11.50 is not
    // 11.5 because 50 differs from 5. A code condition is trimmed, ignores case and matches as a
    // prefix; a name condition matches anywhere and ignores character width.
    const Case cases[] = {
        {"no conditions", {}, listRow(2, 3, "x", 1, 0, ""), true},
        {"-13 takes corporations", cond([](auto& c) { c.DATATYPE = -13; }), listRow(1, 1, "", 12, 0, ""), true},
        {"-13 takes medical corporations", cond([](auto& c) { c.DATATYPE = -13; }), listRow(3, 1, "", 12, 0, ""), true},
        {"-13 refuses individuals", cond([](auto& c) { c.DATATYPE = -13; }), listRow(2, 1, "", 12, 0, ""), false},
        {"kind with code kind", cond([](auto& c) { c.DATATYPE = 2; c.CODETYPE = 2; }), listRow(2, 2, "", 1, 0, ""), true},
        {"kind with other code kind", cond([](auto& c) { c.DATATYPE = 2; c.CODETYPE = 2; }), listRow(2, 1, "", 1, 0, ""), false},
        {"major equal", cond([](auto& c) { c.DATAVER = "12"; c.VERMODE = 1; }), listRow(1, 1, "", 12, 3, ""), true},
        {"major differs", cond([](auto& c) { c.DATAVER = "12"; c.VERMODE = 1; }), listRow(1, 1, "", 11, 9, ""), false},
        {"at least 11.5: 11.5", cond([](auto& c) { c.DATAVER = "11.5"; c.VERMODE = 2; }), listRow(1, 1, "", 11, 5, ""), true},
        {"at least 11.5: 12.0", cond([](auto& c) { c.DATAVER = "11.5"; c.VERMODE = 2; }), listRow(1, 1, "", 12, 0, ""), true},
        {"at least 11.5: 11.4", cond([](auto& c) { c.DATAVER = "11.5"; c.VERMODE = 2; }), listRow(1, 1, "", 11, 4, ""), false},
        {"exact 11.5", cond([](auto& c) { c.DATAVER = "11.5"; }), listRow(1, 1, "", 11, 5, ""), true},
        {"exact 11.5 of 11.50", cond([](auto& c) { c.DATAVER = "11.5"; }), listRow(1, 1, "", 11, 50, ""), false},
        {"code prefix", cond([](auto& c) { c.DATACODE = " ab "; }), listRow(1, 1, "", 1, 0, "AB123"), true},
        {"code longer than the data code", cond([](auto& c) { c.DATACODE = "AB1234"; }), listRow(1, 1, "", 1, 0, "AB12"), false},
        {"name in any width", cond([](auto& c) { c.DATANAME = "ﾃﾞﾓ"; }), listRow(1, 1, "株式会社デモ商事", 1, 0, ""), true},
        {"name with full-width letters", cond([](auto& c) { c.DATANAME = "abc"; }), listRow(1, 1, "ＡＢＣ建設", 1, 0, ""), true},
        {"name missing", cond([](auto& c) { c.DATANAME = "山"; }), listRow(1, 1, "川商店", 1, 0, ""), false},
        {"person in charge", cond([](auto& c) { c.TANTO = 11; }), listRow(1, 1, "", 1, 0, ""), false},
    };
    for (const Case& c : cases) EXPECT_EQ(PassesConditions(c.c, c.row), c.passes) << c.what;
}

TEST(SearchConditions, SortColumnsAndDataKinds) {
    for (int stored = 0; stored <= 7; ++stored) {
        // Stored sorts 1 to 6 must survive the way to a grid column and back. The values on either
        // side, 0 and 7, stand for no sort and come back as 0.
        const int column = GridColumnOfStoredSort(stored);
        EXPECT_EQ(StoredSortOfGridColumn(column), stored >= 1 && stored <= 6 ? stored : 0) << stored;
    }
    EXPECT_EQ(GridColumnOfStoredSort(6), 1);
    EXPECT_EQ(GridColumnOfStoredSort(9), 0);

    const auto all = DataKindChoices(false);
    const auto blind = DataKindChoices(true);
    ASSERT_EQ(all.size(), 7u);
    // The shorter list lacks two kinds, so the same kind can have a different index in each list.
    // An index has to be used with the list it came from.
    ASSERT_EQ(blind.size(), 5u);
    EXPECT_EQ(blind[4].name, "個人(農業)");
    EXPECT_EQ(blind[4].codeType, 4);
    EXPECT_EQ(IndexOfDataKind(all, 1, 7), 1) << "a corporation whatever its code kind";
    EXPECT_EQ(IndexOfDataKind(all, 3, 2), 4);
    EXPECT_EQ(IndexOfDataKind(all, 2, 3), 5);
    EXPECT_EQ(IndexOfDataKind(blind, 2, 4), 4);
    // Type 3 is not in the shorter list, and a kind that is not found gives index 0, the first
    // entry.
    EXPECT_EQ(IndexOfDataKind(blind, 3, 1), 0);
}

TEST_F(Conditions, StoredConditionsAreCreatedReadAndWrittenPerOperatorAndList) {
    TDataKensakuStore store;
    TDataKensakuRec rec;
    // Reading is what creates the row: the table has no row for this operator until now, and the
    // count below finds one.
    ASSERT_TRUE(store.SelectRecord(rec));
    EXPECT_EQ(rec.OPCODE, SystemDef.OpKey);
    EXPECT_EQ(rec.SORTCOL, 0);
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM KENSAKUJYOKEN"), "1") << "created at the first read";

    rec.JYOKENUSE = 1;
    rec.DATATYPE = 2;
    rec.CODETYPE = 4;
    // Longer than its column on purpose. The store cuts it instead of failing, so reading it back
    // gives the cut name.
    rec.DATANAME = "二十文字を超える検索名称の条件を入力してみる";
    // SORTCOL is a grid column in the record but a sort number in the table: column 1 is stored as
    // 6 and, further down, column 5 as 3. Reading converts it back.
    rec.SORTCOL = 1;
    rec.SORTTYPE = 1;
    ASSERT_EQ(store.UpdateRecord(rec), 1);
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT SORTCOL, SORTTYPE, DATATYPE FROM KENSAKUJYOKEN"),
                ElementsAre(ElementsAre("6", "1", "2")));
    TDataKensakuRec back;
    ASSERT_TRUE(store.SelectRecord(back));
    EXPECT_EQ(back.SORTCOL, 1);
    EXPECT_EQ(back.DATANAME, CutToNameColumn(rec.DATANAME));
    back.SORTCOL = 5;
    back.SORTTYPE = 0;
    back.DATATYPE = 9;  // only the sort is written
    // The 9 set just before must not arrive: the table still shows type 2 next to the new sort.
    ASSERT_EQ(store.UpdateRecordSortField(back), 1);
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT SORTCOL, SORTTYPE, DATATYPE FROM KENSAKUJYOKEN"),
                ElementsAre(ElementsAre("3", "0", "2")));

    TDataKensakuStore shared;
    // The same operator with another list type gets a row of its own, with type 0 instead of the 2
    // stored for the first list.
    shared.ListType = 1;
    TDataKensakuRec other;
    ASSERT_TRUE(shared.SelectRecord(other));
    EXPECT_EQ(other.DATATYPE, 0) << "each list has its own row";
}

TEST_F(Conditions, DataPlacesAreCreatedOnceNamedAndDeleted) {
    TDataPlaceStore places;
    // Load(false) delivers all places and Load(true) just the named ones. At first that is place 0
    // alone, although a hundred rows exist.
    ASSERT_TRUE(places.Load(false));
    ASSERT_EQ(places.Places.size(), 100u);
    EXPECT_EQ(places.Places[0].PATH, SystemDef.SysDir);
    EXPECT_EQ(places.Places[0].NAME, TDataPlaceStore::StandardPlaceName(SystemDef.SysDir));
    // Place 0 is the data folder itself; the others append their number in two digits.
    EXPECT_EQ(places.Places[7].PATH, SystemDef.SysDir + "07");
    ASSERT_TRUE(places.Load(true));
    ASSERT_EQ(places.Places.size(), 1u);
    ASSERT_TRUE(places.Load(false));
    EXPECT_EQ(places.Places.size(), 100u) << "a second opening adds nothing";

    EXPECT_EQ(TDataPlaceStore::StandardPlaceName("/var/lib/Zelmar/Zaimu/data"), "標準の場所") << "does not fit its column";
    EXPECT_EQ(TDataPlaceStore::StandardPlaceName("/srv/zaimu"), "/srv/zaimu");

    places.Places[3].NAME = "支店の場所";
    // A changed entry is stored only by way of its State: 1 stores the name and creates the
    // place's list rows, one for each data set number, with folders such as 0001 below its path.
    places.Places[3].State = 1;
    places.StoreChanges();
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC = 3"),
              std::to_string(AppInfo.Zaimu.DataListCnt));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC = 3 AND REC = 1"),
              places.Places[3].PATH + "/0001");
    ASSERT_TRUE(places.Load(true));
    ASSERT_EQ(places.Places.size(), 2u);
    // Each name is followed by a carriage return, the last one included.
    EXPECT_EQ(places.GetPlaceNames(), places.Places[0].NAME + "\r支店の場所\r");
    // Index and place number differ once unnamed places are left out: place 3 is at index 1, and
    // an index past the end gives -1.
    EXPECT_EQ(places.IndexOfPlace(3), 1);
    EXPECT_EQ(places.GetPlaceRec(5), -1);

    places.Places[1].NAME.clear();
    // State 9 removes the list rows of the place. Index 1 is place 3 here, because the named
    // places were loaded last.
    places.Places[1].State = 9;
    places.StoreChanges();
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATALIST_EX"), "0");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATAPLACEMAN"), "100") << "the row stays, unnamed";
}

TEST(FolderRules, NamesAndRoots) {
    // Letters, digits, underscore and hyphen pass. Dots, separators, blanks and non-ASCII
    // characters do not, which also rules out "..".
    for (const char* ok : {"data01", "A_b-9"}) EXPECT_TRUE(IsSafeFolderName(ok)) << ok;
    for (const char* bad : {"", "..", "a/b", "a b", "デ", "a.b", "a\\b"}) EXPECT_FALSE(IsSafeFolderName(bad)) << bad;
    testsupport::TempDir d{"rendo-rules"};
    const std::string root = (d.path() / "root").string();
    fs::create_directories(root);
    fs::create_symlink("/etc", d.path() / "root" / "link");
    // Neither folder exists yet, so the check has to work for paths that are still to be created.
    EXPECT_TRUE(ResolvesBelow(root, root + "/new/child"));
    // The root does not count as below itself.
    EXPECT_FALSE(ResolvesBelow(root, root));
    EXPECT_FALSE(ResolvesBelow(root, root + "/../elsewhere"));
    EXPECT_FALSE(ResolvesBelow(root, root + "/link/x")) << "a link out of the root";
    // "rootx" begins with the text of "root"; a plain comparison of the leading characters would
    // let it through.
    EXPECT_FALSE(ResolvesBelow(root, (d.path() / "rootx").string()));
}

TEST_F(DemoChecks, CloudShareMarkOfAFolderOpenOrNot) {
    const auto& inst = demoInstall({demo::corporationCompany()});
    const std::string folder = inst.companies[0].folder.string();
    TCloudShareIO cloud;
    EXPECT_EQ(cloud.GetCloudLine("", folder), 0);
    ASSERT_TRUE(cloud.SetCloudLine("", folder, 2));
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected()) << "connected for the call only";
    EXPECT_EQ(cloud.GetCloudLine("", folder), 2);
    EXPECT_EQ(platform::IniFile(fs::path(folder) / "vqacc.ini").readString("DATAINFO", "CLOUD_SHARE"), "1");

    // Opened by the test this time. The call has to use this connection and leave it open, whereas
    // above it closed the one it had opened itself.
    ASSERT_TRUE(DM->fnAccDatConnected("", folder, false));
    ASSERT_TRUE(cloud.ClearSetting("", folder));
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected()) << "an open database stays open";
    EXPECT_EQ(cloud.GetCloudLine("", folder), 0);
    // Closed before the test attaches to the same file directly.
    DM->fnAccDatDisconnected(folder, false, false);

    // A data set of 11.0.0 has no mark: nothing is written.
    {
        db::Attachment a(inst.companies[0].folder.string() + "/vqacc.fdb",
                         db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        exec(a, "UPDATE ACCVERSION SET MAJOR = 11");
        // Sets a line behind the back of a version that has no mark. SetCloudLine then reports
        // success without writing and GetCloudLine gives 0, yet the 5 is still in the database at
        // the end.
        exec(a, "UPDATE ACCDEF1 SET CLOUD_LINE = 5");
    }
    EXPECT_TRUE(cloud.SetCloudLine("", folder, 0));
    EXPECT_EQ(cloud.GetCloudLine("", folder), 0);
    db::Attachment a(inst.companies[0].folder.string() + "/vqacc.fdb",
                     db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    EXPECT_EQ(scalar(a, "SELECT CLOUD_LINE FROM ACCDEF1"), "5");
}

// The same folder can mean different things depending on SyoriType: an empty folder is an error
// (-1) for type 3 but a free place (0) for type 2, and an empty path gives -2 for type 3 but
// throws for type 0.
TEST_F(DemoChecks, ChosenFolderStatesAndTheirMessages) {
    const auto& inst = demoInstall({demo::corporationCompany()});
    const std::string folder = inst.companies[0].folder.string();
    TDataChoiceCheck check;
    check.SyoriType = 3;
    EXPECT_EQ(check.CheckDataFolder(folder), 1);
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();

    const std::string empty = (inst.sysDir / "0099").string();
    fs::create_directories(empty);
    EXPECT_EQ(check.CheckDataFolder(empty), -1);
    EXPECT_TRUE(ui.saw("このフォルダには財務データがありません。")) << ui.texts();
    // The path consists of a full-width and a normal space; both are trimmed, so it counts as
    // empty.
    EXPECT_EQ(check.CheckDataFolder("　 "), -2) << "the wizard's type takes an empty path as unusable";
    check.SyoriType = 0;
    EXPECT_THROW(check.CheckDataFolder(""), std::runtime_error);
    check.SyoriType = 2;
    EXPECT_EQ(check.CheckDataFolder(empty), 0) << "a free place";

    // In use by another operator: the box with the state and the holder.
    platform::IniFile ini(fs::path(folder) / "vqacc.ini");
    ini.writeInteger("DATASTS", "STATUS", 2);
    ini.writeInteger("DATASTS", "OPCODE", 100000011);
    ini.writeString("DATASTS", "OPERATOR", "担当者");
    ui.seen.clear();
    check.SyoriType = 3;
    EXPECT_EQ(check.CheckDataFolder(folder), -1);
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].source, "TMessageBox");
    EXPECT_EQ(ui.seen[0].caption, "選択データの状態");
    EXPECT_EQ(ui.seen[0].text,
              "このデータは使用中のため処理が行えません。\r前回、異常終了した場合は情報ボタンを押してデータの状態を回復して下さい。");
    // The holder's key 100000011 is shown as operator number 11.
    EXPECT_NE(ui.seen[0].details.find("　11"), std::string::npos) << ui.seen[0].details;
    EXPECT_NE(ui.seen[0].details.find("担当者"), std::string::npos);
    SystemDef.DataDamaged = 1;
    // The damage flag wins over the state in the file, which still says that the data set is in
    // use.
    EXPECT_EQ(check.CheckDataFolder(folder), -3);
}

TEST(UpdateBlocked, OnlyAForbiddenUpdateWithPendingStepsBlocks) {
    TDbUpdateRunner update;
    // The flag goes in and comes out: 1 asks for the update to be forbidden, and the call may
    // clear it. It is set again before the cases that need it.
    int flag = 1;
    EXPECT_FALSE(TDataChoiceCheck::IsUpdateBlocked("", flag, true, update));
    flag = 0;
    // With the flag at 0 even an old version does not block.
    EXPECT_FALSE(TDataChoiceCheck::IsUpdateBlocked("11.0.0", flag, true, update));
    flag = 1;
    EXPECT_TRUE(TDataChoiceCheck::IsUpdateBlocked("11.0.0", flag, false, update));
    EXPECT_TRUE(TDataChoiceCheck::IsUpdateBlocked("11.0.0", flag, true, update));
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(TDataChoiceCheck::IsUpdateBlocked("12.0.0", flag, true, update)) << "current: nothing to run";
    // With no step pending for 12.0.0 the call clears the flag, whereas a blocking call leaves it
    // at 1.
    EXPECT_EQ(flag, 0);
}

// What a replacement of the database (the cash-book import's) killed on its way left is put right
// when the folder is opened next: a folder with only the kept previous file and a partial copy
// beside it gets its database back; beside a whole database the kept file and the new file's copy
// go; what a replacement that still runs (it holds the folder) has made is left alone.
TEST_F(DemoChecks, AnOpeningPutsRightWhatAKilledReplacementLeft) {
    const auto& inst = demoInstall({demo::corporationCompany()});
    const fs::path folder = inst.companies[0].folder;
    const fs::path database = folder / "vqacc.fdb", kept = folder / "vqacc.f00", staged = folder / "vqacc.f01";
    // Named the way an interrupted atomic write would leave it: the shared prefix followed by an
    // arbitrary ending.
    const fs::path partial = folder / (platform::tempNamePrefix("vqacc.fdb") + "Ab12Cd");
    const std::string whole = testsupport::readFile(database);
    struct Case {
        const char* name;
        std::function<void()> leave;
        bool running;    // a replacement holds the folder meanwhile
        bool keptStays;  // its files stay
    };
    const std::vector<Case> cases{
        {"moved aside, the copy cut short",
         [&] {
             // After this no vqacc.fdb exists, and the file beside it holds just a third of the
             // data. The kept file is the one complete copy and has to be moved back.
             fs::rename(database, kept);
             testsupport::writeFile(partial, whole.substr(0, whole.size() / 3));
         },
         false, false},
        {"the new file copied beside, the previous one kept",
         [&] {
             fs::copy_file(database, staged);
             // A hard link gives one file two names, so removing the kept name later leaves the
             // database itself untouched.
             fs::create_hard_link(database, kept);
         },
         false, false},
        {"the new file renamed in, the previous one still kept", [&] { fs::copy_file(database, kept); }, false, false},
        {"a replacement under way",
         [&] {
             fs::copy_file(database, staged);
             fs::create_hard_link(database, kept);
         },
         true, true},
    };
    TDataChoiceCheck check;
    check.SyoriType = 3;
    for (const Case& c : cases) {
        ui.seen.clear();
        c.leave();
        {
            // The hold exists only in the case of a running replacement and is released at the end
            // of this block, after the folder check but before the files are compared.
            std::optional<TReplacementHold> hold;
            if (c.running) hold.emplace(folder.string());
            EXPECT_EQ(check.CheckDataFolder(folder.string()), 1) << c.name << ": " << ui.texts();
        }
        EXPECT_FALSE(ui.saw("このフォルダには財務データがありません。")) << c.name;
        // Compared inside EXPECT_TRUE so that a failure does not print the contents of two
        // databases.
        EXPECT_TRUE(testsupport::readFile(database) == whole) << c.name << ": the database is whole under its name";
        EXPECT_EQ(fs::exists(kept), c.keptStays) << c.name;
        EXPECT_EQ(fs::exists(staged), c.keptStays) << c.name;
        EXPECT_FALSE(fs::exists(partial)) << c.name;
        std::error_code ec;
        // The running replacement's files are still there and would disturb a following case. For
        // the other cases there is nothing left to remove, which is no error.
        fs::remove(kept, ec);
        fs::remove(staged, ec);
    }
}
