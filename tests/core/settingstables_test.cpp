/*
 * Checks how typed settings become stored text and come back, first as plain conversions and then
 * through the tables ACCREG, ACCREG_BLOB_BINARY, MSD_HOUKOKU and SYSREG. A type name such as 整数 or
 * 日付 travels with each value and decides its text form; a getter that finds no row stores the
 * default and returns it. The database tests share the data module's open connections and
 * transactions. The ACCREG routines join a transaction that is already active and otherwise end
 * the one they start, whereas the MSD_HOUKOKU reader commits whatever is open. The last tests
 * cover the query factories and a rival insert of the same key.
 */
#include "core/settingstables.h"

#include "core/queryfactory.h"
#include "platform/folders.h"
#include "tests/core/dmtest.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using dmtest::scalar;

namespace {

// Keeps both the system and the company database connected for the whole test, because the
// routines under test work on the data module's connections and take no file name.
class Settings : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        systemDb();
        companyDb();
        ASSERT_TRUE(dm->fnAccDefConnected("", true));
        ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    }
    // Returns the row as type|text, for example 整数|5, so one comparison covers both columns.
    // COALESCE is needed because joining a NULL text with || would make the whole result NULL. An
    // absent row comes back as <no row>.
    std::string accRow(const std::string& group, const std::string& code) {
        return scalar(dm->IBDatabaseDAT, "SELECT ATYPE || '|' || COALESCE(ATEXT, '<null>') FROM ACCREG WHERE AGROUP = '" +
                                             group + "' AND ACODE = '" + code + "'");
    }
    // Same form as accRow, but SYSREG rows are also keyed by operator code, so the same setting
    // can exist once per operator.
    std::string sysRow(int op, const std::string& code) {
        return scalar(dm->IBDatabaseDEF, "SELECT STYPE || '|' || COALESCE(STEXT, '<null>') FROM SYSREG WHERE OPCODE = " +
                                             std::to_string(op) + " AND SCODE = '" + code + "'");
    }
};

// Dereferences the result without a check, so it may be given existing dates only.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

}  // namespace

TEST(RegValue, TextsOfEachTypeAndBack) {
    struct Case {
        const char* type;
        TRegValue value;
        std::string text;
        // Kept apart from value because the round trip is not exact for an empty text, which is
        // stored as "" and read as " ".
        TRegValue readBack;
    } cases[] = {
        {"文字", TRegValue("株式会社"), "株式会社", TRegValue("株式会社")},
        {"文字", TRegValue(""), "", TRegValue(" ")},  // an empty text comes back as one blank
        {"論理", TRegValue(true), "TRUE", TRegValue(true)},
        {"論理", TRegValue(false), "FALSE", TRegValue(false)},
        {"日付", TRegValue(ymd(2024, 2, 29)), "2024/02/29", TRegValue(ymd(2024, 2, 29))},
        {"日付", TRegValue(Date()), "", TRegValue(Date())},
        {"整数", TRegValue(-42), "-42", TRegValue(-42)},
        {"金額", TRegValue(*Currency::parse("-1234.5")), "-1234.5", TRegValue(*Currency::parse("-1234.5"))},
        {"実数", TRegValue(0.1), "0.1", TRegValue(0.1)},
        {"日時", TRegValue(Date::fromYmdHms(2024, 4, 1, 9, 5, 7)), "2024/04/01 09:05:07",
         TRegValue(Date::fromYmdHms(2024, 4, 1, 9, 5, 7))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegValueToText(c.value, c.type, TRegTable::AccReg), c.text) << c.type;
        EXPECT_EQ(RegTextToValue(c.text, c.type, TRegTable::AccReg), c.readBack) << c.type << " " << c.text;
    }
    // Unreadable texts give 0; unknown types give their marker and write nothing.
    EXPECT_EQ(RegTextToValue("abc", "整数", TRegTable::AccReg), TRegValue(0));
    // There is no month 13, so the text cannot be read and the empty date comes back.
    EXPECT_EQ(RegTextToValue("2024/13/01", "日付", TRegTable::AccReg), TRegValue(Date()));
    EXPECT_EQ(RegTextToValue("x", "金額", TRegTable::AccReg), TRegValue(Currency()));
    // The marker is an ordinary text value, so a reader of an unknown type gets a string whatever
    // kind it expected.
    EXPECT_EQ(RegTextToValue("x", "画像", TRegTable::AccReg), TRegValue("Data Type Error"));
    // nullopt differs from the empty text: an empty date legitimately gives "", while nullopt says
    // that no text exists for this type.
    EXPECT_EQ(RegValueToText(TRegValue(5), "画像", TRegTable::AccReg), std::nullopt);
    // SYSREG and MSD_HOUKOKU know no real numbers and no date-times; SYSREG reads "TRUE" exactly.
    EXPECT_EQ(RegTextToValue("1.5", "実数", TRegTable::SysReg), TRegValue("Data Type Error"));
    EXPECT_EQ(RegValueToText(TRegValue(1.5), "日時", TRegTable::MsdHoukoku), std::nullopt);
    EXPECT_EQ(RegTextToValue("true", "論理", TRegTable::AccReg), TRegValue(true));
    EXPECT_EQ(RegTextToValue("true", "論理", TRegTable::MsdHoukoku), TRegValue(true));
    EXPECT_EQ(RegTextToValue("true", "論理", TRegTable::SysReg), TRegValue(false));
    EXPECT_EQ(RegTextToValue("TRUE", "論理", TRegTable::SysReg), TRegValue(true));
    // A value of another kind is converted to the named type.
    EXPECT_EQ(RegValueToText(TRegValue("7"), "整数", TRegTable::AccReg), "7");
    // The named type wins over the kind of the value: the integer 1 becomes TRUE, not 1.
    EXPECT_EQ(RegValueToText(TRegValue(1), "論理", TRegTable::AccReg), "TRUE");
    EXPECT_EQ(RegValueToText(TRegValue(12), "文字", TRegTable::AccReg), "12");
}

