// Operator settings: the first sign-on of a new operator, the load and save of SYSDEF and SYSREG,
// the sign-on record and the style strings.
#include "core/datamodule.h"

#include "core/systemini.h"
#include "tests/core/dmtest.h"

#include <QFont>
#include <gmock/gmock.h>

using dmtest::scalar;

namespace {

class OperatorSettings : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        sys = &systemDb();
        ASSERT_TRUE(dm->fnAccDefConnected("", true));
    }
    // The data module lets go of the file meanwhile and reads it afresh afterwards.
    void script(const std::string& sql) {
        dm->IBDatabaseDEF.disconnect();
        dmtest::addRows(*sys, sql);
        ASSERT_TRUE(dm->fnAccDefConnected("", true));
    }
    std::string reg(const std::string& code, std::int32_t key = 10001) {
        return scalar(dm->IBDatabaseDEF, "SELECT STEXT FROM SYSREG WHERE OPCODE = " + std::to_string(key) +
                                             " AND SCODE = '" + code + "'");
    }
    std::string col(const std::string& column) {
        return scalar(dm->IBDatabaseDEF, "SELECT " + column + " FROM SYSDEF WHERE OPCODE = 10001");
    }
    testsupport::TestDatabase* sys = nullptr;
};

TEST_F(OperatorSettings, FirstSignOnCreatesTheOperatorsRowsWithTheDefaults) {
    ASSERT_EQ(col("COUNT(*)"), "0");
    ASSERT_TRUE(dm->fnGetSysDef());
    EXPECT_TRUE(ui.shown.empty());

    // The SYSDEF row of the own edition.
    EXPECT_EQ(col("SANKAKUPLUS"), "1");
    EXPECT_EQ(col("COLHEADERCOLOR"), std::to_string(0xDBDBDB));
    EXPECT_EQ(col("CLIENTCOLOR2"), std::to_string(0xE1F0FF));
    EXPECT_EQ(col("TOTALCOLOR"), std::to_string(0x8EC7FF));
    EXPECT_EQ(col("ACTIVECOLOR"), std::to_string(0x246BFF));
    EXPECT_EQ(col("NETCOLOR1"), std::to_string(0xD7FFD7));
    EXPECT_EQ(col("PLINECOLOR2"), std::to_string(0x7900));
    EXPECT_EQ(col("DICSWITCH || '/' || DICTEKAUTO || '/' || DICTORAUTO"), "0/1/1");
    EXPECT_EQ(SystemDef.SankakuPlus, 1);
    EXPECT_EQ(SystemDef.ColHeaderGradColor1, 0xFFFFFF);
    EXPECT_EQ(SystemDef.ActiveColor, 0x246BFF);

    // The dictionary values are written before they are read: the load returns them, not the
    // read defaults (摘要＿自動開く区分 reads with default 0).
    EXPECT_EQ(reg("摘要＿自動開く区分"), "1");
    EXPECT_EQ(SystemDef.TekiyoAutoOpen, 1);
    EXPECT_EQ(SystemDef.TorihikiAutoOpen, 1);
    EXPECT_EQ(SystemDef.TekiyoDicOpen, 1);
    // Keys read for the first time are stored with their defaults.
    EXPECT_EQ(reg("試算表タイトル"), "試　算　表");
    EXPECT_EQ(SystemDef.SisanTitle, "試　算　表");
    EXPECT_EQ(SystemDef.PLTitles[2], "損益");
    EXPECT_EQ(SystemDef.HanbaiTitles[0], "");
    EXPECT_EQ(SystemDef.HanbaiTitles[1], "販売費・一般管理費");
    EXPECT_EQ(reg("サーバのデータの場所"), "0");
    EXPECT_EQ(SystemDef.SisanBSKaipageKbn, 1);
    EXPECT_EQ(SystemDef.SiwakeDateFocus, 2);
    // The group-wide data-check switch lives under group × 10000 + 9999.
    EXPECT_EQ(reg("データ破損チェック区", 19999), "1");
    EXPECT_EQ(SystemDef.DataCheckMode, 1);
    // The system database's version comes with the load.
    EXPECT_EQ(SystemDef.SysDbVerMajor, 12);

    // The second sign-on reads the row and keeps it.
    SystemDef.TekiyoAutoOpen = 0;
    ASSERT_TRUE(dm->fnGetSysDef());
    EXPECT_EQ(col("COUNT(*)"), "1");
    EXPECT_EQ(SystemDef.TekiyoAutoOpen, 1);
}

TEST_F(OperatorSettings, PartnerEditionDefaults) {
    OemType = 1;
    ASSERT_TRUE(dm->fnGetSysDef());
    EXPECT_EQ(col("DICSWITCH || '/' || DICTEKAUTO || '/' || DICTORAUTO"), "2/2/0");
    EXPECT_EQ(reg("摘要＿辞書開く区分"), "0");  // the second series overrides the first
    EXPECT_EQ(reg("部門コード桁数"), "1");
    EXPECT_EQ(SystemDef.BumonKeta, 1);
    EXPECT_EQ(SystemDef.SiwakeDateFocus, 1);
    EXPECT_EQ(SystemDef.Reserve4Bit7, 1);
    EXPECT_EQ(SystemDef.MotochoTitleKbn, 1);
}

