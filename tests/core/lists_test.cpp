// Operator and signed-on lists, saved screen values, the product version list and the facility
// list of a company without facilities.
#include "core/gamenkeyvalue.h"
#include "core/seihinversionlist.h"
#include "core/sitenlist.h"
#include "core/userlist.h"

#include "core/appinfo.h"
#include "platform/registry.h"
#include "tests/core/dmtest.h"

#include <gmock/gmock.h>

#include <cstdlib>

using dmtest::scalar;

namespace {

// The rows differ so that each filter has something to leave out: 10 has SHONIN set, 12 has quotes
// in its name, 5 is below the lowest listed code and 11 belongs to another group. In LOGONUSERLIST
// the OPCODE is GROUPID * 10000 + OPERATORCODE, so 10010 is operator 10 of group 1, here on two
// computers.
const char* const kOperators = R"(
INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, SHONIN) VALUES (1, 10, '管理者', 9, 'secret', 1);
INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (1, 12, '担当"B"', 1, 'pw12');
INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (1, 5, '内部', 1);
INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 11, '別グループ', 1);
INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (10010, 'PC1', 1, 10);
INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (10010, 'PC2', 1, 10);
INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (10012, 'PC3', 1, 12);
COMMIT;
)";

// Puts the operators into the system database before the data module connects, so each test starts
// from the same rows.
class Lists : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dmtest::addRows(systemDb(), kOperators);
        ASSERT_TRUE(dm->fnAccDefConnected("", true));
    }
};

TEST_F(Lists, OperatorListOfAGroupWithoutPasswords) {
    TUserList list;
    list.GroupID = 1;
    list.FirstItem = "（全員）";
    list.Execute();
    ASSERT_EQ(list.Count, 3);
    EXPECT_THAT(list.Lines, testing::ElementsAre("（全員）", "10:管理者", "12:担当\"B\""));
    // FirstItem takes index 0 and carries job level 9 itself; the operators follow from index 1.
    EXPECT_EQ(list.Items[0].JobLevel, 9);
    EXPECT_EQ(list.Items[1].LevelName, "管理者");
    EXPECT_TRUE(list.Items[1].Shonin);
    for (const auto& r : list.Items) EXPECT_EQ(r.Pasword, "") << "passwords are never read";
    EXPECT_EQ(list.GetOpCode(2), 12);
    // An index past the last entry answers 0 instead of failing.
    EXPECT_EQ(list.GetOpCode(3), 0);
    EXPECT_EQ(list.IndexOfOpCode(12), 2);
    EXPECT_EQ(list.IndexOfOpCode(5), -1) << "codes below 10 are not listed";

    // Running the same object again replaces its entries. Only operator 10 has SHONIN set, and
    // Quoted puts each field in double quotes with a tab between.
    list.ShoninOnly = true;
    list.Quoted = true;
    list.FirstItem.clear();
    list.Execute();
    EXPECT_THAT(list.Lines, testing::ElementsAre("\"10\"\t\"管理者\""));
    list.GroupID = 2;
    list.Execute();
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Lists, SignedOnListLeavesOutTheOwnKeyOnEveryComputer) {
    TLoginUserListOnDef list;
    // Key 10010 stands on PC1 and PC2; false leaves both rows out, so operator 12 alone remains,
    // while true below keeps all three.
    list.Execute(1, 10010, false);
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.GetOpCode(0), 12);
    EXPECT_EQ(list.GetOpName(0), "担当\"B\"");
    EXPECT_EQ(list.Lines[0], "12:担当\"B\"");
    list.Execute(1, 10010, true);
    EXPECT_EQ(list.Count, 3) << "one entry per operator and computer";
    EXPECT_EQ(list.GetOpName(9), "");
    EXPECT_FALSE(dm->IBTransactionDEF.isActive());
}

TEST_F(Lists, SavedScreenValues) {
    TGamenKeyValue v;
    v.SetStyleName("TfrmA");
    // The name is 020- plus at most 36 characters in capitals, so a long one ends at 4 + 36 = 40.
    EXPECT_EQ(v.StyleName, "020-TFRMA");
    v.SetStyleName(std::string(36, 'x') + "_first");
    const std::string cut = v.StyleName;
    v.SetStyleName(std::string(36, 'x') + "_second");
    EXPECT_EQ(v.StyleName, cut) << "names equal in their first 36 characters share one value";
    EXPECT_EQ(cut.size(), 40u);

    v.HozonValue("TfrmA", std::string(2000, 'a'));
    std::string got = "unchanged";
    v.FukugenValue("TfrmA", got);
    EXPECT_EQ(got.size(), 1024u);
    // Blanks, the full-width one included, are saved as an empty string. That is not the same as
    // no saved value: it replaces the caller's text.
    v.HozonValue("TfrmA", "  　 ");
    v.FukugenValue("TfrmA", got);
    EXPECT_EQ(got, "");
    v.HozonValue("TfrmA", "K=1");
    // Three saves for one screen leave a single row with the last value.
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT COUNT(*) || '/' || MIN(SSTR) || '/' || MIN(NETCOLOR2) FROM STYLECOLOR"),
              "1/K=1/-1");
    got = "mine";
    v.FukugenValue("TfrmOther", got);
    EXPECT_EQ(got, "mine") << "no saved value leaves the caller's";

    SystemDef.OpKey = 0;
    TGamenKeyValue nobody;
    nobody.HozonValue("TfrmB", "x");
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT COUNT(*) FROM STYLECOLOR"), "1") << "nobody signed on writes nothing";
    EXPECT_TRUE(ui.shown.empty());
}