TEST(RegValue, SmallConversions) {
    EXPECT_TRUE(IsTrueText("True"));
    // Letter case is ignored but blanks are not trimmed, so one trailing blank makes the text
    // false.
    EXPECT_FALSE(IsTrueText("TRUE "));
    EXPECT_EQ(BoolToTrueFalse(false), "FALSE");
    const Date d = Date::fromYmdHms(2024, 4, 1, 9, 5, 7);
    // The first argument selects the form: 2 gives a two-digit year, 4 a four-digit year, and 0
    // adds hours and minutes but drops the seconds.
    EXPECT_EQ(DateToRegText(2, d), "24/04/01");
    EXPECT_EQ(DateToRegText(4, d), "2024/04/01");
    EXPECT_EQ(DateToRegText(0, d), "2024/04/01 09:05");
    EXPECT_EQ(DateToRegText(4, Date()), "");
    EXPECT_EQ(StrToCurrDef0("12.3456"), *Currency::parse("12.3456"));
    // Currency has four decimals. A fifth makes the text unreadable and gives 0; it is not rounded
    // to 12.3457.
    EXPECT_EQ(StrToCurrDef0("12.34567"), Currency());
    EXPECT_EQ(StrToDateDef0("2024/4/1"), ymd(2024, 4, 1));
    // The order day.month.year with dots is not accepted and gives the empty date.
    EXPECT_EQ(StrToDateDef0("1.4.2024"), Date());
}

TEST_F(Settings, AccRegValuesOfEachTypeAreWrittenAndReadBack) {
    // The values sit at awkward places: half-width kana, the largest 32-bit integer, an amount
    // with all four decimals used, a small negative exponent and a time with seconds.
    const TRegValue values[] = {TRegValue("ｶﾅ漢字①"), TRegValue(true), TRegValue(ymd(2023, 12, 31)), TRegValue(2147483647),
                                TRegValue(*Currency::parse("99999999999.9999")), TRegValue(-2.5e-7),
                                TRegValue(Date::fromYmdHms(2024, 2, 29, 23, 59, 58))};
    const char* types[] = {"文字", "論理", "日付", "整数", "金額", "実数", "日時"};
    for (std::size_t i = 0; i < std::size(types); ++i) {
        // The type name doubles as the key, so every type gets a row of its own.
        funcPutAccReg("基本設定", types[i], types[i], values[i]);
        TRegValue back;
        // The default could not be read as a number or a date, so falling back to it would show up
        // in the comparison below.
        funcGetAccReg("基本設定", types[i], types[i], back, "never used");
        EXPECT_EQ(back, values[i]) << types[i];
        EXPECT_EQ(accRow("基本設定", types[i]).substr(0, std::string(types[i]).size()), types[i]);
    }
    funcDelAccReg("基本設定", "整数");
    EXPECT_EQ(accRow("基本設定", "整数"), "<no row>");
    EXPECT_FALSE(dm->IBTransactionDAT.isActive()) << "each routine ended what it started";
}

