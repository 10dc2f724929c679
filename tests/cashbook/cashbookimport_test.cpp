#include "cashbook/cashbookimport.h"
#include "cashbook/cashbooksender.h"
#include "core/accinf.h"
#include "tests/cashbook/cashbookfixture.h"
#include "tests/support/childprocess.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using cbtest::one;

std::vector<std::int32_t> codes(const TMorvaneSyoriLog& log) {
    std::vector<std::int32_t> c;
    for (const auto& e : log) c.push_back(e.Code);
    return c;
}

std::string texts(const TMorvaneSyoriLog& log) {
    std::string s;
    for (const auto& e : log) s += std::to_string(e.Code) + " " + e.Text + "\n";
    return s;
}

class CashBookImportTest : public cbtest::CashBookTest {
protected:
    std::string received() const { return (tmp.path() / "work" / "vqacc.fdb").string(); }
    std::string target() const { return folderOf(1) + "/vqacc.fdb"; }

    // The received database: a copy of a company's file, made while nothing is attached to it.
    void copyCompany(int rec) {
        fs::create_directories(fs::path(received()).parent_path());
        fs::copy_file(folderOf(rec) + "/vqacc.fdb", received(), fs::copy_options::overwrite_existing);
    }
    db::Attachment attachReceived() {
        return db::Attachment(received(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    }
    static void exec(db::Transaction& tr, const std::string& sql) { db::Statement(tr, sql).execute(); }
    static int num(db::Transaction& tr, const std::string& sql) { return std::stoi(one(tr, sql)); }

    // A new entry with the content of the entry of line rec: no keys, no links.
    static TSWKREC newEntryLike(TSiwakeWrite& w, int rec) {
        TSWKREC e;
        w.GetSiwake(e, rec, false);
        e.REC = e.SWKREC = e.SWKNO = e.SITREC = 0;
        e.LINKKEY.clear();
        e.LINKKUB = e.RESERVE1 = e.RESERVE2 = 0;
        return e;
    }

    // The open company handed to its cash book (the sender's reset).
    void handToCashBook() {
        TCashBookSender s;
        s.SendMode = 0;
        s.Execute();
        ASSERT_EQ(s.GetResultCode(), 1) << ui.texts();
    }

    // The company 1 handed to its cash book (the sender's reset), whose copy, the received
    // database, gains n new cash entries (copies of the company's first, on its day or, with
    // spread, on the first spread days of the year out of order); the company is open.
    void newCashEntries(int n, int spread = 0) {
        openCompany(1);
        const std::string cash = AccInf.GenkinCode;
        ASSERT_NO_FATAL_FAILURE(handToCashBook());
        db::Transaction& ctr = DM->IBTransactionDAT;
        int template_ = 0;
        {
            db::TransactionGuard g(ctr);
            template_ = num(ctr, "SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND KCODE='" + cash + "'");
            g.commit();
        }
        DM->IBDatabaseDAT.disconnect();
        copyCompany(1);
        {
            db::Attachment att = attachReceived();
            db::Transaction tr(att);
            TSiwakeWrite w;
            w.SetTransaction(&tr);
            tr.start();
            w.SetSCode(" ");
            for (int i = 0; i < n; ++i) {
                TSWKREC e = newEntryLike(w, template_);
                e.TEKTEXT = "出納帳" + std::to_string(i);
                if (spread > 0) e.HIZUKE = AccInf.KAISI.dateOnly().addDays(i * 37 % spread);
                std::int32_t code = 0;
                std::string msg;
                ASSERT_TRUE(w.TestSiwake(e, code, msg)) << msg;
                ASSERT_GT(w.PutSiwake(e), 0);
            }
            tr.commit();
        }
        openCompany(1);
    }

    std::int32_t runImport(TCashBookImport& imp, std::uint8_t source, std::uint8_t kind) {
        imp.Source = source;
        imp.ImportKind = kind;
        imp.SetReceiveDatabase(received());
        return imp.Run();
    }
};

// A client's cash book with one entry of each class: a new entry is inserted, a new entry deleted
// in the cash book changes nothing, a changed entry whose company entry was deleted is restored
// and overwritten (11), an entry deleted in the cash book is deleted in the company (12).
TEST_F(CashBookImportTest, CashJournalsOfEachClass) {
    openCompany(1);
    const std::string cash = AccInf.GenkinCode;
    ASSERT_NO_FATAL_FAILURE(handToCashBook());
    db::Transaction& ctr = DM->IBTransactionDAT;
    int recA = 0, recB = 0, swkA = 0, swkB = 0;
    {
        db::TransactionGuard g(ctr);
        recA = num(ctr, "SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND KCODE='" + cash + "'");
        recB = num(ctr, "SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND R_KCODE='" + cash + "'");
        swkA = num(ctr, "SELECT SWKREC FROM SIWAKE WHERE REC=" + std::to_string(recA));
        swkB = num(ctr, "SELECT SWKREC FROM SIWAKE WHERE REC=" + std::to_string(recB));
        g.commit();
    }
    DM->IBDatabaseDAT.disconnect();
    copyCompany(1);
    int newRec = 0, goneRec = 0;
    {
        // The cash book's side: two new entries (one deleted again), A changed, B deleted.
        db::Attachment att = attachReceived();
        db::Transaction tr(att);
        TSiwakeWrite w;
        w.SetTransaction(&tr);
        tr.start();
        w.SetSCode(" ");
        for (int i = 0; i < 2; ++i) {
            TSWKREC e = newEntryLike(w, recA);
            e.TEKTEXT = i == 0 ? "　出納帳で追加　" : "消す";
            std::int32_t code = 0;
            std::string msg;
            ASSERT_TRUE(w.TestSiwake(e, code, msg)) << msg;
            ASSERT_GT(w.PutSiwake(e), 0);
            exec(tr, "UPDATE SIWAKE SET RESERVE1=0,RESERVE2=0,LINKKEY='',LINKKUB=0 WHERE SWKREC=" + std::to_string(e.SWKREC));
            (i == 0 ? newRec : goneRec) = e.REC;
        }
        w.DeleteSiwake(num(tr, "SELECT SWKREC FROM SIWAKE WHERE REC=" + std::to_string(goneRec)));
        exec(tr, "UPDATE SIWAKE SET LINKREC=1,TEKTEXT='出納帳で訂正' WHERE REC=" + std::to_string(recA));
        w.DeleteSiwake(swkB);
        tr.commit();
    }
    openCompany(1);
    {
        // Meanwhile A was deleted in the company.
        TSiwakeWrite w;
        w.SetTransaction(&ctr);
        db::TransactionGuard g(ctr);
        w.DeleteSiwake(swkA);
        g.commit();
    }

    TCashBookImport imp;
    std::vector<std::string> labels;
    int steps = 0;
    imp.OnLabel = [&](const std::string& l) { labels.push_back(l); };
    imp.OnStep = [&] { ++steps; };
    ASSERT_EQ(runImport(imp, 0, 1), 1) << texts(imp.Log);
    // In date order: B's deletion first, then A's restore and overwrite; equal cash balances.
    EXPECT_EQ(codes(imp.Log), (std::vector<std::int32_t>{12, 11, 1})) << texts(imp.Log);
    EXPECT_EQ(imp.Log.back().Text, "取り込み処理が成功しました。");
    EXPECT_NE(imp.Log[1].Text.find(") 受信データの訂正仕訳が優先されました。"), std::string::npos) << imp.Log[1].Text;
    EXPECT_NE(imp.Log[0].Text.find("(仕訳番号:" + std::to_string(swkB) + " "), std::string::npos) << imp.Log[0].Text;
    EXPECT_EQ(steps, TCashBookImport::ProgressMax);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "現金残高の比較中です…"), labels.end());
    ASSERT_TRUE(DM->IBDatabaseDAT.isConnected());

