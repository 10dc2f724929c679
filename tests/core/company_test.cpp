// Company settings (AccInf) and the company data queries, on a company database built for each
// test from the installation script with a few rows of its own.
#include "core/datamodule.h"

#include "core/consumptiontax.h"
#include "core/scramblerkey.h"
#include "core/settingstables.h"
#include "core/textcipher.h"
#include "tests/core/dmtest.h"

#include <gmock/gmock.h>

using dmtest::scalar;

namespace {

// ACCDEF1 of a corporation with departments, its special accounts and a few facilities.
const char* const kCompany = R"(
INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, ENTTEXT, SHOUGOU, SCODE1, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO,
  BUMON, SITEN, TAXDEFUH, FUMEI_KCODE, WEB_HOLDER, PASWORD)
VALUES (1, 1, 1, 'テスト', '株式会社テスト', '1001', 3, '2024-02-29', '2025-02-28', '2024-02-29', 99, 1,
  1, 1, 1, '9999', 'H1', 'P1');
INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('1101', '101', '現金');
INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('1601', '160', '仮払消費税');
INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('1121', '121', '受取手形');
INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('9999', '999', '不明');
INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('1101', '現金');
INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('1601', '仮払消費税');
INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('1121', '受取手形');
INSERT INTO ACCTOTALNAME (REC, KGROUP, PLUSNAME) VALUES (1, '5880', '営業利益');
INSERT INTO ACCTOTALNAME (REC, KGROUP, PLUSNAME) VALUES (2, '5880', '営業損益');
UPDATE TUSIN_ID SET HOLDER = 'HOLD-1', PASWORD = 'PW-1' WHERE REC = 1;
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', '営業部');
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('02', '管理部');
INSERT INTO SISETUMST (SCODE, SNAME, XSTR, SIWAKECOUNT) VALUES ('01', '本店', 'COLOR=255', 4);
INSERT INTO SISETUMST (SCODE, SNAME, XSTR, SIWAKECOUNT) VALUES ('02', '支店', '', 6);
COMMIT;
)";

// Gives each test a company database holding the kCompany rows but leaves it unconnected, so that
// a test can first change tables or rows with script() and then call connect(). Settings are read
// only when a test calls fnGetAccInfo itself.
class Company : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        company = &companyDb();
        dmtest::addRows(*company, kCompany);
    }
    // Detaches the data module before changing the database from outside. A test has to call
    // connect() again before it uses IBDatabaseDAT.
    void script(const std::string& sql) {
        dm->IBDatabaseDAT.disconnect();
        dmtest::addRows(*company, sql);
    }
    void connect() { ASSERT_TRUE(dm->fnAccDatConnected("", "", false)); }
    // Reads the stored text of one settings key directly from ACCREG, so a test can see what a
    // load wrote back and not just what it put into AccInf.
    std::string accReg(const std::string& code) {
        return scalar(dm->IBDatabaseDAT, "SELECT ATEXT FROM ACCREG WHERE AGROUP = '基本設定' AND ACODE = '" + code + "'");
    }
    testsupport::TestDatabase* company = nullptr;
};