TEST_F(Settings, MissingAccRegKeyIsStoredWithItsDefault) {
    // Reading has a side effect here: the missing key is inserted with type 整数 and text 5. The
    // second call passes 7 and still gets 5, because a stored row beats the default.
    TRegValue v;
    funcGetAccReg("基本設定", "合算データ区分", "整数", v, "5");
    EXPECT_EQ(v, TRegValue(5));
    EXPECT_EQ(accRow("基本設定", "合算データ区分"), "整数|5");
    funcGetAccReg("基本設定", "合算データ区分", "整数", v, "7");
    EXPECT_EQ(v, TRegValue(5)) << "read again without writing";

    funcGetAccReg("通信設定", "名前", "文字", v, "");
    EXPECT_EQ(v, TRegValue(" "));
    // The table holds an empty text; the blank in the value above arises on reading and is not
    // stored.
    EXPECT_EQ(accRow("通信設定", "名前"), "文字|");

    // An unknown type does not stop the insert. The row keeps the type name and the default as
    // given, while the caller receives the marker.
    funcGetAccReg("通信設定", "未知", "画像", v, "x");
    EXPECT_EQ(v, TRegValue("Data Type Error"));
    EXPECT_EQ(accRow("通信設定", "未知"), "画像|x");
}

TEST_F(Settings, WritingKeepsTheStoredTypeName) {
    funcPutAccReg("基本設定", "フラグ", "文字", TRegValue("abc"));
    // The update replaces the text alone, so the row says 文字 although it now holds a truth value.
    funcPutAccReg("基本設定", "フラグ", "論理", TRegValue(true));
    EXPECT_EQ(accRow("基本設定", "フラグ"), "文字|TRUE");
    TRegValue v;
    // The type passed by the caller decides the reading. Going by the stored 文字 would return the
    // text TRUE instead of a boolean.
    funcGetAccReg("基本設定", "フラグ", "論理", v, "");
    EXPECT_EQ(v, TRegValue(true));
    // A date 0 is stored empty and reads back as 0; an unknown type writes an empty text.
    funcPutAccReg("基本設定", "日", "日付", TRegValue(Date()));
    EXPECT_EQ(accRow("基本設定", "日"), "日付|");
    funcGetAccReg("基本設定", "日", "日付", v, "");
    EXPECT_EQ(v, TRegValue(Date()));
    funcPutAccReg("基本設定", "日", "何か", TRegValue(5));
    EXPECT_EQ(accRow("基本設定", "日"), "日付|");
}

TEST_F(Settings, CallerTransactionIsJoinedAndErrorsRollBackOnlyWhatTheRoutineStarted) {
    dm->IBTransactionDAT.start();
    // With a transaction already active the routine neither commits nor rolls back, so its row
    // stands or falls with the caller's transaction.
    funcPutAccReg("基本設定", "A", "整数", TRegValue(1));
    EXPECT_TRUE(dm->IBTransactionDAT.isActive());
    dm->IBTransactionDAT.rollback();
    EXPECT_EQ(accRow("基本設定", "A"), "<no row>") << "the caller's rollback undid it";

    // A value that does not fit the column: the error reaches the caller, nothing is left behind.
    EXPECT_THROW(funcPutAccReg("基本設定", std::string(200, 'k'), "文字", TRegValue("x")), db::Error);
    EXPECT_FALSE(dm->IBTransactionDAT.isActive());
}