    db::TransactionGuard g(ctr);
    EXPECT_EQ(one(ctr, "SELECT COUNT(*)||'/'||MIN(RESERVE2)||'/'||MIN(TEKTEXT) FROM SIWAKE WHERE DELFLG=0 AND LOCALFLG=10"
                       " AND RESERVE1=" + std::to_string(newRec)),
              "2/0/　出納帳で追加　");
    EXPECT_EQ(one(ctr, "SELECT COUNT(*) FROM SIWAKE WHERE RESERVE1=" + std::to_string(goneRec)), "0");
    EXPECT_EQ(one(ctr, "SELECT MIN(DELFLG) FROM SIWAKE WHERE SWKREC=" + std::to_string(swkB)), "1");
    EXPECT_EQ(one(ctr, "SELECT LINKKEY||'/'||LINKKUB||'/'||RESERVE2||'/'||LOCALFLG||'/'||TEKTEXT FROM SIWAKE"
                       " WHERE DELFLG=0 AND TAISHAKU=1 AND LINKKEY='" + std::to_string(recA) + "'"),
              std::to_string(recA) + "/10/1/10/出納帳で訂正");
    g.commit();

    // The same cash book again: the inserted entry is found by its RESERVE1 and left alone.
    TCashBookImport again;
    ASSERT_EQ(runImport(again, 0, 1), 1) << texts(again.Log);
    db::TransactionGuard g2(ctr);
    EXPECT_EQ(one(ctr, "SELECT COUNT(*) FROM SIWAKE WHERE DELFLG=0 AND RESERVE1=" + std::to_string(newRec)), "2");
    g2.commit();
}

// A company account the received data lack stops the import before anything is written; the
// company database stays connected afterwards.
TEST_F(CashBookImportTest, AccountSystemMismatchWritesNothing) {
    copyCompany(1);
    {
        db::Attachment att = attachReceived();
        db::Transaction tr(att);
        tr.start();
        exec(tr, "UPDATE KAMOKUMST SET USERCODE='ZZ9' WHERE KCODE='" + std::string("1") + "' OR KCODE=(SELECT MAX(KCODE) FROM KAMOKUMST)");
        tr.commit();
    }
    openCompany(1);
    TCashBookImport imp;
    EXPECT_LT(runImport(imp, 0, 1), 0);
    auto c = codes(imp.Log);
    ASSERT_GE(c.size(), 2u) << texts(imp.Log);
    EXPECT_EQ(c.front(), -104) << texts(imp.Log);
    EXPECT_EQ(c.back(), -103) << texts(imp.Log);
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());

    TCashBookImport none;
    EXPECT_EQ(runImport(none, 0, 0), 0);
    EXPECT_TRUE(none.Log.empty());

    // A received file that is not there: the connection fails.
    fs::remove(received());
    TCashBookImport missing;
    EXPECT_EQ(runImport(missing, 1, 1), -100);
    ASSERT_EQ(missing.Log.size(), 1u);
    EXPECT_EQ(missing.Log[0].Text, "会計データの接続に失敗しました。");
}

