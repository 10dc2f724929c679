// The settings routines on the demo installation: the three demo companies (a corporation from
// 1 April, a sole proprietor on the calendar year, a medical corporation with facilities), the
// demo system database and the data folders' settings files. One installation serves the suite;
// each test reads it or writes under keys of its own.
#include "core/datainfomation.h"
#include "core/sitenlist.h"

#include "core/calendar.h"
#include "platform/inifile.h"
#include "tests/core/coretest.h"
#include "tests/core/dmtest.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"
#include "tools/demo/lib/demobuild.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The installation is static and built once, while the data module, log folder, presenter and
// write-back object are new for each test. Whatever a test commits to a demo database therefore
// stays there for the tests that run after it.
class DemoSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tmp = new testsupport::TempDir("rendo-demo-settings");
        demo::Options o;
        o.dir = tmp->path() / "demo";
        o.operators = demo::demoOperators("Kanri-2024", "tantou#1");
        o.schemaDir = testsupport::schemaDir();
        inst = new demo::Installation(demo::createInstallation(o));
    }
    static void TearDownTestSuite() {
        // The installation object goes before the folder that holds its files, the reverse of the
        // order in which they were made.
        delete inst;
        delete tmp;
        inst = nullptr;
        tmp = nullptr;
    }
    // The globals are filled between the reset and the connection to the system database, so
    // nothing left by an earlier test can show through. A failed connection is an ASSERT here, and
    // then the test body does not run at all.
    void SetUp() override {
        resetProcessState();
        SystemDef.DbUser = demo::DbUser;
        SystemDef.DbPassword = demo::DbPassword;
        SystemDef.SysDir = inst->sysDir.string();
        SystemDef.LogDir = logs.path().string();
        SystemDef.GroupID = demo::GroupId;
        SystemDef.OpCode = 11;
        // The key joins group and operator number: the 100000011 that the tests look for is group
        // 10000 times 10000 plus 11. The 11 must match OpCode above.
        SystemDef.OpKey = demo::GroupId * 10000 + 11;
        SystemDef.OpName = "デモ担当者";
        SystemDef.JobLevel = 1;
        SystemDef.PCName = "DEMOPC";
        dm = std::make_unique<TDM>();
        DM = dm.get();
        // The data module is handed a pointer to a fixture member. writeBack is declared before dm
        // and TearDown drops dm first, so the pointer stays valid for as long as the module lives.
        dm->setDataSetWriteBack(&writeBack);
        ASSERT_TRUE(dm->fnAccDefConnected("", true));
    }
    void TearDown() override {
        // The data module goes while the settings it was opened with still stand; only then are
        // the globals reset.
        dm.reset();
        resetProcessState();
    }
    // Finds a company by its record number, not by its position. The reference points into the
    // shared installation and holds until the suite ends; an unknown number throws, which fails
    // the calling test.
    static const demo::CompanyPlace& place(int rec) {
        for (const auto& p : inst->companies)
            if (p.company.rec == rec) return p;
        throw std::logic_error("no such company");
    }
    // Gives the account code that the demo company lists under a name. A name that is not listed
    // gives an empty string, so a comparison with the result then demands an empty code.
    static std::string special(const demo::Company& c, const std::string& name) {
        for (const auto& [n, k] : c.specialAccounts)
            if (n == name) return k;
        return {};
    }

    static testsupport::TempDir* tmp;
    static demo::Installation* inst;
    testsupport::TempDir logs{"rendo-demo-settings-log"};
    coretest::RecordingPresenter ui;
    TDataSetWriteBack writeBack;
    std::unique_ptr<TDM> dm;
};

testsupport::TempDir* DemoSettings::tmp = nullptr;
demo::Installation* DemoSettings::inst = nullptr;

