/*
 * Exercises the exchange of the summary and supplier dictionaries through a CP932 text file. Text
 * escaping and the header check run without a database; the other tests export, import or refuse
 * whole files against demo companies. Titles live in TEKDICTI and TORDICTI, and their entries in
 * TEKDIC and TORDIC point to them by CREC. An import only fills title rows that exist, so the
 * tests first lay down blank ones. Results are compared as text lines that read() builds from the
 * tables.
 */
#include "cashbook/jisyoloader.h"
#include "core/accinf.h"
#include "platform/text.h"
#include "tests/cashbook/cashbookfixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A double quote becomes two single quotes, which keeps it from ending a quoted field. With the
// second argument true, line breaks and tabs are dropped as well, so unescaping cannot bring them
// back.
TEST(JisyoText, EscapeAndUnescape) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"普通", "普通"},
        {"a\"b", "a''b"},
        {"行1\r\n行2\t末", "行1行2末"},
        {"\"\"", "''''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TBaseLoader::EscapeText(c.text, true), c.escaped) << c.text;
        std::string back = TBaseLoader::UnescapeText(c.escaped, true);
        EXPECT_EQ(back, TBaseLoader::EscapeText(c.text, false) == c.escaped ? std::string(c.text) : back);
    }
    EXPECT_EQ(TBaseLoader::UnescapeText("a''b''", true), "a\"b\"");
    EXPECT_EQ(TBaseLoader::EscapeText("a\tb", false), "a\tb");
}

// The kind line must match to its last character. The version line may be absent; when present,
// 1.0 and 1.1 pass and 2.0 is refused.
TEST(JisyoHeader, KindAndVersion) {
    struct Case {
        std::vector<std::string> lines;
        bool accepted;
    } cases[] = {
        {{"// ファイル種別: 摘要・取引先辞書設定", "// ファイルVer : 1.1"}, true},
        {{"// ファイル種別: 摘要・取引先辞書設", "// ファイルVer : 1.1"}, false},
        {{"// ファイル種別: 摘要・取引先辞書設定"}, true},
        {{"// ファイル種別: 摘要・取引先辞書設定", "// ファイルVer : 2.0"}, false},
        {{"// ファイル種別: 摘要・取引先辞書設定", "// ファイルVer : 1.0"}, true},
    };
    for (const auto& c : cases) {
        TJisyoLoader l;
        l.Lines = c.lines;
        EXPECT_EQ(l.CheckHeader(), c.accepted) << c.lines.front() << " / " << c.lines.back();
    }
}

class JisyoExchange : public cbtest::CashBookTest {
protected:
    static void exec(db::Transaction& tr, const std::string& sql) { db::Statement(tr, sql).execute(); }

    // Three summary titles and two supplier titles of the whole-company facility, empty.
    static void blankDictionaries(db::Transaction& tr) {
        // The entry tables are emptied before the title tables that they refer to through CREC.
        for (const char* t : {"TEKDIC", "TORDIC", "TEKDICTI", "TORDICTI"}) exec(tr, std::string("DELETE FROM ") + t);
        // Summary titles get CREC 101 to 103 and supplier titles 1 and 2. The entries inserted by
        // the tests use these numbers literally, so a change here must be carried over there.
        for (int i = 1; i <= 3; ++i)
            exec(tr, "INSERT INTO TEKDICTI (CREC,SCODE,SORTCODE,TEXT) VALUES (" + std::to_string(100 + i) +
                         ",' '," + std::to_string(i) + ",'')");
        for (int i = 1; i <= 2; ++i)
            exec(tr, "INSERT INTO TORDICTI (CREC,SCODE,SORTCODE,TEXT) VALUES (" + std::to_string(i) + ",' '," +
                         std::to_string(i) + ",'')");
    }

