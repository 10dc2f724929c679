// The journal-entry writer on a real company database built from the installation scripts (the
// journal procedures and total triggers included) with a small chart: the checks of TestSiwake
// in a table, then an entry written, read back, corrected, deleted and restored.
#include "core/siwakewrite.h"

#include "core/textroutines.h"
#include "tests/core/dmtest.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

// Accounts have an internal code (KCODE) and the code users type (USERCODE): travel expenses are
// 6100 inside and 604 outside. KAMOKU_SZ lists the permitted combinations with a sub-account or
// department, a single blank standing for none. So 604 exists only with department 01 or 02, and
// 103 alone or with sub-account 001 or 002. Many expected values below follow from these ten rows.
const char* const kChart = R"(
INSERT INTO ACCDEF1 (REC, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, BUMON)
  VALUES (1, 'テスト商事', 1, 1, 1, '2024-04-01', '2025-03-31', '2024-04-01', 99, 1, 1);
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', '東京営業部');
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('02', '大阪営業部');
INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG, FUN_LCODE, FUN_RCODE)
  VALUES ('1100', '101', '1110', '1100', '現金', 1, 'B', 11, 12);
INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1200', '103', '1110', '1100', '普通預金', 1, 'B');
INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1570', '151', '1180', '1100', '仮払消費税', 1, 'B');
INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('2170', '251', '2180', '2100', '仮受消費税', 3, 'B');
INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('9999', '999', '9990', '9900', '諸口', 1, 'B');
INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('4100', '401', '4110', '4100', '売上高', 3, 'P');
INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('6100', '604', '6110', '6100', '旅費交通費', 1, 'P');
INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1200', '001', 'みずほ銀行');
INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1200', '002', '三井住友銀行');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1100', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1200', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1200', '001', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1200', '002', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1570', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '2170', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '9999', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '4100', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '6100', ' ', '01');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '6100', ' ', '02');
COMMIT;
)";

// The result is dereferenced without a check, so pass only dates that exist.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// Gives each test a fresh company database, the global settings to match it, and a writer bound to
// the shared data transaction. Because the settings are globals, a test that changes them affects
// every later call in that test.
class SiwakeWrite : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // The table script must run before the procedures that refer to its tables; the chart is
        // passed separately as data.
        auto& c = add({testsupport::schemaScript("companydb.sql"), testsupport::schemaScript("company-procs.sql")},
                      DataFile, false, kChart);
        company = &c;
        SystemDef.DataDir = c.folder().string();
        // The settings are set by hand and must agree with the ACCDEF1 row in the chart: the year
        // runs from 1 April 2024 to 31 March 2025.
        AccInf.KISHU = ymd(2024, 4, 1);
        AccInf.KIMATU = ymd(2025, 3, 31);
        AccInf.KAISI = ymd(2024, 4, 1);
        AccInf.SIME = 99;
        AccInf.DATATYPE = 1;
        AccInf.DataVerMajor = 12;
        // These are user codes, not internal ones, and must match the USERCODE values in the
        // chart. The tax account checks depend on them.
        AccInf.KaribaraiZeiUserCode = "151";
        AccInf.KariukeZeiUserCode = "251";
        AccInf.ShokuchiUserCode = "999";
        AccInf.KobetuGenkaName = "工事";
        ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
        // Writer and tests share this transaction, which is why the tests can tell from isActive
        // whether the writer committed, rolled back or left it open.
        writer.SetTransaction(&dm->IBTransactionDAT);
    }

    // A valid entry: travel expenses of the Tokyo department paid in cash, tax included.
    TSWKREC travel() {
        // The amounts agree with each other: 10000 net plus 10 percent tax of 1000 makes 11000,
        // and the cash side carries the whole 11000. Tests that change the amount must change
        // these parts together.
        TSWKREC e;
        writer.InitSiwakeRec(e, 0, ymd(2024, 6, 15));
        e.L.KCODE = "604";
        e.L.BCODE = "01";
        e.L.TAXCODE = 511;
        e.R.KCODE = "101";
        e.KINGAKU = Currency::fromUnits(11000);
        e.ZEIGAKU = Currency::fromUnits(1000);
        e.L.NUK = Currency::fromUnits(10000);
        e.L.ZEI = Currency::fromUnits(1000);
        e.L.RIT = Currency::fromUnits(10);
        e.R.NUK = Currency::fromUnits(11000);
        e.AUTCALCU = 1;
        // The tab and the line break are there on purpose: the check is expected to strip them
        // from the text.
        e.TEKTEXT = "新幹線\t東京\r\n大阪";
        return e;
    }

    // Reads in a transaction of its own, so it sees only what has been committed. The text for a
    // missing row keeps that case apart from an empty value.
    std::string scalar(const std::string& sql) {
        db::Transaction tr(dm->IBDatabaseDAT);
        tr.start();
        db::Statement s(tr, sql);
        s.execute();
        std::string v = s.fetch() ? s.field(std::size_t{0}).asStringTrimmed() : std::string("<no row>");
        s.close();
        tr.commit();
        return v;
    }
    // Commits by itself, so the change is in place for good before the writer's next transaction
    // starts.
    void exec(const std::string& sql) {
        db::Transaction tr(dm->IBDatabaseDAT);
        tr.start();
        db::Statement s(tr, sql);
        s.execute();
        tr.commit();
    }

    // Points to the database that add returned; the fixture does not own it through this pointer.
    // The lock test uses it to open a second connection.
    testsupport::TestDatabase* company = nullptr;
    TSiwakeWrite writer;
};