// Opens the three companies one after another through the same data module and compares the global
// AccInf with the table. Dates and type numbers are written out here, while names and account
// codes come from the demo description.
TEST_F(DemoSettings, CompanySettingsOfTheThreeDemoCompanies) {
    struct Expect {
        int rec;
        int dataType;
        std::string codeTypeName;
        Date kishu, kimatu, lastStart;
        bool medical;
        std::vector<std::string> filled, empty;  // special accounts that must be set / stay empty
    } cases[] = {
        {1, 1, "", *Date::fromYmd(2024, 4, 1), *Date::fromYmd(2025, 3, 31), *Date::fromYmd(2023, 4, 1), false,
         {"現金"}, {"事業主貸", "給料"}},
        {2, 2, "一般", *Date::fromYmd(2024, 1, 1), *Date::fromYmd(2024, 12, 31), *Date::fromYmd(2023, 1, 1), false,
         {"現金"}, {"給料", "受取手形"}},
        {3, 3, "", *Date::fromYmd(2024, 4, 1), *Date::fromYmd(2025, 3, 31), *Date::fromYmd(2023, 4, 1), true,
         {"現金"}, {"事業主貸", "受取手形"}},
    };
    for (const Expect& x : cases) {
        SCOPED_TRACE(x.rec);
        const demo::CompanyPlace& p = place(x.rec);
        // An ASSERT that fails inside the loop ends the whole test, so the companies after it are
        // not looked at.
        ASSERT_TRUE(dm->fnAccDatConnected("", p.folder.string(), false));
        ASSERT_TRUE(dm->fnGetAccInfo());
        const TACCINF& a = AccInf;
        EXPECT_EQ(a.SHOUGOU, p.company.name);
        EXPECT_EQ(a.DATATYPE, x.dataType);
        EXPECT_EQ(a.CodeTypeName, x.codeTypeName);
        EXPECT_EQ(a.KISHU, x.kishu);
        EXPECT_EQ(a.KIMATU, x.kimatu);
        EXPECT_EQ(a.YearStart[1], x.lastStart);
        // Index 1 is the year before the current one, and it must end the day before the current
        // one starts: 2024-04-01 gives 2024-03-31, and for company 2, 2024-01-01 gives 2023-12-31.
        EXPECT_EQ(a.YearEnd[1], x.kishu.addDays(-1));
        EXPECT_EQ(a.KimatuKikanNo, 15);
        EXPECT_EQ(a.IryouHoujin, x.medical);
        EXPECT_EQ(a.SITEN, p.company.siten);
        EXPECT_EQ(a.DataVerMajor, 12);
        EXPECT_EQ(a.GenkinCode, special(p.company, "現金"));
        EXPECT_FALSE(a.GenkinUserCode.empty());
        // The owner's accounts are expected for the sole proprietor (type 2) only, the salary
        // account for the medical corporation only. Company 1 is neither, so both codes must be
        // empty there.
        if (x.dataType == 2) {
            EXPECT_EQ(a.JigyonushiKasiCode, special(p.company, "事業主貸"));
            EXPECT_EQ(a.MotoirekinCode, special(p.company, "元入金"));
        }
        if (x.medical) {
            EXPECT_EQ(a.KyuryoCode, special(p.company, "給料"));
            EXPECT_EQ(a.KurikosiCode, special(p.company, "前期繰越利益"));
        }
        if (x.dataType != 2) {
            EXPECT_EQ(a.JigyonushiKasiCode, "");
        }
        if (!x.medical) {
            EXPECT_EQ(a.KyuryoCode, "");
        }
        // A company without departments must report 0, whatever its description lists.
        EXPECT_EQ(a.BumonCount, p.company.bumon ? static_cast<int>(p.company.departments.size()) : 0);
        dm->fnAccDatDisconnected(p.folder.string(), false, false);
    }
    EXPECT_TRUE(ui.shown.empty());
}