TEST_F(Company, LoadFillsTheSettingsTheYearTableOfALeapDayStartAndTheLookups) {
    connect();
    // The rate list is global; emptying it first shows that the five entries checked below come
    // from this load.
    ZeiRituList.clear();
    ASSERT_TRUE(dm->fnGetAccInfo());
    EXPECT_TRUE(ui.shown.empty());
    const TACCINF& a = AccInf;
    EXPECT_EQ(a.SHOUGOU, "株式会社テスト");
    EXPECT_EQ(a.DataTypeName, "法人");
    EXPECT_EQ(a.CodeTypeName, "");
    EXPECT_EQ(a.AccInfLoaded, 1);
    EXPECT_FALSE(a.IryouHoujin);
    // The year table of a start on 29 February: a year back is the 28th.
    EXPECT_EQ(a.YearStart[0], *Date::fromYmd(2024, 2, 29));
    // Each index goes one more year back, and each year ends the day before the next one starts.
    // With YearStart[0] on 29 February 2024, YearStart[1] is clipped to 28 February 2023 and
    // YearEnd[1] is 28 February 2024; YearEnd[2] is then 27 February 2023.
    EXPECT_EQ(a.YearStart[1], *Date::fromYmd(2023, 2, 28));
    EXPECT_EQ(a.YearEnd[1], *Date::fromYmd(2024, 2, 28));
    EXPECT_EQ(a.YearStart[2], *Date::fromYmd(2022, 2, 28));
    EXPECT_EQ(a.YearEnd[2], *Date::fromYmd(2023, 2, 27));
    EXPECT_EQ(a.YearKaisi[2], a.YearStart[2]);
    // Lookups.
    EXPECT_EQ(a.GenkinCode, "1101");
    // User codes are the USERCODE column of KAMOKUMST: account 1101 has 101 there, and 1601 has
    // 160.
    EXPECT_EQ(a.GenkinUserCode, "101");
    EXPECT_EQ(a.KaribaraiZeiUserCode, "160");
    EXPECT_EQ(a.UketoriTegataCode, "1121");
    EXPECT_EQ(a.KariukeZeiCode, "") << "not registered";
    EXPECT_EQ(a.JigyonushiKasiCode, "") << "individuals only";
    // FUMEI_KCODE in ACCDEF1 names account 9999, whose user code is 999.
    EXPECT_EQ(a.FumeiUserCode, "999");
    EXPECT_EQ(a.PlusName5880, "営業損益") << "the last row wins";
    EXPECT_EQ(a.PlusName5790, "");
    // Entry 0 holds the pair from ACCDEF1 (WEB_HOLDER and PASWORD), entry 1 the pair from the
    // TUSIN_ID row with REC 1.
    EXPECT_EQ(a.TusinHolder[0], "H1");
    EXPECT_EQ(a.TusinPasword[0], "P1");
    EXPECT_EQ(a.TusinHolder[1], "HOLD-1");
    EXPECT_EQ(a.TusinPasword[1], "PW-1");
    EXPECT_EQ(a.BumonCount, 2) << "the blank department does not count";
    EXPECT_EQ(a.DataVerMajor, 12);
    // TAXDEFUH is 1 in this data set, so the 0 shows that it is not used as long as the KURIKOSI
    // columns exist.
    EXPECT_EQ(a.KurikosiKbn[1], 0);
    EXPECT_EQ(a.KobetuGenkaName, "個別原価");
    EXPECT_TRUE(a.TaxRateUse[2]);
    EXPECT_FALSE(a.TaxRateUse[0]);
    EXPECT_TRUE(a.TaxRateUse[4]);
    EXPECT_EQ(a.DataPassword, "");
    EXPECT_EQ(ZeiRituList.size(), 5u) << "the rate list of a 12.0 data set";
    // Missing settings keys are stored with their defaults.
    EXPECT_EQ(accReg("個別原価別名"), "個別原価");
    EXPECT_EQ(accReg("合算データ区分"), "0");
    EXPECT_FALSE(dm->IBTransactionDAT.isActive());
}

// The load ends a transaction it did not start. A caller with changes pending on IBTransactionDAT
// must expect them to be committed and must start a new transaction afterwards.
TEST_F(Company, LoadCommitsTheTransactionEvenWhenTheCallerStartedIt) {
    connect();
    dm->IBTransactionDAT.start();
    ASSERT_TRUE(dm->fnGetAccInfo());
    EXPECT_FALSE(dm->IBTransactionDAT.isActive());
}

// Dropping the columns imitates an older table layout. The load has to check which columns exist,
// since naming a dropped one in a query would be an SQL error.
TEST_F(Company, TableWithoutTheOptionalColumnsLoadsThemAsZero) {
    script("ALTER TABLE ACCDEF1 DROP CLOUD_LINE, DROP CLOUD_TIME, DROP READ_ONLY, DROP SDAI_HASUU3, DROP KESSAN_KIKAN, "
           "DROP CASHFLOW_KIKAN1, DROP CASHFLOW_KIKAN2, DROP GENKA_HWORD6, DROP WEB_HOLDER, DROP KURIKOSI1, DROP KURIKOSI2;\n"
           "COMMIT;");
    connect();
    ASSERT_TRUE(dm->fnGetAccInfo());
    EXPECT_EQ(AccInf.CLOUD_LINE, 0);
    EXPECT_EQ(AccInf.KESSAN_KIKAN, 0);
    EXPECT_EQ(AccInf.WEB_HOLDER, "");
    // Without KURIKOSI1 and KURIKOSI2 the entries fall back to TAXDEFUH, which is 1 in kCompany,
    // and not to zero like the other columns.
    EXPECT_EQ(AccInf.KurikosiKbn, (std::array<std::int32_t, 3>{1, 1, 1})) << "each TAXDEFUH";
}