    struct Rows {
        std::vector<std::string> titles, entries;
    };
    // Titles and entries with accounts as user codes, so that two companies compare.
    static Rows read(db::Transaction& tr) {
        // CREC and the internal account code are left out of the lines because they may differ
        // between companies. The title's SORTCODE and the account's USERCODE stand in for them.
        Rows r;
        db::Statement t(tr,
                        "SELECT 'T', SORTCODE, TEXT FROM TEKDICTI ORDER BY SORTCODE");
        t.execute();
        while (t.fetch()) r.titles.push_back(t.field(1).asString() + ":" + t.field(2).asString());
        db::Statement u(tr, "SELECT SORTCODE, TEXT FROM TORDICTI ORDER BY SORTCODE");
        u.execute();
        while (u.fetch()) r.titles.push_back("S" + u.field(0).asString() + ":" + u.field(1).asString());
        // The LEFT JOINs keep entries without an account, which the import must carry over too.
        // The inner join to the title means an entry whose CREC has no title would not show up
        // here.
        db::Statement e(tr,
                        "SELECT H.SORTCODE, D.KANA, D.TEXT, K1.USERCODE, D.KAR_HCODE, D.KAR_BCODE, D.KAR_TAXCODE,"
                        " K2.USERCODE, D.KAS_TAXCODE, D.HAIBUN FROM TEKDIC D JOIN TEKDICTI H ON H.CREC = D.CREC"
                        " LEFT JOIN KAMOKUMST K1 ON K1.KCODE = D.KAR_KCODE LEFT JOIN KAMOKUMST K2 ON"
                        " K2.KCODE = D.KAS_KCODE ORDER BY H.SORTCODE, D.KANA");
        e.execute();
        while (e.fetch()) {
            std::string line;
            // NULL is written as <null> to tell it from an empty string. A bar follows each field,
            // which lets a test find a whole value such as |ZZ| inside the line.
            for (std::size_t i = 0; i < e.columnCount(); ++i)
                line += (e.field(i).isNull() ? std::string("<null>") : e.field(i).asString()) + "|";
            r.entries.push_back(line);
        }
        // Supplier entries are matched to their title by SCODE as well as CREC. Their lines start
        // with S, as the supplier titles do, so they cannot pass for summary lines.
        db::Statement s(tr,
                        "SELECT H.SORTCODE, D.KANA, D.TEXT, D.TEKTEXT, K1.USERCODE FROM TORDIC D JOIN TORDICTI H"
                        " ON H.CREC = D.CREC AND H.SCODE = D.SCODE LEFT JOIN KAMOKUMST K1 ON K1.KCODE = D.KAR_KCODE"
                        " ORDER BY H.SORTCODE, D.KANA");
        s.execute();
        while (s.fetch()) {
            std::string line = "S";
            for (std::size_t i = 0; i < s.columnCount(); ++i)
                line += (s.field(i).isNull() ? std::string("<null>") : s.field(i).asString()) + "|";
            r.entries.push_back(line);
        }
        return r;
    }

    std::string file() const { return (tmp.path() / "vqzjisyo.txt").string(); }
};