TEST_F(Settings, PicturesAndMemosInTheBlobTable) {
    testsupport::TempDir dir("rendo-blob");
    // The length of 20 is given because the data contains zero bytes; built from the literal
    // alone, the string would end after the first four bytes.
    std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0binary\x00\x01\xFF", 20);
    coretest::spit(dir.file("logo.jpg"), jpeg);
    funcPutAccRegBlob("会社", "ロゴ", "JPG", dir.file("logo.jpg").string());

    TRegValue first, second;
    // The request names 文字, yet a picture file comes back because the row was stored as JPG. This
    // is the reverse of ACCREG, where the caller's type decides.
    funcGetAccRegBlob("会社", "ロゴ", "文字", first);  // the stored type decides
    funcGetAccRegBlob("会社", "ロゴ", "文字", second);
    const fs::path p1(first.asString()), p2(second.asString());
    EXPECT_EQ(p1.parent_path(), platform::tempDir());
    EXPECT_EQ(p1.extension(), ".jpg");
    EXPECT_THAT(p1.filename().string(), testing::StartsWith("accreg-"));
    EXPECT_NE(p1, p2) << "every read makes a file of its own";
    EXPECT_EQ(coretest::slurp(p1), jpeg);
    struct stat st{};
    ASSERT_EQ(::stat(p1.c_str(), &st), 0);
    // Only the owner may read or write the file, which matters because it lies in the general
    // temporary folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The files stay after reading, so whoever asked for them has to delete them.
    fs::remove(p1);
    fs::remove(p2);

    funcPutAccRegBlob("会社", "メモ", "メモ", "一行目\n二行目");
    TRegValue memo("unchanged");
    funcGetAccRegBlob("会社", "メモ", "メモ", memo);
    // Line ends become CR LF, and the last line gets one too although the input had none.
    EXPECT_EQ(memo, TRegValue("一行目\r\n二行目\r\n"));

    // Another type stores no object; reading it, or a missing row, leaves the value.
    funcPutAccRegBlob("会社", "メモ", "他", "x");
    memo = TRegValue("unchanged");
    funcGetAccRegBlob("会社", "メモ", "メモ", memo);
    funcGetAccRegBlob("会社", "なし", "メモ", memo);
    EXPECT_EQ(memo, TRegValue("unchanged"));
    EXPECT_EQ(scalar(dm->IBDatabaseDAT, "SELECT FTYPE FROM ACCREG_BLOB_BINARY WHERE FKEY = 'メモ' AND FVALUE IS NULL"), "他");

    // The picture file cannot be opened, and the error passes to the caller with no transaction
    // left active.
    EXPECT_THROW(funcPutAccRegBlob("会社", "ロゴ", "BMP", dir.file("missing.bmp").string()), std::system_error);
    EXPECT_FALSE(dm->IBTransactionDAT.isActive());
}

TEST_F(Settings, MedicalReportSettingsCommitTheCompanyTransaction) {
    EXPECT_FALSE(IsZaidanTokuteiHoujin());
    EXPECT_FALSE(IsKikinAri());
    // Asking the question was enough to store the default 無.
    EXPECT_EQ(scalar(dm->IBDatabaseDAT, "SELECT MDTYPE || '|' || MDTEXT1 FROM MSD_HOUKOKU WHERE MDCODE = '基金'"), "文字|無");

    dm->IBTransactionDAT.start();
    funcPutAccReg("基本設定", "B", "整数", TRegValue(2));
    TRegValue v;
    // The pending B row is committed along with the reading, so a caller cannot roll back earlier
    // work once this has been called.
    GetMsdHoukokuValue("法人概要", "基金", "文字", v, "無");
    EXPECT_FALSE(dm->IBTransactionDAT.isActive()) << "this reader commits whatever is open";
    EXPECT_EQ(accRow("基本設定", "B"), "整数|2");

    db::Transaction tr(dm->IBDatabaseDAT);
    tr.start();
    // An UPDATE suffices because both rows exist by now. The statement is executed twice, and
    // between the runs only its parameters change.
    db::Statement up(tr, "UPDATE MSD_HOUKOKU SET MDTEXT1 = :T WHERE MDGROUP = '法人概要' AND MDCODE = :C");
    up.setString("T", "有").setString("C", "基金");
    up.execute();
    up.setString("T", "特定").setString("C", "医療法人");
    up.execute();
    tr.commit();
    EXPECT_TRUE(IsKikinAri());
    EXPECT_TRUE(IsZaidanTokuteiHoujin());
}

