// The journal total triggers on a demo company: an entry written, changed and deleted through
// SP_SIWAKE_INS, SP_SIWAKE_UPD and SP_SIWAKE_DEL moves the trial balance by exactly that entry,
// tax included and excluded, and SP_SIWAKE_REPAIR rebuilds the same totals. And LOGONUSERTEST
// on the demo's system database with the demo operators.
#include "tests/schema/demoinstall.h"

#include "db/statement.h"

#include <gtest/gtest.h>

using namespace demotest;

namespace {

// The result of fromYmd is dereferenced without a test, so the arguments must form a real calendar
// date.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// Compares the database with a journal list that the caller keeps in step with its own writes. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void expectTrialBalance(db::Attachment& att, const demo::Company& c, const std::vector<demo::Entry>& entries,
                        const std::string& what) {
    // The expectation is worked out afresh from the list on each call, so no figures carry over
    // from an earlier step.
    Expect x(c, entries);
    for (bool ex : {false, true})
        expectStandardRows(rowsOf(att, std::string("SELECT * FROM SP_SISANHYO(") + (ex ? "1" : "0") + ", '', '')"), x,
                           [&](const std::string& k, std::optional<std::string> h) { return x.account(k, h, Scope{}, ex); },
                           what + (ex ? " (tax excluded)" : " (tax included)"));
    db::Transaction tr(att);
    tr.start();
    // The entry counter of the facility is kept apart from the totals. Checking it too shows an
    // entry counted twice or not at all even where the amounts agree.
    db::Statement q(tr, "SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '");
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.field(0).asInt(), static_cast<int>(entries.size())) << what << ": entry count of the facility";
    tr.commit();
}

// The same entry as insertTravel, in the form Expect reads. The amount includes the tax: 11,000
// here stands for the 10,000 and 1,000 of the SQL text. A change to one of the two needs the same
// change in the other.
demo::Entry travel() {
    demo::Entry e;
    e.date = ymd(2024, 6, 15);
    e.period = 3;
    e.debit.userCode = "604";
    e.debit.bcode = "02";
    e.debit.taxCode = 511, e.debit.taxUh = 2, e.debit.taxDc = 1;
    e.credit.userCode = "101";
    e.amount = 11000, e.tax = 1000, e.rate = 10;
    return e;
}

// The counterpart of updateToPhoneWork: 22,000 with 2,000 tax. The period is set by hand and does
// not follow from the month number, as June has 3 and July 5; it must equal the one in the SQL.
demo::Entry phoneWork() {
    demo::Entry e;
    e.date = ymd(2024, 7, 10);
    e.period = 5;
    e.debit.userCode = "605";
    e.debit.bcode = "01";
    e.debit.taxCode = 511, e.debit.taxUh = 2, e.debit.taxDc = 1;
    e.credit.userCode = "103";
    e.credit.hcode = "002";
    e.amount = 22000, e.tax = 2000, e.rate = 10;
    return e;
}

// The debit side carries 10,000 plus 1,000 tax, the credit side 11,000 without tax, and the
// entry's total is 11,000, so both sides balance. The quoted '604' is also what the refused-entry
// step below searches for and replaces.
const char* insertTravel =
    "SELECT NEWREC, NEWSWKREC FROM SP_SIWAKE_INS('2024-06-15', 3, 0, 0, 0, 0, 0, ' ', "
    "'6100', '604', ' ', '02', '旅費交通費', '', '大阪営業部', 511, 2, 1, 10000, 1000, 10, 0, "
    "'1100', '101', ' ', ' ', '現金', '', '', 910, 0, 0, 11000, 0, 0, 0, "
    "11000, 1000, 0, 1, 0, 0, 0, '新幹線', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000010)";

// Names the version to change by its line number and entry number. The caller reads the columns by
// position: 0 and 1 are the new numbers, 3 is UPREC, which tells whether the change was accepted.
std::string updateToPhoneWork(int rec, int swkrec) {
    return "SELECT NEWREC, NEWSWKREC, NEWSWKNO, UPREC, NEWSDAYNUM FROM SP_SIWAKE_UPD(" + std::to_string(rec) + ", " +
           std::to_string(swkrec) + ", " + std::to_string(swkrec) +
           ", 0, '2024-07-10', 5, 0, 0, 0, 0, 0, ' ', "
           "'6100', '605', ' ', '01', '通信費', '', '東京営業部', 511, 2, 1, 20000, 2000, 10, 0, "
           "'1100', '103', '002', ' ', '普通預金', '三井住友銀行', '', 910, 0, 0, 22000, 0, 0, 0, "
           "22000, 2000, 0, 1, 0, 0, 0, '回線工事', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000010)";
}

// The columns of the first row in select order; empty if the statement returned no row, in which
// case at() throws.
struct Result {
    std::vector<std::int64_t> values;
};