// A dictionary exported from one demo company and imported into another gives equal titles and
// entries whose accounts are resolved to the other company's codes.
TEST_F(JisyoExchange, ExportFromOneCompanyImportIntoAnother) {
    // The target company is opened first, to empty its dictionaries and note its cash code. Its
    // blank titles are what the later import fills.
    openCompany(2);
    std::string cash2 = AccInf.GenkinCode;
    {
        db::TransactionGuard g(DM->IBTransactionDAT);
        blankDictionaries(DM->IBTransactionDAT);
        g.commit();
    }
    openCompany(1);
    const std::string cash = AccInf.GenkinCode;
    db::Transaction& tr = DM->IBTransactionDAT;
    {
        db::TransactionGuard g(tr);
        blankDictionaries(tr);
        // The double quote tests escaping on the way out and unescaping on the way in.
        exec(tr, "UPDATE TEKDICTI SET TEXT='売上\"関係' WHERE SORTCODE=1");
        exec(tr, "UPDATE TEKDICTI SET TEXT='経費' WHERE SORTCODE=2");
        exec(tr, "UPDATE TORDICTI SET TEXT='仕入先' WHERE SORTCODE=1");
        // One entry with a cash debit and an unknown department, one with a line break in its text.
        exec(tr,
             "INSERT INTO TEKDIC (TEKCODE,CREC,KANA,FNUM,TEXT,SCODE,KAR_KCODE,KAR_HCODE,KAR_BCODE,KAR_TAXCODE,"
             "KAS_KCODE,KAS_TAXCODE,HAIBUN,RTIME) VALUES (0,101,'ｱ',0,'現金売上',' ','" + cash +
                 "',NULL,'ZZ',100,NULL,910,2,'2024-05-06 07:08:09')");
        exec(tr,
             "INSERT INTO TEKDIC (TEKCODE,CREC,KANA,FNUM,TEXT,SCODE,KAR_TAXCODE,KAS_TAXCODE) VALUES "
             "(0,102,'ｲ',0,'電話' || ASCII_CHAR(13) || ASCII_CHAR(10) || '代',' ',910,910)");
        exec(tr,
             "INSERT INTO TORDIC (CREC,KANA,TEXT,TEKTEXT,SCODE,KAR_KCODE,KAR_TAXCODE,KAS_TAXCODE) VALUES "
             "(1,'ｶ','商店\"A','摘要',' ','" + cash + "',910,910)");
        g.commit();
    }
    Rows before;
    {
        db::TransactionGuard g(tr);
        before = read(tr);
        g.commit();
    }
    TJisyoLoader out;
    out.SetVersion("1.1");
    ASSERT_TRUE(out.ExportToFile(file()));
    // The file is CP932, so it is converted before being searched for the UTF-8 literals below.
    const std::string raw = text::fromCp932(cbtest::CashBookTest::slurpFile(file()));
    // The fields are record kind 200, CREC 101, SCODE, SORTCODE 1, the text with its quote
    // escaped, and 0.
    EXPECT_NE(raw.find("\"200\",101,\" \",1,\"売上''関係\",0,\r\n"), std::string::npos) << raw;
    // The line break stored between 電話 and 代 is already gone in the file, not just after the
    // import.
    EXPECT_NE(raw.find("\"電話代\""), std::string::npos) << raw;
    EXPECT_NE(raw.find("\"2024/05/06 07:08:09\",\r\n"), std::string::npos) << raw;
    EXPECT_EQ(raw.rfind("// ファイル種別: 摘要・取引先辞書設定\r\n// ファイルVer : 1.1\r\n", 0), 0u) << raw;

    openCompany(2);
    TJisyoLoader in;
    in.SetVersion("1.1");
    ASSERT_TRUE(in.ImportFromFile(file()));
    Rows after;
    {
        db::TransactionGuard g(DM->IBTransactionDAT);
        after = read(DM->IBTransactionDAT);
        // The entry left the first company with that company's cash code and must arrive with this
        // one's.
        EXPECT_EQ(cbtest::one(DM->IBTransactionDAT, "SELECT KAR_KCODE FROM TEKDIC WHERE KANA='ｱ'"), cash2);
        // Nineteen characters cover the date and time to the second; any fraction that the
        // database adds is cut off.
        EXPECT_EQ(cbtest::one(DM->IBTransactionDAT, "SELECT RTIME FROM TEKDIC WHERE KANA='ｱ'").substr(0, 19),
                  "2024/05/06 07:08:09");
        g.commit();
    }
    EXPECT_EQ(after.titles, before.titles);
    // The department the company lacks is dropped; the rest is equal.
    ASSERT_EQ(after.entries.size(), before.entries.size());
    // The two known losses are applied to the old line before comparing: |ZZ| becomes |<null>|,
    // and the line break inside 電話代 disappears. Any other difference fails.
    for (std::size_t i = 0; i < before.entries.size(); ++i) {
        std::string b = before.entries[i];
        auto zz = b.find("|ZZ|");
        if (zz != std::string::npos) b.replace(zz, 4, "|<null>|");
        auto br = b.find("電話\r\n代");
        if (br != std::string::npos) b.replace(br, std::string("電話\r\n代").size(), "電話代");
        EXPECT_EQ(after.entries[i], b);
    }
    EXPECT_EQ(after.titles.front(), "1:売上\"関係");
}