TEST(VersionList, BuiltInEditionsProgramVersionsAndRegistry) {
    resetProcessState();
    AppInfo = TAppInfoRec{};
    coretest::TempDir tmp;
    const std::string file = (tmp.path / "registry.ini").string();
    ::setenv("RENDO_REGISTRY_FILE", file.c_str(), 1);

    TSeihinVersionList list;
    list.Execute(0);
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.GetVersionText(1), "2.0");
    EXPECT_EQ(list.GetName(1), "10版");

    AppInfo.Application.RegKey = "SOFTWARE\\Zelmar";
    AppInfo.Zaimu.RegKey = "Zaimu";
    // Opens the file named in RENDO_REGISTRY_FILE, so the lists below see these keys.
    platform::Registry reg(file);
    using platform::RegistryRoot;
    reg.writeString(RegistryRoot::LocalMachine, "SOFTWARE\\Zelmar\\Zaimu12", "Version", "12.0.0");
    reg.writeString(RegistryRoot::LocalMachine, "SOFTWARE\\Zelmar\\Zaimu12", "Type", "20版");
    reg.writeString(RegistryRoot::LocalMachine, "SOFTWARE\\Zelmar\\Zaimu13", "Version", "13.0");  // two parts
    reg.writeString(RegistryRoot::LocalMachine, "SOFTWARE\\Zelmar\\Zaimu10", "Version", "2.0.0");  // built in
    reg.writeString(RegistryRoot::LocalMachine, "SOFTWARE\\Zelmar\\Zaimu10", "Type", "10版");
    reg.writeString(RegistryRoot::LocalMachine, "SOFTWARE\\Zelmar\\Other", "Version", "9.0.0");
    SystemDef.AppVerNo = 5;
    TSeihinVersionList full;
    full.FirstItem = "（指定なし）";
    full.Execute(1);
    // With 1 the editions run from 20版 down to 09版. 10版 comes once although the registry holds
    // 2.0.0 as well, and 20版 is the Type text of Zaimu12.
    EXPECT_THAT(full.Names(), testing::ElementsAre("（指定なし）", "20版", "13版", "12版", "11版", "10版", "09版"));
    EXPECT_EQ(full.GetVersionText(0), "");
    EXPECT_EQ(full.IndexOfName("13版"), 2);

    // OemType 1 drops the built-in editions, so the registry's 2.0.0 is no longer a duplicate.
    OemType = 1;
    TSeihinVersionList partner;
    partner.Execute(0);
    EXPECT_THAT(partner.Names(), testing::ElementsAre("12版", "13版", "10版", "20版"))
        << "no built-in editions: the registry's 2.0 counts";
    ::unsetenv("RENDO_REGISTRY_FILE");
    // SystemDef and AppInfo outlive the test within the process, so leftovers would reach later
    // tests.
    resetProcessState();
    AppInfo = TAppInfoRec{};
}

TEST_F(Lists, FacilityListOfACompanyWithoutFacilities) {
    auto& company = companyDb();
    dmtest::addRows(company, "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, SHOUGOU, SITEN, BUMON) VALUES (1, 1, 1, '株式会社\"甲\"', 0, 1);\nCOMMIT;");
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    ASSERT_TRUE(dm->fnGetAccInfo());
    TSitenList list;
    list.ListKinds = TSitenList::Facilities;
    list.Execute(SystemDef.OpKey);
    // With SITEN 0 the company itself stands in as the single entry, and its code is one blank.
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.Items[0].Kind, 0);
    EXPECT_EQ(list.Items[0].Name, "株式会社\"甲\"") << "the company name, not the data type's label";
    EXPECT_EQ(list.Items[0].Bumex, 1);
    EXPECT_EQ(list.GetCode(0), " ");
    list.Quoted = true;
    list.ListKinds = TSitenList::WholeCompany | TSitenList::Facilities;
    list.Execute(SystemDef.OpKey);
    ASSERT_EQ(list.Count, 1);
    // Double quotes inside the name become single ones, which keeps them from ending the quoted
    // field. Asking for both kinds still gives one entry.
    EXPECT_EQ(list.Lines[0], "\"株式会社'甲'\"\t\"\"\t\"\"");
}

}  // namespace