// Runs one statement in a transaction of its own and commits, so the next trial balance sees its
// effect. If the statement throws, the commit is not reached.
Result run(db::Attachment& att, const std::string& sql) {
    db::Transaction tr(att);
    tr.start();
    db::Statement q(tr, sql);
    q.execute();
    Result r;
    if (q.fetch())
        for (std::size_t i = 0; i < q.columnCount(); ++i) r.values.push_back(q.field(i).asInt64());
    // A Firebird selectable procedure pauses at each SUSPEND and goes on only with the next fetch,
    // so the cursor is read to its end before the commit.
    while (q.fetch()) {
    }
    tr.commit();
    return r;
}

}  // namespace

// The list entries mirrors the journal in the database: each accepted write is repeated on it, a
// refused one is not, and the full trial balance is compared after nearly every step. The steps
// depend on their order, since the numbers returned by one are the input of the next.
TEST(JournalTotals, InsertChangeDeleteAndRepairKeepTheTrialBalance) {
    DemoInstall demo({demo::corporationCompany()});
    const demo::Company& c = demo.place(1).company;
    db::Attachment att = demo.attachCompany(1);
    std::vector<demo::Entry> entries = c.entries;
    expectTrialBalance(att, c, entries, "as built");

    Result ins = run(att, insertTravel);
    ASSERT_EQ(ins.values.size(), 2u);
    const int rec = static_cast<int>(ins.values[0]), swkrec = static_cast<int>(ins.values[1]);
    EXPECT_EQ(rec, 2 * swkrec - 1);
    entries.push_back(travel());
    expectTrialBalance(att, c, entries, "after SP_SIWAKE_INS");

    // A change of account, department, period, amount and the other side's sub-account.
    Result upd = run(att, updateToPhoneWork(rec, swkrec));
    ASSERT_EQ(upd.values.size(), 5u);
    EXPECT_EQ(upd.values[3], 0) << "UPREC";
    const int newRec = static_cast<int>(upd.values[0]), newSwk = static_cast<int>(upd.values[1]);
    // A change stores a new entry number instead of overwriting the old one. For the totals and
    // the entry count it is still one entry, so the last list element is replaced and none is
    // added.
    EXPECT_NE(newSwk, swkrec);
    entries.back() = phoneWork();
    expectTrialBalance(att, c, entries, "after SP_SIWAKE_UPD");
    // The replaced version is history; changing it again names the current version.
    Result stale = run(att, updateToPhoneWork(rec, swkrec));
    // -2 marks a version that has been replaced; the answer then carries the line number of the
    // current one.
    EXPECT_EQ(stale.values[3], -2);
    EXPECT_EQ(stale.values[0], newRec);
    expectTrialBalance(att, c, entries, "after a refused change of an old version");

    // Deletion takes the entry number, not the line number, and it must be that of the current
    // version.
    EXPECT_EQ(run(att, "SELECT RESULT FROM SP_SIWAKE_DEL(" + std::to_string(newSwk) + ", 100000010)").values.at(0), 0);
    entries.pop_back();
    expectTrialBalance(att, c, entries, "after SP_SIWAKE_DEL");
    // A deleted entry answers -1, distinct from the -2 of a replaced version.
    EXPECT_EQ(run(att, updateToPhoneWork(newRec, newSwk)).values.at(3), -1) << "a deleted entry cannot be changed";

    // Restoring the deleted entry adds it again; the repair rebuilds the same totals.
    {
        db::Transaction tr(att);
        tr.start();
        // The flag is cleared directly in the table, without a journal procedure, so the totals
        // can only follow through the triggers.
        db::Statement q(tr, "UPDATE SIWAKE SET DELFLG = 0 WHERE SWKREC = :S");
        q.setInt("S", newSwk);
        q.execute();
        tr.commit();
    }
    entries.push_back(phoneWork());
    expectTrialBalance(att, c, entries, "after restoring the deleted entry");
    // The repair counts lines, not entries, hence two for each entry in the list.
    EXPECT_EQ(run(att, "SELECT RPCNT FROM SP_SIWAKE_REPAIR").values.at(0), 2 * static_cast<std::int64_t>(entries.size()));
    expectTrialBalance(att, c, entries, "after SP_SIWAKE_REPAIR");

    // An entry with an account the chart does not know is refused and changes nothing.
    std::string unknown = insertTravel;
    // The length 5 covers the three digits and both quotes, so the other arguments stay as they
    // are.
    unknown.replace(unknown.find("'604'"), 5, "'998'");
    EXPECT_THROW(run(att, unknown), db::Error);
    expectTrialBalance(att, c, entries, "after a refused entry");
}