// Hand-made lines: an empty tax code is 910, an entry under an unknown title is dropped, a title
// beyond the database's rows is dropped; a file without data lines changes nothing.
TEST_F(JisyoExchange, ImportRulesOfHandMadeFiles) {
    openCompany(1);
    const std::string cashUser = AccInf.GenkinUserCode;
    db::Transaction& tr = DM->IBTransactionDAT;
    {
        db::TransactionGuard g(tr);
        blankDictionaries(tr);
        // This old entry shows whether an import replaced the dictionary: it must survive a
        // refused file and vanish after an accepted one.
        exec(tr, "INSERT INTO TEKDIC (CREC,KANA,TEXT,SCODE) VALUES (101,'ｵ','古い',' ')");
        g.commit();
    }
    // Binary mode keeps the line ends exactly as the body gives them. The stream closes when the
    // lambda returns, so the text is on disk before the import reads it.
    auto write = [&](const std::string& body) {
        std::ofstream f(file(), std::ios::binary);
        f << text::toCp932("// ファイル種別: 摘要・取引先辞書設定\r\n// ファイルVer : 1.1\r\n" + body);
    };
    write("// only comments\n");
    TJisyoLoader l;
    // A file with comments only and a blank file name both return false instead of throwing.
    EXPECT_FALSE(l.ImportFromFile(file()));
    EXPECT_FALSE(l.ImportFromFile("  "));
    {
        db::TransactionGuard g(tr);
        EXPECT_EQ(cbtest::one(tr, "SELECT COUNT(*) FROM TEKDIC"), "1");
        g.commit();
    }
    // The first three titles end in LF, CR and CRLF, and each must count as a line end. The title
    // with SORTCODE 4 has no row to go to, so the entry under its number 10 is lost with it.
    write("\"200\",7,\" \",1,\"A\",0,\n\"200\",8,\" \",2,\"B\",0,\r\"200\",9,\" \",3,\"C\",0,\r\n"
          "\"200\",10,\" \",4,\"D\",0,\r\n"
          "\"202\",7,\" \",\"ｱ\",\"税なし\",\"\",\"" + cashUser + "\",\"\",\"\",\"\",\"\",\"\",\"\",\"x\",0,0,0,0,0,\"\",\r\n"
          "\"202\",10,\" \",\"ｲ\",\"迷子\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,0,0,0,\"\",\r\n");
    ASSERT_TRUE(l.ImportFromFile(file()));
    db::TransactionGuard g(tr);
    EXPECT_EQ(cbtest::one(tr, "SELECT LIST(TEXT, '/') FROM (SELECT TEXT FROM TEKDICTI ORDER BY SORTCODE)"), "A/B/C");
    // The one entry left is 税なし: the old entry was replaced and the one under title 10 was
    // dropped.
    EXPECT_EQ(cbtest::one(tr, "SELECT COUNT(*) FROM TEKDIC"), "1");
    // The first tax field is empty and the second holds x; both columns end up as 910.
    EXPECT_EQ(cbtest::one(tr, "SELECT KAR_TAXCODE || '-' || KAS_TAXCODE || '-' || KAR_KCODE FROM TEKDIC"),
              "910-910-" + AccInf.GenkinCode);
    // The file's number 7 only ties the entry to its title within the file. The title has SORTCODE
    // 1, whose row here is CREC 101, and the entry takes that number.
    EXPECT_EQ(cbtest::one(tr, "SELECT CREC FROM TEKDIC"), "101");
    g.commit();
}