TEST_F(Settings, SysRegValuesPerOperatorAndDefaults) {
    struct Case {
        const char* type;
        TRegValue value;
    } cases[] = {{"文字", TRegValue("試　算　表")}, {"論理", TRegValue(true)}, {"日付", TRegValue(ymd(2024, 1, 31))},
                 {"整数", TRegValue(9)}, {"金額", TRegValue(*Currency::parse("0.0001"))}};
    for (const auto& c : cases) {
        // Without an operator code the row is filed under 10001, as the check below shows.
        ASSERT_TRUE(dm->funcPutSysReg(c.type, c.type, c.value));
        TRegValue back;
        ASSERT_TRUE(dm->funcGetSysReg(c.type, c.type, back, "x"));
        EXPECT_EQ(back, c.value) << c.type;
        EXPECT_EQ(sysRow(10001, c.type).substr(0, std::string(c.type).size()), c.type);
    }
    TRegValue v;
    // This overload takes the operator code before the default, so the row goes to 19999 and none
    // appears under 10001.
    ASSERT_TRUE(dm->funcGetSysReg("データ破損チェック区", "整数", v, 19999, "1"));
    EXPECT_EQ(v, TRegValue(1));
    EXPECT_EQ(sysRow(19999, "データ破損チェック区"), "整数|1");
    EXPECT_EQ(sysRow(10001, "データ破損チェック区"), "<no row>");
    // SYSREG reads nothing but an exact TRUE as true. Storing the text as it came, in lower case,
    // would therefore read back as false.
    dm->funcPutSysReg("論理", "論理", TRegValue("true"));
    dm->funcGetSysReg("論理", "論理", v, "");
    EXPECT_EQ(v, TRegValue(true)) << "a text value is converted to the type when written";
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(dm->IBTransactionDEF.isActive());
}

TEST_F(Settings, SysRegFailureIsReportedAndLeavesTheValue) {
    const std::string tooLong(200, 'k');  // more than SCODE holds
    TRegValue v("before");
    // Unlike the ACCREG routines, the SYSREG ones catch the database error, show it and return
    // false. The caller must check the result, since v keeps its old content.
    EXPECT_FALSE(dm->funcGetSysReg(tooLong, "整数", v, "1"));
    EXPECT_EQ(v, TRegValue("before"));
    EXPECT_FALSE(dm->funcPutSysReg(tooLong, "整数", TRegValue(1)));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("システム共通変数の取得に失敗しました。\r\r[詳細情報]"));
    EXPECT_THAT(ui.shown[1].text, testing::StartsWith("システム共通変数の保存に失敗しました。\r\r[詳細情報]"));
    EXPECT_THAT(logText("ErrFbAccess.txt"), testing::HasSubstr("Error=TDM.funcPutSysReg [335544569]"));
    EXPECT_FALSE(dm->IBTransactionDEF.isActive());
}

TEST_F(Settings, QueryFactoriesBindToTheNamedDatabase) {
    auto def = CreateIBQuery("ACCDEF", true);
    auto dat = CreateIBQuery("ACCDAT", false);
    // The number picks the transaction: 1 binds to the snapshot transaction IBTransactionDATSS, 2
    // to the ordinary IBTransactionDAT.
    auto snap = CreateIBSQL("ACCDAT", 1);
    auto plain = CreateIBSQL("ACCDAT", 2);
    ASSERT_TRUE(def && dat && snap && plain);
    dm->IBTransactionDEF.start();
    def->setSql("SELECT COUNT(*) FROM OPERATOR WHERE GROUPID = 1");
    def->execute();
    ASSERT_TRUE(def->fetch());
    EXPECT_EQ(def->field(0).asInt(), 1);
    dm->IBTransactionDEF.commit();

    // The snapshot statement keeps seeing what was there when its transaction began.
    dm->IBTransactionDATSS.start();
    dm->IBTransactionDAT.start();
    snap->setSql("SELECT COUNT(*) FROM OPINF");
    plain->setSql("SELECT COUNT(*) FROM OPINF");
    dat->setSql("DELETE FROM OPINF");
    snap->execute();
    snap->fetch();
    EXPECT_EQ(snap->field(0).asInt(), 2);
    dat->execute();
    dm->IBTransactionDAT.commit();
    // The commit ended the transaction that plain is bound to, so a new one is needed before it
    // can run. Being newer than the delete, it sees 0 rows, while the snapshot still counts 2.
    dm->IBTransactionDAT.start();
    plain->execute();
    plain->fetch();
    EXPECT_EQ(plain->field(0).asInt(), 0);
    snap->execute();
    snap->fetch();
    EXPECT_EQ(snap->field(0).asInt(), 2);
    dm->IBTransactionDAT.commit();
    dm->IBTransactionDATSS.commit();

    DM = nullptr;
    EXPECT_EQ(CreateIBQuery("ACCDEF", false), nullptr);
    // The global pointer is restored at once, as later code reaches the data module through it.
    DM = dm.get();
}