// The received database replaces the company's: the company's dictionaries and data-list name
// move into it, the operators' settings go, the ".f00" copy goes after the verified copy.
TEST_F(CashBookImportTest, ReplacementCarriesDictionariesAndName) {
    copyCompany(2);
    openCompany(1);
    const std::string listName = [&] {
        db::TransactionGuard g(DM->IBTransactionDAT);
        exec(DM->IBTransactionDAT, "DELETE FROM TEKDICTI");
        exec(DM->IBTransactionDAT, "INSERT INTO TEKDICTI (CREC,SCODE,SORTCODE,TEXT) VALUES (1,' ',1,'本社辞書')");
        exec(DM->IBTransactionDAT, "INSERT INTO TEKDIC (CREC,KANA,TEXT,SCODE,KAR_TAXCODE,KAS_TAXCODE) VALUES (1,'ｱ','交通費',' ',910,910)");
        std::string n = one(DM->IBTransactionDAT, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");
        g.commit();
        return n;
    }();
    {
        db::Attachment att = attachReceived();
        db::Transaction tr(att);
        tr.start();
        exec(tr, "DELETE FROM TEKDICTI");
        exec(tr, "INSERT INTO TEKDICTI (CREC,SCODE,SORTCODE,TEXT) VALUES (7,' ',1,'')");
        tr.commit();
    }
    TCashBookImport imp;
    ASSERT_EQ(runImport(imp, 1, 0), 1) << texts(imp.Log);
    EXPECT_FALSE(fs::exists(folderOf(1) + "/vqacc.f00"));
    EXPECT_TRUE(fs::is_empty(SystemDef.WinTempDir)) << "the exchange file's folder is left";
    ASSERT_TRUE(DM->IBDatabaseDAT.isConnected());
    db::TransactionGuard g(DM->IBTransactionDAT);
    EXPECT_EQ(one(DM->IBTransactionDAT, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), listName);
    EXPECT_EQ(one(DM->IBTransactionDAT, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"), "デモ商店");
    EXPECT_EQ(one(DM->IBTransactionDAT, "SELECT TEXT FROM TEKDICTI"), "本社辞書");
    EXPECT_EQ(one(DM->IBTransactionDAT, "SELECT TEXT FROM TEKDIC WHERE CREC=7"), "交通費");
    EXPECT_EQ(one(DM->IBTransactionDAT, "SELECT COUNT(*) FROM OPLICENSE"), "0");
    g.commit();
}

// A forced failure of the copy: the company database is as it was, nothing is left beside it and
// the result is negative. So when the received file is copied and verified but cannot take the
// database's name.
TEST_F(CashBookImportTest, FailedReplacementKeepsTheCompanyDatabase) {
    copyCompany(2);
    openCompany(1);
    const std::string name = AccInf.SHOUGOU;
    TCashBookImport imp;
    imp.FileOps.copy = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(runImport(imp, 1, 0), -100) << texts(imp.Log);
    ASSERT_GE(imp.Log.size(), 2u);
    EXPECT_EQ(imp.Log[imp.Log.size() - 2].Code, 1);
    EXPECT_EQ(imp.Log.back().Text, "受信データの移行処理後のコピーに失敗しました。");
    EXPECT_FALSE(fs::exists(folderOf(1) + "/vqacc.f00"));
    ASSERT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(AccInf.SHOUGOU, name);

    TCashBookImport worse;
    worse.FileOps.move = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(runImport(worse, 1, 0), -100);
    EXPECT_EQ(worse.Log.back().Text, "受信データの移行処理後のコピーに失敗しました。");
    for (const char* left : {"/vqacc.f00", "/vqacc.f01"}) EXPECT_FALSE(fs::exists(folderOf(1) + left)) << left;
    ASSERT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(AccInf.SHOUGOU, name);
}

// The replacement cut short after each of its file steps (a kill stood in for by a step that
// stops the run there): at every moment the folder holds its database whole, the previous one or
// the received one, and the next opening of the folder leaves the database with nothing beside it.
TEST_F(CashBookImportTest, AReplacementCutAtAnyStepLeavesTheDatabaseUnderItsName) {
    copyCompany(2);
    openCompany(1);
    DM->IBDatabaseDAT.disconnect();
    const std::string original = cbtest::CashBookTest::slurpFile(target());
    const std::string saved = (tmp.path() / "company1.fdb").string();
    fs::copy_file(target(), saved);
    const std::string receivedSaved = (tmp.path() / "received.fdb").string();
    fs::copy_file(received(), receivedSaved);
    struct Cut : std::runtime_error {
        Cut() : std::runtime_error("cut") {}
    };
    int steps = 0;  // of a whole run
    for (int cut = 1;; ++cut) {
        fs::copy_file(saved, target(), fs::copy_options::overwrite_existing);
        fs::copy_file(receivedSaved, received(), fs::copy_options::overwrite_existing);
        openCompany(1);
        TCashBookImport imp;
        std::string before, incoming;  // the company and the received file as the replacement found them
        int step = 0;
        bool whole = true;
        auto look = [&](const char* what) {
            if (before.empty()) {
                before = cbtest::CashBookTest::slurpFile(target());
                incoming = cbtest::CashBookTest::slurpFile(received());
            }
            const std::string now = fs::exists(target()) ? cbtest::CashBookTest::slurpFile(target()) : std::string();
            if (now != before && now != incoming) {
                whole = false;
                ADD_FAILURE() << "cut " << cut << ", " << what << ": the company's file is not whole under its name";
            }
        };
        auto at = [&](const char* what) {
            look(what);
            if (++step == cut) throw Cut();
        };
        TReplaceFileOps real = imp.FileOps;
        imp.FileOps.exists = [&, real](const std::string& p) { return at("exists"), real.exists(p); };
        imp.FileOps.remove = [&, real](const std::string& p) {
            at("remove");
            const bool r = real.remove(p);
            return look("removed"), r;
        };
        auto two = [&](const char* what, auto op) {
            return [&, what, op](const std::string& a, const std::string& b) {
                at(what);
                const bool r = op(a, b);
                return look(what), r;
            };
        };
        imp.FileOps.copy = two("copy", real.copy);
        imp.FileOps.move = two("move", real.move);
        imp.FileOps.keep = two("keep", real.keep);
        imp.FileOps.same = two("same", real.same);
        bool cutShort = false;
        try {
            runImport(imp, 1, 0);
        } catch (const Cut&) {
            cutShort = true;
        }
        ASSERT_TRUE(whole);
        DM->IBDatabaseDAT.disconnect();
        if (!cutShort) {
            steps = step;
            EXPECT_EQ(imp.ResultCode, 1) << texts(imp.Log);
            break;
        }
        // The next opening of the folder.
        openCompany(1);
        DM->IBDatabaseDAT.disconnect();
        EXPECT_TRUE(fs::exists(target())) << "cut " << cut;
        for (const auto& e : fs::directory_iterator(folderOf(1))) {
            const std::string n = e.path().filename().string();
            EXPECT_FALSE(n.starts_with("vqacc.f0") || n.starts_with(".vqacc.")) << "cut " << cut << " left " << n;
        }
        ASSERT_LT(cut, 50) << "the replacement never ends";
    }
    EXPECT_GE(steps, 4);
    EXPECT_TRUE(cbtest::CashBookTest::slurpFile(target()) != original) << "the whole run replaced the database";
}

}  // namespace

namespace {

// A sender's data: a sub-account the company lacks is inserted with its opening-balance rows, one
// it has gets the received names; the cash account's opening balance is taken over. In the cash
// book's mode a received account switched off is only a warning, with the master-send hint.
TEST_F(CashBookImportTest, SubAccountsOpeningBalanceAndSwitchedOffAccount) {
    openCompany(1);
    const std::string cash = AccInf.GenkinCode;
    {
        // The company's cash entries handed over, so that the copy's come back unchanged.
        TCashBookSender s;
        s.SendMode = 0;
        s.Execute();
    }
    DM->IBDatabaseDAT.disconnect();
    copyCompany(1);
    openCompany(1);
    std::string kcode, hcode, otherAccount;
    {
        db::TransactionGuard g(DM->IBTransactionDAT);
        kcode = one(DM->IBTransactionDAT, "SELECT FIRST 1 KCODE FROM HOJOMST ORDER BY KCODE,HCODE");
        hcode = one(DM->IBTransactionDAT, "SELECT FIRST 1 HCODE FROM HOJOMST ORDER BY KCODE,HCODE");
        otherAccount = one(DM->IBTransactionDAT, "SELECT FIRST 1 KCODE FROM KAMOKUMST WHERE USE=1 AND KCODE<>'" + cash +
                                                     "' ORDER BY KCODE DESC");
        g.commit();
    }
    DM->IBDatabaseDAT.disconnect();
    {
        db::Attachment att = attachReceived();
        db::Transaction tr(att);
        tr.start();
        exec(tr, "UPDATE HOJOMST SET HNAME='新しい名前' WHERE KCODE='" + kcode + "' AND HCODE='" + hcode + "'");
        exec(tr, "INSERT INTO HOJOMST (KCODE,HCODE,HKANA,HNAME,TAX_LCODE,TAX_RCODE,BPFLG) VALUES ('" + kcode +
                     "','Z9','ｼﾝｷ','新規補助',910,910,'B')");
        exec(tr, "UPDATE KAMOKU_SZ SET KISHU_KOMI=123456.78,KISHU_NUKI=120000 WHERE KCODE='" + cash + "'");
        tr.commit();
    }
    openCompany(1);
    {
        TCashBookImport imp;
        ASSERT_EQ(runImport(imp, 1, 1), 1) << texts(imp.Log);
    }
    {
        db::TransactionGuard g(DM->IBTransactionDAT);
        EXPECT_EQ(one(DM->IBTransactionDAT, "SELECT HNAME FROM HOJOMST WHERE KCODE='" + kcode + "' AND HCODE='" + hcode + "'"),
                  "新しい名前");
        EXPECT_EQ(one(DM->IBTransactionDAT, "SELECT HNAME FROM HOJOMST WHERE KCODE='" + kcode + "' AND HCODE='Z9'"), "新規補助");
        EXPECT_NE(one(DM->IBTransactionDAT, "SELECT COUNT(*) FROM KAMOKU_SZ WHERE KCODE='" + kcode + "' AND HCODE='Z9'"), "0");
        EXPECT_EQ(one(DM->IBTransactionDAT, "SELECT MIN(KISHU_KOMI)||'/'||MIN(KISHU_NUKI)||'/'||MAX(KAISIZAN) FROM KAMOKU_SZ"
                                            " WHERE KCODE='" + cash + "' AND HCODE=' '"),
                  "123456.7800/120000.0000/0.0000");
        g.commit();
    }

    // The received account switched off while the company uses it.
    DM->IBDatabaseDAT.disconnect();
    copyCompany(1);
    {
        db::Attachment att = attachReceived();
        db::Transaction tr(att);
        tr.start();
        exec(tr, "UPDATE KAMOKUMST SET USE=0 WHERE KCODE='" + otherAccount + "'");
        ASSERT_EQ(one(tr, "SELECT USE FROM KAMOKUMST WHERE KCODE='" + otherAccount + "'"), "0") << otherAccount;
        tr.commit();
    }
    openCompany(1);
    TCashBookImport cashBook;
    ASSERT_EQ(runImport(cashBook, 0, 1), 1) << texts(cashBook.Log);
    EXPECT_EQ(cashBook.Log.front().Code, 101);
    EXPECT_EQ(cashBook.Log.back().Text, "取り込み処理が成功しました。 （次回の送信時は、マスター送信を行って下さい。）");
    TCashBookImport sender;
    EXPECT_LT(runImport(sender, 1, 1), 0);
    EXPECT_EQ(codes(sender.Log), (std::vector<std::int32_t>{-105, -103})) << texts(sender.Log);
}

// A step that fails after the received database was written discards both databases together:
// the received data-list name and dictionaries stay as they were, nothing is replaced.
TEST_F(CashBookImportTest, AFailedReplacementStepDiscardsBothDatabases) {
    copyCompany(2);
    std::string receivedName;
    {
        db::Attachment att = attachReceived();
        db::Transaction tr(att);
        tr.start();
        receivedName = one(tr, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");
        exec(tr, "INSERT INTO OPINF (REC, OPCODE) VALUES (1, 1)");
        tr.commit();
        att.executeImmediate("CREATE EXCEPTION E_KEEP 'kept'");
        att.executeImmediate("CREATE TRIGGER OPINF_KEEP FOR OPINF BEFORE DELETE AS BEGIN EXCEPTION E_KEEP; END");
    }
    openCompany(1);
    {
        db::TransactionGuard g(DM->IBTransactionDAT);
        exec(DM->IBTransactionDAT, "INSERT INTO TEKDIC (CREC,KANA,TEXT,SCODE,KAR_TAXCODE,KAS_TAXCODE) VALUES (1,'ｱ','交通費',' ',910,910)");
        g.commit();
    }
    const std::string companyName = AccInf.SHOUGOU;
    TCashBookImport imp;
    EXPECT_EQ(runImport(imp, 1, 0), -100);
    ASSERT_FALSE(imp.Log.empty());
    EXPECT_EQ(imp.Log.back().Text.rfind("取り込み後処理に失敗しました。 原因: ", 0), 0u) << texts(imp.Log);
    EXPECT_EQ(AccInf.SHOUGOU, companyName);
    EXPECT_FALSE(fs::exists(folderOf(1) + "/vqacc.f00"));
    DM->IBDatabaseDAT.disconnect();
    db::Attachment att = attachReceived();
    db::Transaction tr(att);
    tr.start();
    EXPECT_EQ(one(tr, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), receivedName);
    EXPECT_EQ(one(tr, "SELECT COUNT(*) FROM TEKDIC WHERE TEXT='交通費'"), "0");
    EXPECT_EQ(one(tr, "SELECT COUNT(*) FROM OPINF"), "1");
    tr.commit();
}

}  // namespace

namespace {

// One received cash book made unfit for the journal, and what the refusal must say.
struct Damage {
    const char* name;
    std::uint8_t source;
    // Crafts the received data; add() makes one new cash-book entry and returns its entry number.
    std::function<void(db::Transaction&, const std::function<int(const char*)>&)> craft;
    std::vector<std::string> says;  // texts the log holds ("#1", "#2": the first, second entry number)
};

// Damaged or edited received data: every case refuses the import, the company's journal, totals
// and masters stay exactly as they were, and the log says what is wrong and which entry it is.
TEST_F(CashBookImportTest, DamagedCashBooksAreRefusedNamingTheEntry) {
    // master: a code the cash book has and the company lacks.
    auto set = [](const std::string& what, const std::string& master = std::string()) {
        return [what, master](db::Transaction& tr, const std::function<int(const char*)>& add) {
            if (!master.empty()) db::Statement(tr, master).execute();
            const int n = add("壊れた仕訳");
            db::Statement(tr, "UPDATE SIWAKE SET " + what + " WHERE SWKREC=" + std::to_string(n)).execute();
        };
    };
    auto sameVoucher = [](int linkrec) {
        return [linkrec](db::Transaction& tr, const std::function<int(const char*)>& add) {
            const int a = add("一"), b = add("二"), c = add("三");
            const std::string first = one(tr, "SELECT SWKNO FROM SIWAKE WHERE SWKREC=" + std::to_string(a));
            db::Statement(tr, "UPDATE SIWAKE SET KINGAKU=1000*(SWKREC-" + std::to_string(a - 1) + "),LINKREC=" +
                                  std::to_string(linkrec) + ",SWKNO=" + first + " WHERE SWKREC IN (" +
                                  std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")")
                .execute();
        };
    };
    const std::vector<Damage> cases = {
        {"three live lines of one voucher", 0, sameVoucher(0), {"に有効な仕訳が3件あります。"}},
        {"three live lines of one voucher, each a correction", 1, sameVoucher(1), {"に有効な仕訳が3件あります。"}},
        {"a fractional amount, twice the same", 0,
         [](db::Transaction& tr, const std::function<int(const char*)>& add) {
             for (int i = 0; i < 2; ++i)
                 db::Statement(tr, "UPDATE SIWAKE SET KINGAKU=100.5555 WHERE SWKREC=" + std::to_string(add("端数"))).execute();
         },
         {"金額:100.5555 受信データの仕訳番号:#1) 金額の設定が不正です。（小数点以下）",
          "金額:100.5555 受信データの仕訳番号:#2) 金額の設定が不正です。（小数点以下）"}},
        {"an amount past the limit", 0, set("KINGAKU=999999999999.9999"), {"金額:999,999,999,999.9999"}},
        {"a closing kind the journal does not know", 0, set("KESSAN=7"), {"決算区分の設定が不正です。"}},
        {"an unknown department", 0, set("BCODE='ZZZ',R_BCODE='ZZZ'", "INSERT INTO BUMONMST (BCODE,BNAME) VALUES ('ZZZ','出納帳だけ')"), {"方の部門コードの設定が不正です。"}},
        {"an unknown facility", 0, set("SCODE='ZZ'", "INSERT INTO SISETUMST (SCODE,SNAME) VALUES ('ZZ','出納帳だけ')"), {"本・支店コードが不正です。"}},
        {"an account that only the received master has", 1,
         [](db::Transaction& tr, const std::function<int(const char*)>&) {
             db::Statement(tr, "INSERT INTO KAMOKUMST (KCODE,USERCODE,KNAME) VALUES ('Z901','Z901','受信だけ')").execute();
             db::Statement(tr, "INSERT INTO HOJOMST (KCODE,HCODE,HKANA,HNAME,TAX_LCODE,TAX_RCODE,BPFLG)"
                               " VALUES ('Z901','01','ｱ','補助',910,910,'B')")
                 .execute();
         },
         {"(受信データ:Z901 ) 補助科目の科目コードが見つかりません。"}},
    };

    openCompany(1);
    const std::string cash = AccInf.GenkinCode;
    ASSERT_NO_FATAL_FAILURE(handToCashBook());
    db::Transaction& ctr = DM->IBTransactionDAT;
    auto company = [&] {
        db::TransactionGuard g(ctr);
        std::string s;
        for (const char* q : {"SELECT COUNT(*)||'/'||SUM(KINGAKU)||'/'||MAX(REC)||'/'||SUM(DELFLG)||'/'||MAX(KESSAN) FROM SIWAKE",
                              "SELECT SUM(KAR_NUK)||'/'||SUM(KAS_NUK)||'/'||SUM(KAR_TAX)||'/'||SUM(KAS_TAX) FROM KAMOKU_MS",
                              "SELECT COUNT(*)||'/'||MAX(HNAME) FROM HOJOMST", "SELECT COUNT(*) FROM KAMOKU_SZ",
                              "SELECT COUNT(*) FROM KAMOKU_TAX"})
            s += one(ctr, q) + "\n";
        g.commit();
        return s;
    };
    int template_ = 0;
    {
        db::TransactionGuard g(ctr);
        template_ = num(ctr, "SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND KCODE='" + cash + "'");
        g.commit();
    }
    const std::string before = company();
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        DM->IBDatabaseDAT.disconnect();
        copyCompany(1);
        std::vector<int> made;
        {
            db::Attachment att = attachReceived();
            db::Transaction tr(att);
            TSiwakeWrite w;
            w.SetTransaction(&tr);
            tr.start();
            w.SetSCode(" ");
            auto add = [&](const char* text) {
                TSWKREC e = newEntryLike(w, template_);
                e.TEKTEXT = text;
                std::int32_t code = 0;
                std::string msg;
                EXPECT_TRUE(w.TestSiwake(e, code, msg)) << msg;
                EXPECT_GT(w.PutSiwake(e), 0);
                db::Statement(tr, "UPDATE SIWAKE SET RESERVE1=0,RESERVE2=0,LINKKEY='',LINKKUB=0 WHERE SWKREC=" +
                                      std::to_string(e.SWKREC))
                    .execute();
                made.push_back(e.SWKREC);
                return e.SWKREC;
            };
            d.craft(tr, add);
            tr.commit();
        }
        openCompany(1);
        TCashBookImport imp;
        EXPECT_LT(runImport(imp, d.source, 1), 0) << texts(imp.Log);
        const std::string log = texts(imp.Log);
        for (std::string s : d.says) {
            for (std::size_t i = 0; i < made.size(); ++i) {
                const std::string mark = "#" + std::to_string(i + 1);
                if (auto at = s.find(mark); at != std::string::npos) s.replace(at, mark.size(), std::to_string(made[i]));
            }
            EXPECT_NE(log.find(s), std::string::npos) << s << "\n" << log;
        }
        EXPECT_EQ(log.find("FOREIGN KEY"), std::string::npos) << log;
        EXPECT_EQ(company(), before);
    }
}

}  // namespace

namespace {

// A cash book of a few hundred new entries: the journal step tells its progress, every entry
// arrives once, and the same cash book again finds each by the link the first run wrote.
TEST_F(CashBookImportTest, TheJournalStepShowsItsProgressAndFindsWhatItWrote) {
    constexpr int kNew = 250;
    ASSERT_NO_FATAL_FAILURE(newCashEntries(kNew));
    db::Transaction& ctr = DM->IBTransactionDAT;
    auto live = [&] {
        db::TransactionGuard g(ctr);
        const int n = num(ctr, "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0");
        g.commit();
        return n;
    };
    const int before = live();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first import" : "the same cash book again");
        TCashBookImport imp;
        std::vector<std::string> progress;
        imp.OnLabel = [&](const std::string& l) {
            if (l.rfind("現金仕訳の移行中です… (", 0) == 0) progress.push_back(l);
        };
        ASSERT_EQ(runImport(imp, 0, 1), 1) << texts(imp.Log);
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front().rfind("現金仕訳の移行中です… (0／", 0), 0u) << progress.front();
        EXPECT_EQ(progress.back().substr(progress.back().size() - 4), "件)") << progress.back();
        EXPECT_EQ(live(), before + kNew);
    }
}

// The import writes on the connections of the user-interface thread, so it stays there; between
// its entries that thread's event loop turns: a timer of the window fires in the middle of the
// journal step, and the run's result is the one it has without it.
TEST_F(CashBookImportTest, TheWindowAnswersBetweenTheEntriesOfTheJournalStep) {
    constexpr int kNew = 250;
    ASSERT_NO_FATAL_FAILURE(newCashEntries(kNew));
    TCashBookImport imp;
    std::string shown;
    std::vector<std::string> firedUnder;
    imp.OnLabel = [&](const std::string& l) {
        shown = l;
        // Longer than the event loop's pacing: the next chance to answer is not skipped for
        // coming too soon after the last, whatever the machine's speed.
        if (l.rfind("現金仕訳の移行中です… (100／", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (firedUnder.empty() || firedUnder.back() != shown) firedUnder.push_back(shown);
    });
    timer.start();
    const std::int32_t result = runImport(imp, 0, 1);
    timer.stop();
    ASSERT_EQ(result, 1) << texts(imp.Log);
    EXPECT_EQ(codes(imp.Log), (std::vector<std::int32_t>{1})) << texts(imp.Log);
    // Between the hundredth entry and the two hundredth.
    EXPECT_NE(std::find_if(firedUnder.begin(), firedUnder.end(),
                           [](const std::string& l) { return l.rfind("現金仕訳の移行中です… (100／", 0) == 0; }),
              firedUnder.end())
        << ::testing::PrintToString(firedUnder);
}

// A cash book over the whole year, written out of date order: the journal step, which reads it a
// part at a time, takes every entry once and in the order of the days.
TEST_F(CashBookImportTest, ACashBookOverTheYearArrivesWholeInTheOrderOfItsDays) {
    constexpr int kNew = 400;
    ASSERT_NO_FATAL_FAILURE(openCompany(1));
    const int spread = static_cast<int>(AccInf.KIMATU.dateOnly().serial() - AccInf.KAISI.dateOnly().serial()) + 1;
    ASSERT_GT(spread, 300);
    ASSERT_NO_FATAL_FAILURE(newCashEntries(kNew, spread));
    db::Transaction& ctr = DM->IBTransactionDAT;
    TCashBookImport imp;
    ASSERT_EQ(runImport(imp, 0, 1), 1) << texts(imp.Log);
    EXPECT_EQ(codes(imp.Log), (std::vector<std::int32_t>{1})) << texts(imp.Log);
    db::TransactionGuard g(ctr);
    db::Statement q(ctr, "SELECT HIZUKE,TEKTEXT FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND LOCALFLG=10 ORDER BY SWKREC");
    q.execute();
    std::set<std::string> seen;
    int lines = 0, outOfOrder = 0, distinctDays = 0;
    Date last;
    while (q.fetch()) {
        const Date d = q.field(std::size_t{0}).asDate();
        if (lines > 0 && d < last) ++outOfOrder;
        if (lines == 0 || d != last) ++distinctDays;
        last = d;
        seen.insert(q.field(std::size_t{1}).asString());
        ++lines;
    }
    g.commit();
    EXPECT_EQ(lines, kNew);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kNew));
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(distinctDays, 300);
}

}  // namespace