// The calls build on each other: a sign-on is committed and decides the answers to later ones, so
// their order cannot be changed.
TEST(SignOn, LogonUserTestAnswersTheFourCasesForTheDemoOperators) {
    DemoInstall demo({demo::soleProprietorCompany()});
    db::Attachment att = demo.attachSystem();
    auto logon = [&](const std::string& proc, const std::string& pc, int code, const std::string& password) {
        db::Transaction tr(att);
        tr.start();
        db::Statement q(tr, "SELECT NUM, LOGINCODE, JOBLEVEL FROM " + proc +
                                "(:PCNAME, :GROUPID, :OPCODE, :APPVERSION, :PASWORD)");
        q.setString("PCNAME", pc).setInt("GROUPID", 10000).setInt("OPCODE", code).setInt("APPVERSION", 2);
        q.setString("PASWORD", password);
        q.execute();
        // -99 stays in place if the procedure returns no row, which keeps that case apart from the
        // answers expected below.
        std::array<int, 3> r{-99, -99, -99};
        if (q.fetch()) r = {q.field("NUM").asInt(), q.field("LOGINCODE").asInt(), q.field("JOBLEVEL").asInt()};
        while (q.fetch()) {
        }
        tr.commit();
        return r;
    };
    // Differs from the real password only in the case of its first letter, so this also shows that
    // case counts.
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-A", 10, "kanri-2024")[0], -1) << "wrong password";
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-A", 12, AdminPassword)[0], -1) << "unknown operator";
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-A", 10, AdminPassword), (std::array<int, 3>{0, 10, 9})) << "signed on";
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-A", 10, AdminPassword)[0], 1) << "again from the same computer";
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-B", 10, AdminPassword)[0], -3) << "signed on at another computer";
    // The terminal variant must see the sign-on made through the other procedure.
    EXPECT_EQ(logon("TE_LOGONUSERTEST", "user-b", 10, AdminPassword)[0], -3) << "terminal sign-on elsewhere";
    // The refused attempts of operator 10 from PC-B must not keep another operator from using that
    // computer.
    EXPECT_EQ(logon("LOGONUSERTEST", "PC-B", 11, UserPassword), (std::array<int, 3>{0, 11, 1})) << "second operator";

    db::Transaction tr(att);
    tr.start();
    // OPCODE here joins group and operator: 10000 * 10000 + 10 = 100000010. Two rows mean that
    // neither the repeated sign-on nor the refused ones left a row of their own.
    db::Statement q(tr, "SELECT OPCODE, PCNAME FROM LOGONUSERLIST ORDER BY OPCODE");
    q.execute();
    std::vector<std::pair<int, std::string>> rows;
    while (q.fetch()) rows.emplace_back(q.field(0).asInt(), q.field(1).asStringTrimmed());
    tr.commit();
    EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{{100000010, "PC-A"}, {100000011, "PC-B"}}));
}

// The benchmark company's way in: lines written with the total triggers inactive, then
// SP_SIWAKE_REPAIR. The totals must be those of the journal, and the journal writer must number
// on after the loaded entries.
TEST(JournalTotals, BulkLoadAndRepairGiveTheJournalsTotals) {
    demo::Company small = demo::largeCompany(40, 3, 2000);
    // place() and attachCompany() look a company up by rec, and the calls below ask for 1.
    small.rec = 1;
    DemoInstall demo({small});
    const demo::Company& c = demo.place(1).company;
    std::vector<demo::Entry> entries;
    // The entries are collected through the visitor because Expect needs them as a list; the count
    // check makes sure that the list is complete.
    c.forEachEntry([&](const demo::Entry& e) { entries.push_back(e); });
    ASSERT_EQ(entries.size(), 2000u);
    db::Attachment att = demo.attachCompany(1);
    expectTrialBalance(att, c, entries, "after the bulk load");

    Result ins = run(att,
                     "SELECT NEWREC, NEWSWKREC FROM SP_SIWAKE_INS('2024-05-01', 2, 0, 0, 0, 0, 0, ' ', "
                     "'1100', '100000', ' ', ' ', '現金', '', '', 910, 0, 0, 500, 0, 0, 0, "
                     "'3100', '100003', ' ', ' ', '資本金', '', '', 910, 0, 0, 500, 0, 0, 0, "
                     "500, 0, 0, 1, 0, 0, 0, '', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000010)");
    // 2000 entries were loaded, so the next number is 2001.
    EXPECT_EQ(ins.values.at(1), 2001);
    demo::Entry e;
    // Repeats the insert above for the expectation: 500 without tax, in period 2.
    e.date = ymd(2024, 5, 1);
    e.period = 2;
    e.debit.userCode = "100000";
    e.credit.userCode = "100003";
    e.amount = 500;
    entries.push_back(e);
    expectTrialBalance(att, c, entries, "after an entry on top of the load");
}