// One row of the check table. The change is applied to a valid entry, so the failure can come only
// from that change. A code of 0 means the entry must pass, and mode goes into MessageMode, where 1
// selects other wordings for some failures.
struct CheckCase {
    const char* what;
    std::function<void(TSWKREC&, TSiwakeWrite&)> change;
    std::int32_t code;
    std::string message;
    std::uint8_t mode = 0;
};

}  // namespace

TEST_F(SiwakeWrite, TestSiwakeAnswersTheFirstFailedCheckWithItsCode) {
    // Debit and credit failures have paired codes: 11 and 21 for the account, sub-account or
    // department, 12 and 22 for the tax code. The amount rows mark the limit exactly:
    // 9,999,999,999 passes and 10,000,000,000, one digit longer, fails with 31.
    const std::vector<CheckCase> cases = {
        {"valid", [](TSWKREC&, TSiwakeWrite&) {}, 0, ""},
        {"a day before the start of entry", [](TSWKREC& e, TSiwakeWrite&) { e.HIZUKE = ymd(2024, 3, 31); }, 1,
         "日付が会計期間外または、決算区分の指定が不正です。"},
        {"after the year", [](TSWKREC& e, TSiwakeWrite&) { e.HIZUKE = ymd(2025, 4, 1); }, 1,
         "日付が会計期間外または、決算区分の設定が不正です。", 1},
        {"a closing kind the journal does not know", [](TSWKREC& e, TSiwakeWrite&) { e.KESSAN = 7; }, 1,
         "日付が会計期間外または、決算区分の設定が不正です。", 1},
        {"audited entry", [](TSWKREC& e, TSiwakeWrite&) { AccInf.KANSA_LOCK = 1; e.CTIME = ymd(2024, 7, 1); }, 2,
         "監査済みの仕訳は訂正できません。"},
        {"audited date",
         [](TSWKREC&, TSiwakeWrite&) {
             // The entry is dated 15 June, before the fixed date of 30 June, so its date falls in
             // the audited span although the entry itself has no audit mark.
             AccInf.KANSA_LOCK = 1;
             AccInf.KANSA_DATE = ymd(2024, 7, 1);
             AccInf.KANSA_FIXDATE = ymd(2024, 6, 30);
         },
         3, "日付に監査済みの日付が設定されました。", 1},
        {"audit is not checked for the administrator level",
         [](TSWKREC& e, TSiwakeWrite&) {
             // The lock and the audit mark are the same as in the row that fails with code 2; only
             // the job level differs.
             AccInf.KANSA_LOCK = 1;
             SystemDef.JobLevel = 9;
             e.CTIME = ymd(2024, 7, 1);
         },
         0, ""},
        {"approved entry", [](TSWKREC& e, TSiwakeWrite&) { e.SHONIN_HIZUKE = ymd(2024, 7, 1); }, 40,
         "承認済みの仕訳は訂正できません。"},
        {"unknown cost unit, named as the company names it",
         [](TSWKREC& e, TSiwakeWrite&) {
             // The writer's list of cost units is emptied before each case, so number 5 cannot be
             // found. The message begins with the name set in SetUp.
             AccInf.KobetuGenkaKbn = 1;
             e.SNUM = 5;
         },
         4, "工事コードが見つかりません。"},
        {"known cost unit",
         [](TSWKREC& e, TSiwakeWrite& w) {
             AccInf.KobetuGenkaKbn = 1;
             AccInf.KobetuGenkaKeta = 1;
             w.KobetuGenkaList = {{"0005", 5}};
             e.SNUM = 5;
         },
         0, ""},
        {"branch missing", [](TSWKREC&, TSiwakeWrite&) { AccInf.SITEN = 1; }, 5,
         "本・支店コードが不正です。データを選択し直してください。"},
        {"facility missing in medical data",
         [](TSWKREC&, TSiwakeWrite&) {
             // The data type changes only the wording; the code stays 5, as for a missing branch.
             AccInf.SITEN = 1;
             AccInf.DATATYPE = 3;
         },
         5, "施設コードが不正です。データを選択し直してください。"},
        {"unknown debit account", [](TSWKREC& e, TSiwakeWrite&) { e.L.KCODE = "777"; }, 11,
         "借方の科目コードが見つかりません。"},
        {"debit account code of seven characters", [](TSWKREC& e, TSiwakeWrite&) { e.L.KCODE = "6040000"; }, 11,
         "借方の科目コードの設定が不正です。", 1},
        // A code the masters lack is named as that code, not as the account.
        {"unknown debit department", [](TSWKREC& e, TSiwakeWrite&) { e.L.BCODE = "ZZ9"; }, 11,
         "借方の部門コードが見つかりません。"},
        {"unknown facility", [](TSWKREC& e, TSiwakeWrite&) { e.SCODE = "ZZ9"; }, 11, "本・支店コードが不正です。", 1},
        {"unknown credit sub-account",
         [](TSWKREC& e, TSiwakeWrite&) {
             e.R.KCODE = "103";
             e.R.HCODE = "ZZ9";
         },
         21, "貸方の補助コードの設定が不正です。", 1},
        {"debit sub-account required",
         [](TSWKREC& e, TSiwakeWrite&) {
             // Account 103 has sub-accounts but no departments in the chart. Clearing the
             // department leaves the blank sub-account as the thing to complain about.
             e.L.KCODE = "103";
             e.L.BCODE = "";
             e.L.TAXCODE = 910;
         },
         11, "借方の補助コードを入力してください。"},
        {"debit department required", [](TSWKREC& e, TSiwakeWrite&) { e.L.BCODE = ""; }, 11,
         "借方の部門コードが見つかりません。"},
        {"debit tax code unknown", [](TSWKREC& e, TSiwakeWrite&) { e.L.TAXCODE = 117; }, 12,
         "借方の消費税コードを確認してください。"},
        {"700s only on the provisional-paid tax account", [](TSWKREC& e, TSiwakeWrite&) { e.L.TAXCODE = 711; }, 13,
         "税コードが[700番台]は、科目に仮払消費税を使用してください。"},
        {"provisional-paid tax with a sales code",
         [](TSWKREC& e, TSiwakeWrite&) {
             // 151 is the provisional-paid tax account from SetUp. 610 lies outside the 700s and
             // is neither 810 nor 910.
             e.L.KCODE = "151";
             e.L.BCODE = "";
             e.L.TAXCODE = 610;
         },
         13, "仮払消費税の税コードは[700番台,810,910]を使用してください。"},
        {"counter code of a tax account",
         [](TSWKREC& e, TSiwakeWrite&) {
             // 711 is right for account 151, so the check gets past code 13 and goes on to the
             // other side, where 511 is not allowed.
             e.L.KCODE = "151";
             e.L.BCODE = "";
             e.L.TAXCODE = 711;
             e.R.TAXCODE = 511;
         },
         14, "仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。"},
        {"sundry account", [](TSWKREC& e, TSiwakeWrite&) {
             // The tax code 511 from the valid entry is left in place; it is what the sundry
             // account refuses.
             e.L.KCODE = "999";
             e.L.BCODE = "";
         },
         15, "諸口の消費税コードは、[810,910]を使用してください。"},
        {"specific purchase with the reduced rate",
         [](TSWKREC& e, TSiwakeWrite&) {
             e.L.TAXCODE = 551;
             e.L.ZeiRituKbn = 4;
         },
         16, "特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[軽減8%]は使用できません。"},
        {"unknown credit account", [](TSWKREC& e, TSiwakeWrite&) { e.R.KCODE = "777"; }, 21,
         "貸方の科目コードが見つかりません。"},
        {"credit sub-account required", [](TSWKREC& e, TSiwakeWrite&) { e.R.KCODE = "103"; }, 21,
         "貸方の補助コードの設定が不正です。", 1},
        {"credit tax code unknown", [](TSWKREC& e, TSiwakeWrite&) { e.R.TAXCODE = 999; }, 22,
         "貸方の消費税コードを確認してください。"},
        {"rates differ",
         [](TSWKREC& e, TSiwakeWrite&) {
             // The debit side still has a rate of 10, so 8 on the credit side makes the two
             // disagree.
             e.R.RIT = Currency::fromUnits(8);
             e.R.ZeiRituKbn = 3;
         },
         41, "借方と貸方の消費税率が違います。"},
        {"amount 0", [](TSWKREC& e, TSiwakeWrite&) { e.KINGAKU = Currency(); }, 31, "金額を入力してください。"},
        {"amount 0, imported", [](TSWKREC& e, TSiwakeWrite&) { e.KINGAKU = Currency(); }, 31,
         "金額の設定が不正です。（０円 または null）", 1},
        {"negative amount", [](TSWKREC& e, TSiwakeWrite&) { e.KINGAKU = Currency::fromUnits(-5); }, 31,
         "マイナス金額は入力できません。"},
        {"amount too large", [](TSWKREC& e, TSiwakeWrite&) { e.KINGAKU = Currency::fromUnits(10'000'000'000LL); }, 31,
         "金額桁数がオーバーしています。"},
        {"largest amount", [](TSWKREC& e, TSiwakeWrite&) { e.KINGAKU = Currency::fromUnits(9'999'999'999LL); }, 0, ""},
    };
    // Cases edit the global settings as well as the entry. These copies are put back before each
    // case; without that, the audit lock of one row would make later rows fail with the wrong
    // code.
    const TACCINF accInf = AccInf;
    const TSystemDef systemDef = SystemDef;
    for (const CheckCase& c : cases) {
        AccInf = accInf;
        SystemDef = systemDef;
        writer.KobetuGenkaList.clear();
        writer.MessageMode = c.mode;
        TSWKREC e = travel();
        c.change(e, writer);
        // Starting values that no case expects. They show that the check writes both outputs even
        // on success, when the code must be 0 and the message empty.
        std::int32_t code = -1;
        std::string message = "stale";
        EXPECT_EQ(writer.TestSiwake(e, code, message), c.code == 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
    EXPECT_TRUE(ui.shown.empty()) << "a failed check shows nothing";
    EXPECT_FALSE(dm->IBTransactionDAT.isActive()) << "each test ended the transaction it started";
}

TEST_F(SiwakeWrite, TestSiwakeFillsTheDerivedFields) {
    TSWKREC e = travel();
    std::int32_t code = -1;
    std::string message;
    ASSERT_TRUE(writer.TestSiwake(e, code, message)) << message;
    // Periods are not a plain count of months: June is 3 in a year that begins in April, but March
    // is 15 and the closing entry 16, as the loop below shows.
    EXPECT_EQ(e.MNUM, 3);
    // Taken from GROUPM1 of the account in the chart, not from its own code 6100.
    EXPECT_EQ(e.L.KGROUP, "6110");
    EXPECT_EQ(e.L.KNAME, "旅費交通費");
    EXPECT_EQ(e.L.BNAME, "東京営業部");
    // An empty sub-account becomes a single blank, the way the account rows store "none".
    EXPECT_EQ(e.L.HCODE, " ");
    EXPECT_EQ(e.L.TAXUH, 2);
    EXPECT_EQ(e.L.TAXDC, 1);
    EXPECT_EQ(e.R.KNAME, "現金");
    // Cash has two such codes in the chart, 11 in FUN_LCODE and 12 in FUN_RCODE. Cash stands on
    // the credit side here, so the second is taken.
    EXPECT_EQ(e.R.SIKIN, 12) << "the credit side's funds code";
    EXPECT_EQ(e.TEKTEXT, "新幹線東京大阪");

    // The closing entry on the last day is period 16; the same day otherwise its month.
    for (auto [kessan, period] : {std::pair{1, 16}, std::pair{0, 15}}) {
        TSWKREC c = travel();
        c.HIZUKE = ymd(2025, 3, 31);
        c.KESSAN = kessan;
        ASSERT_TRUE(writer.TestSiwake(c, code, message)) << message;
        EXPECT_EQ(c.MNUM, period) << "KESSAN " << kessan;
    }
    // Three-letter account codes are not mistaken for the tax accounts' internal codes.
    TSWKREC sub = travel();
    // Cash in bank needs a sub-account but takes no department, so the department of the travel
    // entry is cleared and 002 set, which then yields the bank's name.
    sub.L.KCODE = "103";
    sub.L.HCODE = "002";
    sub.L.BCODE = "";
    sub.L.TAXCODE = 910;
    ASSERT_TRUE(writer.TestSiwake(sub, code, message)) << message;
    EXPECT_EQ(sub.L.HNAME, "三井住友銀行");
}

TEST_F(SiwakeWrite, AnEntryIsWrittenReadBackCorrectedDeletedAndRestored) {
    TSWKREC e = travel();
    std::int32_t code = -1;
    std::string message;
    // The check comes before the write because it also fills in the period and the names that are
    // expected when the entry is read back.
    ASSERT_TRUE(writer.TestSiwake(e, code, message)) << message;
    // The request to commit works once: a successful write sets it back to 0, so it has to be set
    // again before each later call that should commit.
    writer.CommitAfterUse = 1;
    // A new entry returns its record number, above 0. A correction returns 0 instead, and refusals
    // return negative codes such as -1 for a deleted entry and -2 for a replaced one.
    const std::int32_t rec = writer.PutSiwake(e);
    EXPECT_EQ(writer.CommitAfterUse, 0);
    ASSERT_GT(rec, 0);
    EXPECT_EQ(e.REC, rec);
    // A new entry starts its own number from its record. Corrections get a new REC but keep this
    // SWKNO, which ties the versions together.
    EXPECT_EQ(e.SWKNO, e.SWKREC);
    EXPECT_EQ(e.SDAYNUM, 1);
    EXPECT_EQ(e.SITREC, 1);
    EXPECT_FALSE(dm->IBTransactionDAT.isActive()) << "CommitAfterUse committed";
    // One entry is stored as two lines, debit and credit, while the counter checked next counts
    // entries and so stands at 1.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 0"), "2");
    EXPECT_EQ(scalar("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '"), "1");

    // Both ways of reading must give the same entry, so the same expectations run over each.
    for (bool fromView : {false, true}) {
        TSWKREC back;
        writer.GetSiwake(back, rec, fromView);
        EXPECT_EQ(back.REC, rec);
        EXPECT_EQ(back.HIZUKE, ymd(2024, 6, 15));
        EXPECT_EQ(back.MNUM, 3);
        EXPECT_EQ(back.L.KCODE, "604") << "user codes, not the internal ones";
        EXPECT_EQ(back.L.BCODE, "01");
        EXPECT_EQ(back.L.KNAME, "旅費交通費");
        EXPECT_EQ(back.L.NUK, Currency::fromUnits(10000));
        EXPECT_EQ(back.L.ZEI, Currency::fromUnits(1000));
        EXPECT_EQ(back.L.TAXCODE, 511);
        EXPECT_EQ(back.R.KCODE, "101");
        EXPECT_EQ(back.R.NUK, Currency::fromUnits(11000));
        EXPECT_EQ(back.KINGAKU, Currency::fromUnits(11000));
        EXPECT_EQ(back.TEKTEXT, "新幹線東京大阪");
        EXPECT_EQ(back.OPCODE, 10001);
        EXPECT_TRUE(back.CTIME.isNull());
        EXPECT_EQ(back.L.ZeiRituKbn, back.OLDRATE);
    }
    TSWKREC none;
    writer.GetSiwake(none, 9999, false);
    EXPECT_EQ(none.REC, 0) << "no row leaves the initialised entry";
    EXPECT_EQ(none.L.TAXCODE, 910);

    // A correction keeps the stored name the user did not touch, though the master changed.
    exec("UPDATE KAMOKUMST SET KNAME = '出張旅費' WHERE KCODE = '6100'");
    TSWKREC fix;
    // Read from the database, not built anew, so that the entry carries the stored names and the
    // link to the version it corrects.
    writer.GetSiwake(fix, rec, true);
    // All amounts are doubled together, so 20000 plus 2000 still makes 22000.
    fix.KINGAKU = Currency::fromUnits(22000);
    fix.L.NUK = Currency::fromUnits(20000);
    fix.L.ZEI = Currency::fromUnits(2000);
    fix.R.NUK = Currency::fromUnits(22000);
    fix.ZEIGAKU = Currency::fromUnits(2000);
    ASSERT_TRUE(writer.TestSiwake(fix, code, message)) << message;
    EXPECT_EQ(fix.L.KNAME, "旅費交通費");
    ASSERT_EQ(writer.PutSiwake(fix), 0);
    EXPECT_NE(fix.REC, rec) << "a correction is a new version";
    EXPECT_EQ(fix.SWKNO, e.SWKNO);
    // CommitAfterUse is 0 here. The writer commits anyway, because no caller had opened the
    // transaction.
    EXPECT_FALSE(dm->IBTransactionDAT.isActive()) << "it committed the transaction it started";
    EXPECT_EQ(scalar("SELECT KINGAKU FROM SIWAKE WHERE DELFLG = 0 AND TAISHAKU = 1"), "22000");
    // The replaced version is not removed: its two lines stay with DELFLG 2 as history.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 2"), "2");

    // The replaced version answers -2 with the current version's record.
    TSWKREC old;
    // The old version can still be read by its record number, but it can no longer be corrected.
    // The failed call moves REC to the current version, so the caller can load that one.
    writer.GetSiwake(old, rec, false);
    EXPECT_EQ(writer.PutSiwake(old), -2);
    EXPECT_EQ(old.REC, fix.REC);

    // A changed account takes the master's name.
    TSWKREC moved;
    writer.GetSiwake(moved, fix.REC, true);
    // Only the department changes, so only its name is looked up again. The account keeps the name
    // stored with the entry, although the master now has another one. This entry is checked but
    // never written.
    moved.L.BCODE = "02";
    ASSERT_TRUE(writer.TestSiwake(moved, code, message)) << message;
    EXPECT_EQ(moved.L.BNAME, "大阪営業部");
    EXPECT_EQ(moved.L.KNAME, "旅費交通費") << "the account itself is unchanged";

    // Delete and restore.
    writer.CommitAfterUse = 1;
    // Deleting and restoring go by SWKREC, not by the REC that GetSiwake takes. The result 1 means
    // it was done.
    EXPECT_EQ(writer.DeleteSiwake(fix.SWKREC), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 0"), "0");
    EXPECT_EQ(scalar("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '"), "0");
    TSWKREC gone;
    writer.GetSiwake(gone, fix.REC, false);
    EXPECT_EQ(writer.PutSiwake(gone), -1) << "a deleted entry cannot be corrected";

    writer.CommitAfterUse = 1;
    EXPECT_EQ(writer.RestoreSiwake(fix.SWKREC), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 0"), "2");
    // The day number is given out again on restoring. With no other valid entry on the day it is
    // 0, not the 1 that the first write gave.
    EXPECT_EQ(scalar("SELECT SDAYNUM FROM SIWAKE WHERE REC = " + std::to_string(fix.REC)), "0")
        << "no other valid entry on the day";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 2"), "2")
        << "the replaced version stays history";
    EXPECT_EQ(scalar("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '"), "1");
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SiwakeWrite, RestoreNumbersAfterTheLastValidEntryOfTheDay) {
    std::int32_t code = -1;
    std::string message;
    std::vector<TSWKREC> entries;
    // Since the caller opened the transaction and CommitAfterUse is not set, the eight writes stay
    // uncommitted until the caller's own commit below.
    dm->IBTransactionDAT.start();  // the writer joins it
    for (int i = 0; i < 8; ++i) {
        TSWKREC e = travel();
        e.HIZUKE = ymd(2024, 7, 1);
        ASSERT_TRUE(writer.TestSiwake(e, code, message)) << message;
        writer.PutSiwake(e);
        entries.push_back(e);
    }
    EXPECT_TRUE(dm->IBTransactionDAT.isActive()) << "left to the caller";
    dm->IBTransactionDAT.commit();
    EXPECT_EQ(entries.back().SDAYNUM, 8);
    // Deleting the last entry leaves numbers 1 to 7 in use, so the restored one must come after 7
    // and gets 8.
    writer.DeleteSiwake(entries.back().SWKREC);
    writer.RestoreSiwake(entries.back().SWKREC);
    EXPECT_EQ(scalar("SELECT SDAYNUM FROM SIWAKE WHERE REC = " + std::to_string(entries.back().REC)), "8")
        << "after the seven still valid";
}

TEST_F(SiwakeWrite, PutSiwakeReportsALockConflictWithItsOwnCode) {
    TSWKREC e = travel();
    std::int32_t code = -1;
    std::string message;
    ASSERT_TRUE(writer.TestSiwake(e, code, message));
    writer.PutSiwake(e);

    // Another user holds the entry's lines.
    db::Attachment other(company->file().string(), company->options());
    db::Transaction holder(other);
    holder.start();
    db::Statement lock(holder, "UPDATE SIWAKE SET COMMENT = 'held' WHERE SWKREC = :S");
    lock.setInt("S", e.SWKREC);
    lock.execute();

    TSWKREC fix;
    // Reading works while the lines are held; only the write below meets the lock.
    writer.GetSiwake(fix, e.REC, false);
    fix.KINGAKU = Currency::fromUnits(5000);
    // Without tax the net amount on both sides equals the total: 5000 and 5000, with 0 tax.
    fix.L.NUK = fix.R.NUK = Currency::fromUnits(5000);
    fix.L.ZEI = Currency();
    writer.CommitAfterUse = 1;
    EXPECT_EQ(writer.PutSiwake(fix), PutSiwakeLocked);
    // The lines are still held, so a second try must fail as well. Taking this for success would
    // lose the user's correction.
    EXPECT_NE(writer.PutSiwake(fix), 0) << "never the code of success";
    EXPECT_EQ(writer.CommitAfterUse, 1) << "the flag stays for the next try";
    EXPECT_TRUE(dm->IBTransactionDAT.isActive()) << "started again";
    // Rolling back frees the lines and drops the 'held' comment. The same entry object then goes
    // through, which shows that the failed tries left it fit for another one.
    holder.rollback();

    EXPECT_EQ(writer.PutSiwake(fix), 0);
    EXPECT_EQ(writer.CommitAfterUse, 0);
    EXPECT_EQ(scalar("SELECT KINGAKU FROM SIWAKE WHERE DELFLG = 0 AND TAISHAKU = 1"), "5000");
}

TEST_F(SiwakeWrite, OldDataVersionsInsertWithoutTheFacilityNumber) {
    // SetUp chose major version 12; the older version takes the insert that has no facility
    // number.
    AccInf.DataVerMajor = 6;
    AccInf.DataVerMinor1 = 0;
    TSWKREC e = travel();
    // A value that could not arise by chance: finding 0 afterwards shows that the write itself
    // cleared the field.
    e.SITREC = 77;
    std::int32_t code = -1;
    std::string message;
    ASSERT_TRUE(writer.TestSiwake(e, code, message)) << message;
    ASSERT_GT(writer.PutSiwake(e), 0);
    EXPECT_EQ(e.SITREC, 0);
}

TEST_F(SiwakeWrite, DatabaseErrorsAreLoggedAndRaised) {
    TSWKREC e = travel();
    e.L.KCODE = "777";  // the procedure refuses an unknown account
    // The check is skipped so that the database is the one to refuse. Unlike a lock, which comes
    // back as a code, other database errors are raised, so callers must be ready to catch them.
    EXPECT_THROW(writer.PutSiwake(e), db::Error);
    EXPECT_FALSE(dm->IBTransactionDAT.isActive()) << "rolled back";
    EXPECT_THAT(logText("ErrFbAccess.log"), testing::HasSubstr("TSiwakeWrite.PutSiwake"));
    EXPECT_TRUE(ui.shown.empty()) << "logged only";
}

TEST_F(SiwakeWrite, TheAccountArrayGroupsRowsByAccount) {
    // The account rows depend on the facility, so it is set before the array is read. The blank
    // matches the SCODE of the rows in the chart.
    writer.SetSCode(" ");
    const auto& a = writer.KamokuArray();
    ASSERT_EQ(writer.KamokuCount(), 10);
    // Each item maps a user code to the first array row of that account. 103 fills rows 1 to 3, so
    // 151 starts at 4; 604 fills rows 7 and 8, so 999 starts at 9.
    EXPECT_THAT(writer.KamokuIndex(), testing::ElementsAre("101=0", "103=1", "151=4", "251=5", "401=6", "604=7",
                                                           "999=9"));
    // The flags describe the whole account, not the row: row 1 is account 103 with no sub-account
    // of its own, yet it says that the account has some.
    EXPECT_FALSE(a[0].Kamoku.HasHojo);
    EXPECT_TRUE(a[1].Kamoku.HasHojo);
    EXPECT_FALSE(a[1].Kamoku.HasBumon);
    EXPECT_EQ(a[2].Hojo.HNAME, "みずほ銀行");
    EXPECT_TRUE(a[7].Kamoku.HasBumon);
    EXPECT_EQ(a[8].Bumon.BNAME, "大阪営業部");
    EXPECT_EQ(a[7].Kamoku.KNAME, "旅費交通費");
}

TEST_F(SiwakeWrite, TaxFieldsTravelToTheTaxRoutinesAndBack) {
    TSWKREC e = travel();
    // The net and tax amounts are cleared so that the values found later cannot be left over from
    // the valid entry. The total of 11000 remains as the input.
    e.L.NUK = e.L.ZEI = e.R.NUK = Currency();
    e.TAXCALCU = 0;
    // The entry is turned into the tax routines' own record, calculated there and copied back.
    // From 11000 with 10 percent included, the tax is 11000 * 10 / 110 = 1000, which leaves 10000
    // net.
    TSiwakeZeiRec z = SiwakeZeiRecOf(e);
    ASSERT_TRUE(CalcSiwakeZei(z, SiwakeTaxSettings(AccInf)));
    ApplySiwakeZeiRec(e, z);
    EXPECT_EQ(e.L.ZEI, Currency::fromUnits(1000));
    EXPECT_EQ(e.L.NUK, Currency::fromUnits(10000));
    EXPECT_EQ(e.R.NUK, Currency::fromUnits(11000));
    EXPECT_EQ(e.ZEIGAKU, Currency::fromUnits(1000));
}

TEST_F(SiwakeWrite, LookupsKeptInATransactionFollowTheAccountRowsItsWritesAdd) {
    // A change of the account rows inside the writer's transaction (the cash-book import's one
    // long transaction), and the entry checked before and after it: the answer after must be the
    // database's, as a writer that has read nothing yet gives it.
    struct Case {
        const char* what;
        std::function<void()> prepare;  // committed before the transaction
        std::function<TSWKREC()> entry;
        std::function<void()> change;  // inside the transaction
        std::int32_t before, after;
        std::string afterMessage;
    };
    // Set by one case's prepare step and read by its change step. Both lambdas hold it by
    // reference, so it has to outlive the table.
    std::int32_t restored = 0;
    auto osaka = [&] {
        TSWKREC e = travel();
        e.L.BCODE = "02";
        return e;
    };
    auto plain = [&] { return travel(); };
    // Adds the sub-account to its master only. No KAMOKU_SZ row joins it to the account yet, so an
    // entry without a sub-account still passes until the change adds that row.
    auto subAccount = [&](const char* hcode) {
        exec(std::string("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1100', '") + hcode + "', '小口現金')");
    };
    const std::vector<Case> cases = {
        {"a restored entry brings its department's row back",
         [&] {
             TSWKREC e = osaka();
             std::int32_t code = -1;
             std::string message;
             ASSERT_TRUE(writer.TestSiwake(e, code, message)) << message;
             writer.CommitAfterUse = 1;
             ASSERT_GT(writer.PutSiwake(e), 0);
             // The write above used up the flag, so it is set again for the deletion to commit as
             // well.
             writer.CommitAfterUse = 1;
             writer.DeleteSiwake(e.SWKREC);
             restored = e.SWKREC;
             // The department is taken off the account while the deleted entry still names it.
             exec("DELETE FROM KAMOKU_SZ WHERE KCODE = '6100' AND BCODE = '02'");
         },
         osaka, [&] { EXPECT_EQ(writer.RestoreSiwake(restored), 1); }, 11, 0, ""},
        {"an entry written without the account checks adds its sub-account's row", [&] { subAccount("001"); }, plain,
         [&] {
             TSWKREC e = travel();
             e.R.HCODE = "001";
             // With this check off, a sub-account that has no account row yet gets through, and
             // writing the entry adds the row. From then on cash has a sub-account, so the plain
             // entry is refused with 21. The check must be on again before that entry is tested.
             writer.Checks[1] = false;
             std::int32_t code = -1;
             std::string message;
             EXPECT_TRUE(writer.TestSiwake(e, code, message)) << message;
             EXPECT_GT(writer.PutSiwake(e), 0);
             writer.Checks[1] = true;
         },
         0, 21, "貸方の補助コードを入力してください。"},
        {"the caller adds a sub-account and binds the writer again", [] {}, plain,
         [&] {
             // These rows go in past the writer, so it cannot notice them itself. Binding it to
             // the transaction again is what makes it drop the lookups it has kept.
             for (const char* sql : {"INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1100', '001', '小口現金')",
                                     "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1100', '001', ' ')"}) {
                 db::Statement s(dm->IBTransactionDAT, sql);
                 s.execute();
             }
             writer.SetTransaction(&dm->IBTransactionDAT);
         },
         0, 21, "貸方の補助コードを入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand because the cases change the account rows and each needs a new database.
        // The writer object is the same throughout, so this also shows that nothing it kept from
        // the last database survives SetUp.
        TearDown();
        SetUp();
        c.prepare();
        dm->IBTransactionDAT.start();  // the writer joins it
        std::int32_t code = -1;
        std::string message;
        // The first check reads the account rows, and the second may answer from what was kept.
        // Both must give the same code before the change is made.
        for (const char* when : {"first", "asked again"}) {
            TSWKREC e = c.entry();
            writer.TestSiwake(e, code, message);
            EXPECT_EQ(code, c.before) << when << ": " << message;
        }
        c.change();
        TSWKREC e = c.entry();
        writer.TestSiwake(e, code, message);
        EXPECT_EQ(code, c.after) << message;
        EXPECT_EQ(message, c.afterMessage);
        // This writer has kept nothing and works in the same transaction, so it sees the
        // uncommitted change. Its answer confirms that the expected code is the database's and not
        // an effect of the first writer's lookups.
        TSiwakeWrite fresh;
        fresh.SetTransaction(&dm->IBTransactionDAT);
        e = c.entry();
        fresh.TestSiwake(e, code, message);
        EXPECT_EQ(code, c.after) << "a fresh writer: " << message;
        // The changes are dropped and the transaction is closed before the next pass tears the
        // database down.
        dm->IBTransactionDAT.rollback();
    }
}