// Follows the status in vqacc.ini through one connection with write-back: 2 with the operator's
// key and name while the data is held, 1 without them after release.
TEST_F(DemoSettings, SettingsFileAfterConnectWithWriteBackAndAfterRelease) {
    const std::string folder = place(1).folder.string();
    const fs::path ini = fs::path(folder) / "vqacc.ini";
    ASSERT_TRUE(dm->fnAccDatConnected("", folder, true));
    platform::IniFile f(ini);
    // The default of -1 is neither of the two states, so a missing key fails the check instead of
    // passing for one.
    EXPECT_EQ(f.readInteger("DATASTS", "STATUS", -1), 2);
    EXPECT_EQ(f.readInteger("DATASTS", "OPCODE", -1), 100000011);
    EXPECT_EQ(f.readString("DATASTS", "OPERATOR"), "デモ担当者");
    EXPECT_EQ(f.readString("DATAINFO", "SHOUGOU"), place(1).company.name);
    EXPECT_EQ(f.readString("DATAINFO", "KISHU"), "2024/04/01");
    EXPECT_EQ(f.readString("DATAINFO", "VERSION1"), "12.0.0");
    EXPECT_GT(f.readInteger("DATAINFO", "SIWAKE", 0), 0);
    EXPECT_EQ(f.readInteger("DATAINFO", "BUMONCNT", 0), static_cast<long long>(place(1).company.departments.size()));

    ASSERT_TRUE(dm->fnAccDatDisconnected(folder, true, false));
    // A second reader is opened after the release, so the checks do not depend on whether the
    // first one keeps what it has read.
    platform::IniFile g(ini);
    EXPECT_EQ(g.readInteger("DATASTS", "STATUS", -1), 1);
    // The operator's entries must be gone, not merely blank, which a read with a default could not
    // tell apart. The company data under DATAINFO stays.
    EXPECT_FALSE(g.valueExists("DATASTS", "OPCODE"));
    EXPECT_FALSE(g.valueExists("DATASTS", "OPERATOR"));
    EXPECT_EQ(g.readString("DATAINFO", "SHOUGOU"), place(1).company.name);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(DemoSettings, FirstSignOnOfADemoOperatorAndTheEraTable) {
    ASSERT_TRUE(dm->fnGetSysDef());
    // scalar returns "<no row>" when nothing is found, so these comparisons also prove that the
    // operator has a row in both tables.
    EXPECT_EQ(dmtest::scalar(dm->IBDatabaseDEF, "SELECT SANKAKUPLUS FROM SYSDEF WHERE OPCODE = 100000011"), "1");
    EXPECT_EQ(dmtest::scalar(dm->IBDatabaseDEF, "SELECT STEXT FROM SYSREG WHERE OPCODE = 100000011 AND SCODE = '取引先＿自動開く区分'"), "1");
    EXPECT_EQ(SystemDef.TorihikiAutoOpen, 1);
    EXPECT_EQ(SystemDef.DataCheckMode, 1);
    dm->LoadGengoTable();
    // The size is asserted first because front and back on an empty table would be undefined. The
    // order is newest first, from 令和 back to 明治.
    ASSERT_EQ(GengoTable.size(), 5u);
    EXPECT_EQ(GengoTable.front().Name, "令和");
    EXPECT_EQ(GengoTable.back().Name, "明治");
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(DemoSettings, FacilityListOfAnOperatorRestrictedToSomeFacilities) {
    const std::string folder = place(3).folder.string();
    ASSERT_TRUE(dm->fnAccDatConnected("", folder, false));
    {
        // The permissions must be committed before the settings and the list are read below. They
        // are not undone: company 3 keeps them for this operator for the rest of the suite.
        db::TransactionGuard g(dm->IBTransactionDAT);
        // Rows the operator may already have are removed first, so that exactly 01 and 02 are
        // permitted and 02 is the default.
        db::Statement del(dm->IBTransactionDAT, "DELETE FROM OPLICENSE WHERE OPCODE = :OPCODE");
        del.setInt("OPCODE", SystemDef.OpKey);
        del.execute();
        db::Statement del2(dm->IBTransactionDAT, "DELETE FROM OPDEFSISETU WHERE OPCODE = :OPCODE");
        del2.setInt("OPCODE", SystemDef.OpKey);
        del2.execute();
        db::Statement lic(dm->IBTransactionDAT, "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (:OPCODE, :SCODE)");
        // One prepared statement serves both rows; its parameters are set again before each run.
        for (const char* s : {"01", "02"}) {
            lic.setInt("OPCODE", SystemDef.OpKey).setString("SCODE", s);
            lic.execute();
        }
        db::Statement def(dm->IBTransactionDAT, "INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (:OPCODE, '02')");
        def.setInt("OPCODE", SystemDef.OpKey);
        def.execute();
        g.commit();
    }
    ASSERT_TRUE(dm->fnGetAccInfo());
    ASSERT_TRUE(AccInf.IryouHoujin);

    TSitenList list;
    // The whole company is asked for as well, so its absence from the lines comes from the
    // operator's permissions and not from the request.
    list.ListKinds = TSitenList::WholeCompany | TSitenList::Groups | TSitenList::Facilities;
    list.Execute(SystemDef.OpKey);
    EXPECT_EQ(list.OpKey, SystemDef.OpKey);
    std::vector<std::string> lines(list.Lines.begin(), list.Lines.end());
    // No whole company (not every facility), the business kinds and the group whose facilities
    // are all permitted, and the permitted facilities only.
    EXPECT_THAT(lines, testing::ElementsAre("病院・診療所", "老人保健施設", "(G1):" + place(3).company.facilityGroups[0].name,
                                            "01:" + place(3).company.facilities[1].name,
                                            "02:" + place(3).company.facilities[2].name));
    // Items runs parallel to Lines: Items[2] is the group line (G1) with kind 5, Items[3] the
    // facility 01 with kind 2.
    EXPECT_EQ(list.Items[0].Jigyou, 8);
    EXPECT_EQ(list.Items[2].Kind, 5);
    EXPECT_EQ(list.Items[3].Kind, 2);

    TSitenList all;
    all.ListKinds = TSitenList::WholeCompany | TSitenList::Facilities;
    // With -1 in place of an operator key nothing is held back: the line for the whole company
    // comes first, then one for each facility, hence the 1 in the count.
    all.Execute(-1);
    EXPECT_EQ(all.Items[0].Name, "法人全体");
    EXPECT_EQ(all.Count, 1 + static_cast<int>(place(3).company.facilities.size()));

    std::string name;
    // Takes the default facility from the row inserted above, so it has to run before the company
    // database is disconnected.
    dm->GetOpeDefSisetu(name);
    EXPECT_EQ(SystemDef.DefSisetuCode, "02");
    EXPECT_EQ(SystemDef.SisetuJigyoKbn, 4);
    dm->fnAccDatDisconnected(folder, false, false);

    // The operator may not use the data set: not permitted for every facility.
    TDataInfomation info;
    EXPECT_FALSE(info.IsDataSiyouKengen(folder));
    // Exactly one message for the whole test: the refusal is reported once, and the steps before
    // it showed nothing. The refused check must not leave the company database connected either.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].source, "TMessageBox2");
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());
}

}  // namespace