TEST_F(OperatorSettings, LoadSubstitutesColoursSplitsBitsAndSaveWritesThemBack) {
    script("INSERT INTO SYSDEF (OPCODE, COLHEADERGRADCOLOR1, COLHEADERGRADCOLOR2, RESERVE4, SHOUHYOU, FONTNAME, FONTSIZE) "
                   "VALUES (10001, 0, 0, 48 + 512, 7, 'ＭＳ Ｐゴシック', 12);\n"
                   "INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (10001, '消費税コード印刷区分', '整数', '0');\n"
                   "INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2, RESERVE3, SSTR) VALUES (10, 1, 2, 3, 'NAME=テスト会計' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'TEL=03-1234');\n"
                   "INSERT INTO SYSTEMINI (REC, RESERVE1) VALUES (20, 1);\nCOMMIT;");
    SystemDef.DefaultFont = std::make_shared<QFont>("DejaVu Sans", 10);
    ASSERT_TRUE(dm->fnGetSysDef());
    EXPECT_EQ(SystemDef.ColHeaderGradColor1, 0xFFFFFF);
    EXPECT_EQ(SystemDef.ColHeaderGradColor2, 0xBBBBBB);
    EXPECT_EQ(SystemDef.Reserve4Bit56, 1) << "bits 5 and 6 both set";
    EXPECT_EQ(SystemDef.Reserve4Bit10, 1);
    EXPECT_EQ(SystemDef.ZeiCodePrintKbn, 1) << "forced in the own edition";
    EXPECT_EQ(SystemDef.CompanyName, "テスト会計");
    EXPECT_EQ(SystemDef.CompanyTel, "03-1234");
    EXPECT_EQ(SystemDef.SysIni10Reserve3, 3);
    EXPECT_EQ(SystemDef.AllSisetuSwitch, 1);
    // The Windows font stands for the installed Japanese font.
    ASSERT_TRUE(SystemDef.UserFont);
    EXPECT_EQ(SystemDef.UserFont->family().toStdString(), "Noto Sans CJK JP");
    EXPECT_EQ(SystemDef.UserFont->pointSize(), 12);

    SystemDef.PrinterName = "PDF";
    ASSERT_TRUE(dm->fnPutSysDef());
    EXPECT_EQ(col("COLHEADERGRADCOLOR1"), std::to_string(0xFFFFFF));
    EXPECT_EQ(col("COLHEADERGRADCOLOR2"), std::to_string(0xBBBBBB));
    EXPECT_EQ(col("RESERVE4"), std::to_string(16 + 512)) << "bit 5 only";
    EXPECT_EQ(col("PRINTERNAME"), "PDF");
    // Mend: Shouhyou is not part of the update, so the accounting program's value survives.
    EXPECT_EQ(col("SHOUHYOU"), "7");
    EXPECT_EQ(reg("消費税コード印刷区分"), "1");
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(OperatorSettings, FontThatIsNotInstalledLeavesTheMainFormsFont) {
    script("INSERT INTO SYSDEF (OPCODE, FONTNAME, FONTSIZE) VALUES (10001, 'No Such Font 123', 14);\nCOMMIT;");
    SystemDef.DefaultFont = std::make_shared<QFont>("DejaVu Sans", 10);
    ASSERT_TRUE(dm->fnGetSysDef());
    ASSERT_TRUE(SystemDef.UserFont);
    EXPECT_EQ(SystemDef.UserFont->family(), SystemDef.DefaultFont->family());
    EXPECT_EQ(SystemDef.UserFont->pointSize(), 10);
}

// Mend: the routines commit only what they started; the caller's transaction stays open and its
// rollback takes their writes back.
TEST_F(OperatorSettings, CallersTransactionIsJoinedAndLeftToIt) {
    dm->IBTransactionDEF.start();
    ASSERT_TRUE(dm->fnGetSysDef());
    EXPECT_TRUE(dm->IBTransactionDEF.isActive());
    ASSERT_TRUE(dm->fnPutSysDef());
    EXPECT_TRUE(dm->IBTransactionDEF.isActive());
    TSystemIniRec row{30, 1, 2, 3, 4, 5, "X"};
    ASSERT_TRUE(dm->SetSysIni(row));
    EXPECT_TRUE(dm->IBTransactionDEF.isActive());
    dm->IBTransactionDEF.rollback();
    EXPECT_EQ(col("COUNT(*)"), "0");
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT COUNT(*) FROM SYSTEMINI WHERE REC = 30"), "0");
}

TEST_F(OperatorSettings, LoadFailureIsReportedAndRolledBack) {
    script("DROP TABLE SYSDEF;\nCOMMIT;");
    EXPECT_FALSE(dm->fnGetSysDef());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("システム情報の取得に失敗しました。\rアプリケーションを終了します。"));
    EXPECT_FALSE(dm->IBTransactionDEF.isActive());
}

TEST_F(OperatorSettings, DeleteLogonInfoRemovesTheRowOfTheApplicationsKey) {
    script("INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (10001, 'PC1', 1, 1);\n"
                   "INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (10002, 'PC1', 1, 2);\nCOMMIT;");
    AppType = 3;
    dm->DeleteLogonInfo();
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT LIST(OPCODE) FROM LOGONUSERLIST"), "10001");
    AppType = 0;
    dm->DeleteLogonInfo();
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT COUNT(*) FROM LOGONUSERLIST"), "0");
}

TEST_F(OperatorSettings, StyleStringsAreInsertedThenUpdated) {
    EXPECT_EQ(dm->GetStyleColorStr(10001, "PRINT1"), "");
    dm->PutStyleColorStr(10001, "PRINT1", "A=1");
    dm->PutStyleColorStr(10001, "PRINT1", "A=2");
    EXPECT_EQ(dm->GetStyleColorStr(10001, "PRINT1"), "A=2");
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT COUNT(*) || '/' || MIN(LINECOLOR3) FROM STYLECOLOR"), "1/-1");
    dm->IBDatabaseDEF.disconnect();
    EXPECT_EQ(dm->GetStyleColorStr(10001, "PRINT1"), "") << "an error gives empty text";
    dm->PutStyleColorStr(10001, "PRINT1", "A=3");
    EXPECT_TRUE(ui.shown.empty()) << "no message";
}

}  // namespace