TEST_F(Company, UnknownCodeTypeFailsTheLoadWithItsMessage) {
    script("UPDATE ACCDEF1 SET DATATYPE = 2, CODETYPE = 5;\nCOMMIT;");
    connect();
    EXPECT_FALSE(dm->fnGetAccInfo());
    ASSERT_EQ(ui.shown.size(), 1u);
    // The message is a fixed heading, a carriage return and then the cause, here the rejected code
    // type.
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("基本情報の取得に失敗しました。\r"));
    EXPECT_THAT(ui.shown[0].text,
                testing::HasSubstr("このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=5)"));
    // The failing path must close the transaction as well, or the next start on it would find it
    // still active.
    EXPECT_FALSE(dm->IBTransactionDAT.isActive());
}

// These static helpers need no database. An unknown data type, or a code type that does not fit
// its data type, throws; fnGetAccInfo turns such a case into a message and a false result, as the
// test above shows.
TEST(CompanyNames, DataAndCodeTypeNames) {
    EXPECT_EQ(TDM::GetCodeTypeName(2, 3, true), "個人／クリニック");
    EXPECT_EQ(TDM::GetCodeTypeName(1, 1, true), "法人");
    EXPECT_EQ(TDM::GetCodeTypeName(3, 1, false), "");
    EXPECT_THROW(TDM::GetDataTypeName(4), std::runtime_error);
    EXPECT_THROW(TDM::GetCodeTypeName(1, 2, false), std::runtime_error);
    EXPECT_TRUE(TDM::CheckIryouHoujin(3, 1));
    EXPECT_FALSE(TDM::CheckIryouHoujin(3, 2));
}

// Stores a plain and an encoded password side by side and loads twice, first with major version
// 12, then with 6. The version alone decides which entry is used.
TEST_F(Company, DataPasswordV2CountsOnlyFromVersionSeven) {
    TEasyEncodeInfo info;
    // The key word must be set before EasyEncodeInit, and it must be the one the load decodes
    // with, or the password would not come back as the original text.
    info.KeyWord = ScramblerKeyWord();
    EasyEncodeInit(info);
    info.TargetLength = 8;
    info.Count = 8;
    info.PlainText = "Pass1234";
    ASSERT_TRUE(EasyEncode(info));
    EXPECT_EQ(ScramblerKeyWord(), "qelvari") << "the installation's default key word";
    script("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', 'データパスワード', '文字', ' old ');\n"
           "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', 'データパスワードV2', '文字', '" +
           info.CodedText + "');\nCOMMIT;");
    connect();
    ASSERT_TRUE(dm->fnGetAccInfo());
    EXPECT_EQ(AccInf.DataPassword, "Pass1234");
    script("UPDATE ACCVERSION SET MAJOR = 6;\nCOMMIT;");
    connect();
    ASSERT_TRUE(dm->fnGetAccInfo());
    // The stored value is ' old ' with blanks around it, so this also shows that the plain
    // password is trimmed.
    EXPECT_EQ(AccInf.DataPassword, "old") << "version 6 keeps the plain password";
}

// ---- Company data queries ----

TEST(FacilityRights, AnyOfTheThreeSwitchesPermitsEveryFacility) {
    // There is no fixture here, so the global SystemDef is reset before the test and again at its
    // end, which keeps the rights granted below out of other tests.
    resetProcessState();
    TDM d;
    EXPECT_FALSE(d.IsAllSisetuKengen());
    SystemDef.JobLevel = 9;
    EXPECT_TRUE(d.IsAllSisetuKengen());
    // The level goes back down so that the next result depends on AllSisetuLogon alone; that
    // switch is cleared in turn before AllSisetuSwitch is tried.
    SystemDef.JobLevel = 1;
    SystemDef.AllSisetuLogon = 1;
    EXPECT_TRUE(d.IsAllSisetuKengen());
    SystemDef.AllSisetuLogon = 0;
    SystemDef.AllSisetuSwitch = 1;
    EXPECT_TRUE(d.IsAllSisetuKengen());
    resetProcessState();
}

// An XSTR value is a list of KEY=value lines. Keys match without regard to case, and CRLF, a lone
// LF or a lone CR ends a line.
TEST(XStrValues, ColourAndTextValues) {
    TRegValue v;
    TDM::GetXStrValue("COLOR=255\r\nNAME=x", "color", v);
    EXPECT_EQ(v.asInt(), 255);
    // A missing key, a zero, a non-number and an empty string all give the default colour. Since v
    // still holds 255 from the call above, the default must really be written into it.
    for (const char* text : {"NAME=x", "COLOR=0", "COLOR=abc", ""}) {
        TDM::GetXStrValue(text, "COLOR", v);
        EXPECT_EQ(v.asInt(), 0xFFAF80) << text;
    }
    TDM::GetXStrValue("a=1\nname=東京", "NAME", v);
    EXPECT_EQ(v.asString(), "東京");
    // Only the first equals sign separates key and value, so B=2=3 yields 2=3.
    EXPECT_EQ(TDM::GetTextValue("A=1\rB=2=3", "b"), "2=3");
}