namespace {

// A kill inside the import's commit. The run goes on in a child process (this program again, in
// a lock folder of its own, so that the kill cannot hold another engine's mutex). The moment is
// fixed by the database itself: a trigger of one side's commit (ON TRANSACTION COMMIT), armed
// just before the commit for the import's own transaction, counts itself in a sequence and waits,
// and a thread of the child that watches the sequence kills the process there. So the kill falls
// inside the commit of that side's transaction, after whatever the other side did before it.
const char* const kKillModeEnv = "RENDO_TEST_KILL_MODE";  // "import" or "replace"
const char* const kKillSideEnv = "RENDO_TEST_KILL_SIDE";  // "company" or "received"
const char* const kKillReportEnv = "RENDO_TEST_KILL_REPORT";
constexpr int kKillEntries = 20;

const char* const kCommitTrigger =
    "CREATE TRIGGER RENDO_KILL_AT_COMMIT ACTIVE ON TRANSACTION COMMIT POSITION 0 AS\n"
    "DECLARE ARMED VARCHAR(40);\n"
    "DECLARE N BIGINT;\n"
    "DECLARE T0 TIMESTAMP;\n"
    "BEGIN\n"
    "  ARMED = RDB$GET_CONTEXT('USER_SESSION', 'RENDO_KILL');\n"
    "  IF (ARMED IS NOT NULL AND CURRENT_TRANSACTION < CAST(ARMED AS BIGINT)) THEN\n"
    "  BEGIN\n"
    "    N = GEN_ID(RENDO_KILL_REACHED, 1);\n"
    "    T0 = CAST('NOW' AS TIMESTAMP);\n"
    "    WHILE (DATEDIFF(SECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 120) DO N = N + 0;\n"
    "  END\n"
    "END";

class CashBookImportKill : public CashBookImportTest {
protected:
    static db::AttachmentOptions dbOptions() { return db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword); }
    static std::string count(db::Attachment& a, const std::string& sql) {
        db::Transaction tr(a);
        tr.start();
        const std::string v = one(tr, sql);
        tr.commit();
        return v;
    }
};