// A data line without its fields whole refuses the whole file, naming the line; nothing of the
// file's good lines is taken and the dictionaries stay as they were.
TEST_F(JisyoExchange, DamagedLinesRefuseTheWholeFile) {
    openCompany(1);
    const std::string cashUser = AccInf.GenkinUserCode;
    db::Transaction& tr = DM->IBTransactionDAT;
    {
        db::TransactionGuard g(tr);
        blankDictionaries(tr);
        exec(tr, "UPDATE TEKDICTI SET TEXT='元' WHERE SORTCODE=1");
        exec(tr, "INSERT INTO TEKDIC (CREC,KANA,TEXT,SCODE) VALUES (101,'ｵ','古い',' ')");
        g.commit();
    }
    // Flattens both dictionaries into one string, so a single comparison covers titles and
    // entries. It opens its own transaction, which is why the import must have ended its own
    // before this is called.
    auto dictionaries = [&] {
        db::TransactionGuard g(tr);
        Rows r = read(tr);
        g.commit();
        std::string s;
        for (const auto& l : r.titles) s += l + "\n";
        for (const auto& l : r.entries) s += l + "\n";
        return s;
    };
    const std::string before = dictionaries();
    // A whole entry line of twenty fields without its line end. Most of the damaged lines below
    // are made from it by cutting or inserting.
    const std::string good = "\"202\",7,\" \",\"ｱ\",\"交通費\",\"\",\"" + cashUser +
                             "\",\"\",\"\",\"910\",\"\",\"\",\"\",\"910\",0,0,0,0,0,\"\",";
    // Removes the first occurrence only. The text must occur in the good line, otherwise find
    // returns npos and erase throws.
    auto without = [&](const std::string& cut) {
        std::string l = good;
        l.erase(l.find(cut), cut.size());
        return l;
    };
    // Positions for the inserts are looked up in the good line but used on the shortened one. That
    // works because the text before the cut is the same in both. The 6 in the second case is the
    // length of "910", with its quotes and comma, so that line ends after a complete field.
    struct Case {
        const char* name;
        std::string line;
    } cases[] = {
        {"an entry cut inside a field", good.substr(0, good.find("交通") + std::string("交通").size())},
        {"an entry cut after a field", good.substr(0, good.find("\"910\",") + 6)},
        {"an entry with one field missing", without("\"\",")},
        {"an entry with a stray quote", without("\"ｱ\",").insert(good.find("\"ｱ\","), "\"ｱ\"\",")},
        {"an entry with an unclosed quote", without("\"ｱ\",").insert(good.find("\"ｱ\","), "\"ｱ,")},
        {"an entry with a field too many", good + "0,"},
        {"a title with a field missing", "\"200\",8,\" \",\"B\",0,"},
        {"a supplier entry with a field missing",
         "\"302\",1,\" \",\"ｶ\",\"商店\",\"\",\"\",\"\",\"\",\"910\",\"\",\"\",\"\",\"910\",0,0,0,0,\"\","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream f(file(), std::ios::binary);
            // Two header lines, a title, a good entry and a supplier title come first, so the
            // damaged line is the sixth, the number in the expected message. The good line after
            // it must not be taken either.
            f << text::toCp932("// ファイル種別: 摘要・取引先辞書設定\r\n// ファイルVer : 1.1\r\n"
                               "\"200\",7,\" \",1,\"新\",0,\r\n" + good + "\r\n\"300\",1,\" \",1,\"仕入\",0,\r\n" +
                               c.line + "\r\n" + good + "\r\n");
        }
        TJisyoLoader l;
        l.SetVersion("1.1");
        try {
            l.ImportFromFile(file());
            // Reached only when the import returns without throwing, so a file that is merely
            // reported as false also fails the test.
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "辞書ファイルの6行目の項目が正しくありません。");
        }
        // The refusal must leave no transaction open, or the next read and the next case would
        // start inside it.
        EXPECT_FALSE(tr.isActive());
        EXPECT_EQ(dictionaries(), before);
    }
}

}  // namespace