// Once a level has rows in JOBCONTROL2, only the procedures listed for it are permitted.
// PROC_OPTION is a comma-separated list: an empty option asks for the procedure alone, and any
// other must be in the list.
TEST_F(Company, JobControlOfTheSystemDatabase) {
    auto& sys = systemDb();
    dmtest::addRows(sys, "INSERT INTO JOBCONTROL2 (LEVELNO, PROC_ID, PROC_OPTION) VALUES (3, 'RENDO', 'A,B');\n"
                  "INSERT INTO JOBCONTROL2 (LEVELNO, PROC_ID, PROC_OPTION) VALUES (1003, 'OTHER', '');\nCOMMIT;");
    ASSERT_TRUE(dm->fnAccDefConnected("", true));
    SystemDef.JobLevel = 2;
    EXPECT_TRUE(dm->SetJobControl("ANY", "")) << "a level without rows is free";
    SystemDef.JobLevel = 3;
    EXPECT_TRUE(dm->SetJobControl("RENDO", ""));
    EXPECT_TRUE(dm->SetJobControl("RENDO", "B"));
    EXPECT_FALSE(dm->SetJobControl("RENDO", "C"));
    EXPECT_FALSE(dm->SetJobControl("OTHER", ""));
    // Level 3 is now looked up as 1003, whose only row is OTHER, so the call refused just before
    // succeeds.
    AccInf.IryouHoujin = true;  // medical data: the level plus 1000
    EXPECT_TRUE(dm->SetJobControl("OTHER", ""));
    EXPECT_FALSE(dm->IBTransactionDEF.isActive());
}