// The child: prepares the run, arms the trigger of its side and runs the import until the kill.
// It reports its files first, and "finished" when no kill came (the side's transaction never
// committed).
TEST_F(CashBookImportKill, DISABLED_RunsUntilKilledInsideTheCommit) {
    const char* modeText = std::getenv(kKillModeEnv);
    const char* sideText = std::getenv(kKillSideEnv);
    const char* reportText = std::getenv(kKillReportEnv);
    ASSERT_TRUE(modeText && sideText && reportText);
    const std::string mode = modeText, side = sideText;
    if (mode == "import") {
        ASSERT_NO_FATAL_FAILURE(newCashEntries(kKillEntries));
    } else {
        copyCompany(2);
        openCompany(1);
    }
    DM->IBDatabaseDAT.disconnect();
    const std::string database = side == "company" ? target() : received();
    {
        db::Attachment a(database, dbOptions());
        a.executeImmediate("CREATE SEQUENCE RENDO_KILL_REACHED");
        a.executeImmediate(kCommitTrigger);
    }
    {
        std::ofstream report(reportText);
        report << "company=" << target() << "\nreceived=" << received() << "\n";
    }
    openCompany(1);
    TCashBookImport imp;
    db::Attachment watch;
    std::thread watcher;
    std::atomic<bool> over{false};
    imp.OnLabel = [&](const std::string& text) {
        if (text != "データ確定中です…" || watch.isConnected()) return;
        db::Attachment& own = side == "company" ? DM->IBDatabaseDAT : imp.ReceiveDatabase();
        watch.connect(database, dbOptions());
        db::Transaction arm(own);
        arm.start();
        one(arm, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'RENDO_KILL', CURRENT_TRANSACTION) FROM RDB$DATABASE");
        arm.commit();
        watcher = std::thread([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!over && std::chrono::steady_clock::now() < until) {
                db::Transaction tr(watch);
                tr.start();
                const std::string reached = one(tr, "SELECT GEN_ID(RENDO_KILL_REACHED, 0) FROM RDB$DATABASE");
                tr.commit();
                if (reached != "0") ::kill(::getpid(), SIGKILL);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    };
    runImport(imp, mode == "import" ? 0 : 1, mode == "import" ? 1 : 0);
    over = true;
    if (watcher.joinable()) watcher.join();
    watch.disconnect();
    std::ofstream(reportText, std::ios::app) << "finished=" << imp.ResultCode << "\n";
    // The files stay for the test that reads them (its folder holds them): no clean-up.
    std::_Exit(0);
}

// Killed inside the commit of either side, in either mode: both databases open and read whole,
// no transaction is left in limbo, and the company holds all of the received entries or none
// (a replacement: the company's database is the previous one or the received one).
TEST_F(CashBookImportKill, AKillInsideTheCommitLeavesBothDatabasesReadable) {
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    for (const char* mode : {"import", "replace"}) {
        for (const char* side : {"company", "received"}) {
            const std::string name = std::string(mode) + ", the " + side + "'s commit";
            const fs::path run = tmp.path() / (std::string("kill-") + mode + "-" + side);
            fs::create_directories(run / "lock");
            fs::permissions(run / "lock", fs::perms::owner_all);
            const std::string report = (run / "report").string();
            std::vector<std::string> env;
            for (char** e = environ; *e; ++e) {
                const std::string_view v(*e);
                if (!v.starts_with("RENDO_TEST_KILL_") && !v.starts_with("GTEST_") && !v.starts_with("FIREBIRD_LOCK=") &&
                    !v.starts_with("TMPDIR="))
                    env.emplace_back(v);
            }
            env.push_back(std::string(kKillModeEnv) + "=" + mode);
            env.push_back(std::string(kKillSideEnv) + "=" + side);
            env.push_back(std::string(kKillReportEnv) + "=" + report);
            env.push_back("FIREBIRD_LOCK=" + (run / "lock").string());
            env.push_back("TMPDIR=" + run.string());  // what the killed child leaves goes with this test's folder
            std::vector<std::string> args{exe, "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=CashBookImportKill.DISABLED_RunsUntilKilledInsideTheCommit"};
            std::vector<char*> argv, envp;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            posix_spawnattr_t attr;
            posix_spawnattr_init(&attr);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attr, 0);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            const std::string out = (run / "child.out").string();
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            pid_t pid = 0;
            const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            ASSERT_EQ(rc, 0) << name;
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
            ASSERT_TRUE(testsupport::waitForGroupGone(pid)) << name;

            std::map<std::string, std::string> facts;
            {
                std::ifstream in(report);
                for (std::string line; std::getline(in, line);)
                    if (const auto eq = line.find('='); eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
            }
            const bool killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
            ASSERT_TRUE(killed || (WIFEXITED(st) && WEXITSTATUS(st) == 0 && facts.count("finished")))
                << name << ": the child ended otherwise (" << st << "):\n" << slurpFile(out);
            ASSERT_TRUE(facts.count("company") && facts.count("received")) << name << ":\n" << slurpFile(out);
            // The side the run only reads never commits; the side it writes is killed in its commit.
            const bool written = std::string(side) == (std::string(mode) == "import" ? "company" : "received");
            EXPECT_EQ(killed, written) << name;

            for (const char* which : {"company", "received"}) {
                db::Attachment a(facts[which], dbOptions());
                EXPECT_TRUE(a.limboTransactions().empty()) << name << ": a transaction of the " << which << " is in limbo";
                // Every table that the run writes reads whole.
                for (const char* table : {"SIWAKE", "HOJOMST", "KAMOKU_SZ", "ACCDEF1", "TEKDIC", "TEKDICTI", "ACCREG", "OPINF"}) {
                    try {
                        count(a, std::string("SELECT COUNT(*) FROM ") + table);
                    } catch (const db::Error& e) {
                        ADD_FAILURE() << name << ": " << which << "'s " << table << " cannot be read: " << e.statusText();
                    }
                }
            }
            db::Attachment company(facts["company"], dbOptions());
            if (std::string(mode) == "import") {
                const std::string arrived = count(company, "SELECT COUNT(*) FROM SIWAKE WHERE TEKTEXT LIKE '出納帳%' AND DELFLG = 0 AND TAISHAKU = 1");
                EXPECT_TRUE(arrived == "0" || arrived == std::to_string(kKillEntries)) << name << ": " << arrived << " entries arrived";
                EXPECT_EQ(arrived, killed ? "0" : std::to_string(kKillEntries)) << name;
            } else {
                const std::string holder = count(company, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC = 1");
                EXPECT_EQ(holder, killed ? "株式会社デモ商事" : "デモ商店") << name;
            }
        }
    }
}

}  // namespace