// Two clerks opening a company that was never used write the same default rows. The other
// clerk's row, committed between this clerk's read and its insert, counts: read (the getters) or
// written over (the putters), never a key error. A trigger stands in for the other clerk: before
// the first insert of a key it inserts that key in a transaction of its own and commits.
TEST_F(Settings, ARowAnotherClerkWroteBetweenTheReadAndTheInsertCounts) {
    // The inner insert fires the same trigger again, so the session variable is set first to stop
    // the recursion. The autonomous transaction commits the rival row at once, and the original
    // insert then meets an existing key. NEW supplies that key, so one trigger serves whatever key
    // a case uses.
    auto otherClerk = [this](const std::string& table, const std::string& columns, const std::string& values) {
        db::Transaction tr(dm->IBDatabaseDAT);
        tr.start();
        db::Statement ddl(tr, "CREATE TRIGGER OTHER_CLERK_" + table + " FOR " + table +
                                  " BEFORE INSERT AS BEGIN\n"
                                  "  IF (RDB$GET_CONTEXT('USER_SESSION', 'OTHER_CLERK') IS NULL) THEN BEGIN\n"
                                  "    RDB$SET_CONTEXT('USER_SESSION', 'OTHER_CLERK', '1');\n"
                                  "    IN AUTONOMOUS TRANSACTION DO INSERT INTO " + table + " (" + columns + ") VALUES (" +
                                  values + ");\n"
                                  "  END\nEND");
        ddl.execute();
        // The trigger is committed before any case runs, so the routines' own transactions find it
        // in force.
        tr.commit();
    };
    // The rival text 7 differs from the default 0 and from the written 3 below, so the result
    // tells whose value won.
    otherClerk("ACCREG", "AGROUP, ACODE, ATYPE, ATEXT", "NEW.AGROUP, NEW.ACODE, NEW.ATYPE, '7'");
    otherClerk("MSD_HOUKOKU", "MDGROUP, MDCODE, MDTYPE, MDTEXT1", "NEW.MDGROUP, NEW.MDCODE, NEW.MDTYPE, '有'");
    otherClerk("ACCREG_BLOB_BINARY", "FGROUP, FKEY, FTYPE", "NEW.FGROUP, NEW.FKEY, '他'");
    // call runs the routine, row reads what the table holds afterwards, and want is the expected
    // type|text, or the type alone for the blob table.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::function<std::string()> row;
        std::string want;
    } const cases[] = {
        {"funcGetAccReg reads the other's row",
         [] {
             TRegValue v;
             funcGetAccReg("基本設定", "過去明細取り込み", "整数", v, "0");
             EXPECT_EQ(v, TRegValue(7));
         },
         [this] { return accRow("基本設定", "過去明細取り込み"); }, "整数|7"},
        {"funcPutAccReg writes over it", [] { funcPutAccReg("基本設定", "合算データ数", "整数", TRegValue(3)); },
         [this] { return accRow("基本設定", "合算データ数"); }, "整数|3"},
        {"GetMsdHoukokuValue reads the other's row",
         [] {
             TRegValue v;
             GetMsdHoukokuValue("法人概要", "基金", "文字", v, "無");
             EXPECT_EQ(v, TRegValue("有"));
         },
         [this] { return scalar(dm->IBDatabaseDAT, "SELECT MDTYPE || '|' || MDTEXT1 FROM MSD_HOUKOKU WHERE MDCODE = '基金'"); },
         "文字|有"},
        {"funcPutAccRegBlob writes over it", [] { funcPutAccRegBlob("会社", "メモ", "メモ", "ours"); },
         [this] { return scalar(dm->IBDatabaseDAT, "SELECT FTYPE FROM ACCREG_BLOB_BINARY WHERE FKEY = 'メモ'"); }, "メモ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The variable lives as long as the connection, not the transaction. Clearing it arms the
        // trigger again for the next case.
        scalar(dm->IBDatabaseDAT, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'OTHER_CLERK', NULL) FROM RDB$DATABASE");
        EXPECT_NO_THROW(c.call());
        EXPECT_EQ(c.row(), c.want);
        // Proves that the trigger really fired. Without this check the two putters would pass even
        // if no rival row had been inserted.
        EXPECT_EQ(scalar(dm->IBDatabaseDAT, "SELECT RDB$GET_CONTEXT('USER_SESSION', 'OTHER_CLERK') FROM RDB$DATABASE"), "1")
            << "the other clerk came in between";
        EXPECT_FALSE(dm->IBTransactionDAT.isActive());
    }
}