// Follows two routes to a facility: the operator's own default from OPDEFSISETU, and for a medical
// corporation without one, the head office '00'.
TEST_F(Company, DefaultFacilityOfARestrictedOperatorAndOfAMedicalCorporation) {
    script("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10001, '01');\n"
           "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10001, '01');\n"
           "INSERT INTO SISETUMST (SCODE, SNAME, MB_JIGYOU) VALUES ('00', '本部', 0);\nCOMMIT;");
    connect();
    // This test does not call fnGetAccInfo, so the settings it depends on are put into AccInf by
    // hand.
    AccInf.SITEN = 1;
    EXPECT_TRUE(dm->fnGetExistsOpeDefSisetu());
    std::string name;
    dm->GetOpeDefSisetu(name);
    EXPECT_EQ(name, "本店");
    EXPECT_EQ(SystemDef.DefSisetuCode, "01");
    // The colour comes from COLOR=255 in the XSTR of facility 01. Facility 00 has no XSTR entry,
    // so further down the default 0xFFAF80 applies.
    EXPECT_EQ(SystemDef.SisetuColor, 255);

    // OPDEFSISETU has a row for operator 10001 only, so changing the key is enough to remove the
    // default.
    SystemDef.OpKey = 10002;  // no default facility
    EXPECT_FALSE(dm->fnGetExistsOpeDefSisetu());
    AccInf.IryouHoujin = true;
    dm->GetOpeDefSisetu(name);
    EXPECT_EQ(name, "本部");
    EXPECT_EQ(SystemDef.SisetuCode, "00");
    EXPECT_EQ(SystemDef.SisetuColor, 0xFFAF80);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Company, VersionExistenceAndJournalCounts) {
    script("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, HIZUKE, MNUM, KCODE, R_KCODE, SCODE) VALUES (1, 1, 0, 1, '2024-04-01', 1, '1101', '1101', '01');\n"
           "INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, HIZUKE, MNUM, KCODE, R_KCODE, SCODE) VALUES (2, 1, 0, 2, '2024-04-01', 1, '1101', '1101', '01');\n"
           "INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, HIZUKE, MNUM, KCODE, R_KCODE, SCODE) VALUES (3, 2, 0, 1, '2024-04-01', 1, '1101', '4101', '01');\n"
           "INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, HIZUKE, MNUM, KCODE, R_KCODE, SCODE) VALUES (4, 3, 0, 2, '2024-04-01', 1, '1101', '5101', '01');\n"
           "INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, HIZUKE, MNUM, KCODE, R_KCODE, SCODE) VALUES (5, 4, 1, 1, '2024-04-01', 1, '1101', '5101', '02');\n"
           "COMMIT;");
    connect();
    std::string v;
    dm->fnGetDataBaseVer(v);
    EXPECT_EQ(v, "12.0.0");
    EXPECT_TRUE(dm->fnExistence_Table("TUSIN_ID"));
    EXPECT_FALSE(dm->fnExistence_Table("NO_SUCH_TABLE"));
    EXPECT_TRUE(dm->fnExistence_Field("ACCDEF1", "CLOUD_LINE"));
    EXPECT_FALSE(dm->fnExistence_Field("ACCDEF1", "NO_SUCH"));

    EXPECT_EQ(dm->GetYukouSiwakeCount("01"), 4);
    // Valid entries are summed from SISETUMST.SIWAKECOUNT and not counted in SIWAKE: 4 for
    // facility 01 plus 6 for 02 gives 10, although only four lines here have DELFLG 0.
    EXPECT_EQ(dm->GetYukouSiwakeCount(" "), 10) << "blank: all facilities";
    EXPECT_EQ(dm->GetUpDelSiwakeCount(""), 1);
    std::int32_t valid = 0, changed = 0;
    // The total is the sum of the two output values: 10 valid ones plus the one line with DELFLG
    // 1.
    EXPECT_EQ(dm->GetSiwakeCount("", valid, changed), 11);
    EXPECT_EQ(valid, 10);
    EXPECT_EQ(changed, 1);
    // The cash book counts its four valid cash lines, the cash-against-cash pair once: 4 - 1.
    AppType = 3;
    // The cash book finds its lines by this code, which is set by hand because the settings were
    // not loaded.
    AccInf.GenkinCode = "1101";
    EXPECT_EQ(dm->GetYukouSiwakeCount(""), 3);
    AppType = 4;
    // For this AppType the result is -1 and not a count, so callers must not add it up.
    EXPECT_EQ(dm->GetYukouSiwakeCount(""), -1);
    EXPECT_FALSE(dm->IBTransactionDAT.isActive());

    script("DELETE FROM ACCVERSION;\nCOMMIT;");
    connect();
    // The string still holds 12.0.0 from above, so an empty ACCVERSION must overwrite it with
    // zeros and not leave it alone.
    dm->fnGetDataBaseVer(v);
    EXPECT_EQ(v, "0.0.0");
}

}  // namespace

TEST_F(Company, TheEngineCacheOfACompanyFollowsTheSizeOfItsChart) {
    // Cache pages in effect: the least for a small chart, about 900 plus a page for every 20
    // accounts and sub-accounts in between, the most past that.
    int subAccounts = 0;
    // Adds sub-accounts, reconnects and returns the page count of the new attachment. The
    // reconnect is needed because the size is chosen while connecting.
    auto pagesAfterAdding = [&](int more) {
        // Adding subAccounts to the row number continues the codes where the previous call
        // stopped: the first batch is 000001 to 030000, the second starts at 030001, so no code
        // repeats. The cross join only supplies enough rows for FIRST to cut from.
        if (more > 0)
            script("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) SELECT FIRST " + std::to_string(more) +
                   " '1101', LPAD(ROW_NUMBER() OVER () + " + std::to_string(subAccounts) +
                   ", 6, '0'), 'x' FROM RDB$TYPES A CROSS JOIN RDB$TYPES B;\nCOMMIT;");
        subAccounts += more;
        connect();
        return scalar(dm->IBDatabaseDAT, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE");
    };
    // With just the four accounts of kCompany the formula gives 900 + 4 / 20 = 900, which is
    // raised to the minimum of 1536.
    EXPECT_EQ(pagesAfterAdding(0), "1536");
    // The 30004 are 30000 sub-accounts and four accounts; integer division gives 1500, so 2400
    // pages, between the two limits.
    EXPECT_EQ(pagesAfterAdding(30000), std::to_string(900 + 30004 / 20));
    // Now 45004 / 20 = 2250, and 900 more makes 3150, which is cut to the maximum of 3072.
    EXPECT_EQ(pagesAfterAdding(15000), "3072");
    // The reopened attachment is the one the data module goes on with.
    EXPECT_EQ(scalar(dm->IBDatabaseDAT, "SELECT SHOUGOU FROM ACCDEF1"), "株式会社テスト");
    EXPECT_TRUE(ui.shown.empty());
}
