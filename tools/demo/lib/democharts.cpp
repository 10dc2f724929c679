/*
 * Builds four sample companies in memory: a corporation, a sole proprietor, a medical corporation
 * with several facilities and a large one for benchmarks. The first three fill in the header,
 * register accounts and openings through Builder, then post twelve months of entries followed by
 * the closing ones. The large one leaves the entry list empty and generates entries on demand, so
 * forEachEntry is the way to read entries that works for all four. Department mode must be set
 * before accounts are added, and print lines are assigned once the account list is complete.
 * Openings name accounts by kcode, entries by user code.
 */
#include "tools/demo/lib/democompany.h"

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace demo {

namespace {

// Turns an impossible date into an exception, so a mistake in the demo data stops the build
// instead of yielding a wrong date.
Date ymd(int y, int m, int d) {
    auto r = Date::fromYmd(y, m, d);
    if (!r) throw std::logic_error("demo: no such date");
    return *r;
}

// The day of the month m (0-11) of the fiscal year.
Date dayOf(const Date& kishu, int m, int day) {
    // Adding months carries the year over: with a start of 1 April 2024, m = 9 gives January 2025.
    // The day is then put in as it stands, so it must exist in that month; the monthly loops below
    // stay at 28 or lower because of February.
    Date first = kishu.addMonths(m);
    return ymd(first.year(), first.month(), day);
}

// Pads to at least three digits, so 7 becomes "007"; a number above 999 keeps all its digits. The
// buffer has room for any 32-bit int with its sign.
std::string pad3(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%03d", n);
    return b;
}

// Tax sides of the usual tax codes.
Side plain(std::string user, std::string h = " ", std::string b = " ") {
    // A single space, not an empty string, stands for no sub-account and no department. The tax
    // fields keep the defaults of Side.
    Side s;
    s.userCode = std::move(user);
    s.hcode = std::move(h);
    s.bcode = std::move(b);
    return s;
}
Side withTax(std::string user, std::string h, std::string b, int code, int uh, int dc) {
    // taxUh is what decides the tax later: Builder::add computes tax when either side has 1 or 2,
    // and netTax counts 1 as output tax and 2 as input tax. With 0 the entry keeps its tax code
    // but gets no tax from this side.
    Side s = plain(std::move(user), std::move(h), std::move(b));
    s.taxCode = code;
    s.taxUh = uh;
    s.taxDc = dc;
    return s;
}
// These helpers take the user code first, then the sub-account, then the department. A call that
// needs a department but no sub-account must pass " " in between, or the department code lands in
// hcode.
Side taxableSale(std::string user, std::string h = " ", std::string b = " ") { return withTax(user, h, b, 110, 1, 3); }
Side taxablePurchase(std::string user, std::string h = " ", std::string b = " ") { return withTax(user, h, b, 511, 2, 1); }
Side exemptSale(std::string user, std::string h = " ", std::string b = " ") { return withTax(user, h, b, 130, 0, 3); }
Side exemptPurchase(std::string user, std::string h = " ", std::string b = " ") { return withTax(user, h, b, 540, 0, 1); }
Side outOfScope(std::string user, std::string h = " ", std::string b = " ") { return withTax(user, h, b, 810, 0, 0); }

// Builds a company step by step.
class Builder {
public:
    // Keeps a reference and writes straight into the caller's company, which must outlive the
    // builder.
    explicit Builder(Company& c) : m_c(c) {}

    // An empty printLine gives the account a line under its own name; accounts meant to share a
    // line must be registered one after another with the same text, since assignPrintLines looks
    // at the account list in this order.
    void account(std::string kcode, std::string user, std::string m1, std::string m2, std::string name, int kind,
                 std::string printLine = {}) {
        Account a;
        a.kcode = std::move(kcode);
        a.userCode = std::move(user);
        // Must run before m1 is moved away on the next line. The top group is the first two digits
        // plus "00": "1110" gives "1100".
        a.groupM0 = m1.substr(0, 2) + "00";
        a.groupM1 = std::move(m1);
        a.groupM2 = std::move(m2);
        a.name = std::move(name);
        a.kind = kind;
        a.printLine = std::move(printLine);
        // Mode 2 gives every account departments, mode 1 those with a group from "4000" up to but
        // not including "8000": "4100" qualifies, "8300" does not. The comparison is on text and
        // holds because the group codes have four digits. bumon is read here, so it must be set
        // before the first account is added.
        a.departments = m_c.bumon == 2 || (m_c.bumon == 1 && a.groupM1 >= "4000" && a.groupM1 < "8000");
        m_c.accounts.push_back(std::move(a));
    }
    void sub(const std::string& kcode, const std::string& hcode, std::string name) {
        m_c.subAccounts.push_back({kcode, hcode, std::move(name)});
    }
    // Links a fixed role name to an account by kcode, not by user code.
    void special(std::string name, std::string kcode) { m_c.specialAccounts.emplace_back(std::move(name), std::move(kcode)); }
    void open(std::string facility, std::string kcode, std::string hcode, std::int64_t amount) {
        // Amounts are entered as positive numbers whichever side the account belongs to; the
        // account's kind tells the sides apart. Accumulated depreciation, kind 2, is therefore
        // opened with 6000000 and not with a minus sign.
        m_c.openings.push_back({std::move(facility), std::move(kcode), std::move(hcode), " ", amount});
    }

    // An entry of fiscal month m (0-11) on the given day; the tax follows from the rate when a
    // side carries tax.
    Entry& entry(int m, int day, std::string facility, Side debit, Side credit, std::int64_t amount, int rate,
                 std::string text) {
        // Throws when the day does not exist in that month. The period comes from the date, so an
        // ordinary entry cannot land in an adjustment period.
        Date d = dayOf(m_c.kishu, m, day);
        return add(d, periodOf(m_c.kishu, d), 0, std::move(facility), std::move(debit), std::move(credit), amount,
                   rate, std::move(text));
    }
    // An entry of an adjustment or closing period, dated on the given day.
    Entry& closing(const Date& d, int period, std::string facility, Side debit, Side credit, std::int64_t amount,
                   int rate, std::string text) {
        // The 1 sets kessan, which is 0 for ordinary entries. The period is the caller's choice
        // and is not checked against the date: 30 September 2024 belongs to period 7 by periodOf,
        // while the adjustment entry of that day is posted to period 8.
        return add(d, period, 1, std::move(facility), std::move(debit), std::move(credit), amount, rate,
                   std::move(text));
    }

    // Output tax minus input tax of the entries so far.
    std::int64_t netTax() const {
        // A taxed side on its usual side of the entry counts forward, on the opposite side it
        // counts back, as for a return: a sale in credit adds its tax, a sale in debit takes it
        // off, and purchases work the other way round. The first month of the corporation has
        // 355,000 of output tax and 203,380 of input tax, so its net is 151,620.
        std::int64_t net = 0;
        for (const Entry& e : m_c.entries) {
            if (e.credit.taxUh == 1) net += e.tax;
            if (e.debit.taxUh == 1) net -= e.tax;
            if (e.debit.taxUh == 2) net -= e.tax;
            if (e.credit.taxUh == 2) net += e.tax;
        }
        return net;
    }

private:
    // The common end of entry() and closing(). The reference it returns points into the entries
    // vector, so it is good only until the next entry is added.
    Entry& add(const Date& d, int period, int kessan, std::string facility, Side debit, Side credit,
               std::int64_t amount, int rate, std::string text) {
        Entry e;
        e.date = d;
        e.period = period;
        e.kessan = kessan;
        e.facility = std::move(facility);
        e.debit = std::move(debit);
        e.credit = std::move(credit);
        e.amount = amount;
        // Tests the stored sides, because the debit and credit parameters have already been moved
        // from.
        bool taxed = e.debit.taxUh == 1 || e.debit.taxUh == 2 || e.credit.taxUh == 1 || e.credit.taxUh == 2;
        // Without a taxable side the rate is forced to 0, whatever the caller passed.
        e.rate = taxed ? rate : 0;
        // Amounts include tax, so the tax is taken out of the total: 55,000 at 10% gives 55000 *
        // 10 / 110 = 5,000, and 10,800 at 8% gives 800. Integer division drops any fraction.
        e.tax = taxed ? amount * rate / (100 + rate) : 0;
        e.text = std::move(text);
        m_c.entries.push_back(std::move(e));
        return m_c.entries.back();
    }
    Company& m_c;
};

// Print lines: accounts that share a print-line name in a row share one line; the A3 form has a
// line per account; the closing statements use the A4 lines. The journal's suspense account
// (group 9900) has none.
void assignPrintLines(Company& c) {
    // Counts the lines within each groupM2, separately for the two forms, so the numbering
    // restarts at 1 for every group.
    std::map<std::string, int> subrecA4, subrecA3;
    std::string lastShared;
    for (const Account& a : c.accounts) {
        if (a.groupM1 == "9900") {
            // The accountLine lists run parallel to the accounts, so an account without a line
            // still needs an entry. Line numbers start at 1, which leaves 0 free to mean none.
            c.accountLineA4.push_back(0);
            c.accountLineA3.push_back(0);
            continue;
        }
        if (!a.printLine.empty() && a.printLine == lastShared && !c.linesA4.empty()) {
            c.accountLineA4.push_back(c.linesA4.back().rec);
        } else {
            int rec = static_cast<int>(c.linesA4.size()) + 1;
            // The line takes its group from the first account of the run; accounts that join it
            // later add nothing to it.
            c.linesA4.push_back({rec, a.groupM2, ++subrecA4[a.groupM2], a.printLine.empty() ? a.name : a.printLine});
            c.accountLineA4.push_back(rec);
        }
        // Also stored when empty, so that an account with a line of its own ends the run before
        // it.
        lastShared = a.printLine;
        int rec3 = static_cast<int>(c.linesA3.size()) + 1;
        c.linesA3.push_back({rec3, a.groupM2, ++subrecA3[a.groupM2], a.name});
        c.accountLineA3.push_back(rec3);
    }
    // Copied after the loop, when the A4 lines are complete; a later change to the A4 lists would
    // not reach these.
    c.linesKS = c.linesA4;
    c.accountLineKS = c.accountLineA4;
}

}  // namespace

const Account* Company::accountByUser(const std::string& userCode) const {
    // Returns the first match, or null when there is none. The pointer refers to an element of
    // accounts and goes stale when that vector grows.
    for (const Account& a : accounts)
        if (a.userCode == userCode) return &a;
    return nullptr;
}

// The same search by internal code. Openings, sub-accounts, allocations and special accounts use
// this code, while the sides of entries use the user code: cash in the corporation is "1101" here
// and "101" there.
const Account* Company::accountByKcode(const std::string& kcode) const {
    for (const Account& a : accounts)
        if (a.kcode == kcode) return &a;
    return nullptr;
}

std::vector<std::string> Company::figureFacilities() const {
    // A company without facilities still gets one element, the single space that its openings and
    // entries carry as facility, so callers can loop in the same way for both cases.
    if (siten == 0) return {" "};
    std::vector<std::string> r;
    for (const Facility& f : facilities) r.push_back(f.code);
    return r;
}

void Company::forEachEntry(const std::function<void(const Entry&)>& f) const {
    // A generator takes precedence over the stored list, and anything in entries is then ignored.
    // The Entry passed to f may be reused for the next one, so a callback that wants to keep it
    // must copy it.
    if (entrySource) {
        entrySource(f);
        return;
    }
    for (const Entry& e : entries) f(e);
}

int periodOf(const Date& kishu, const Date& date) {
    // Counts both dates in months, so a year boundary needs no special case: from April 2024 to
    // January 2025 is (2025 * 12 + 1) - (2024 * 12 + 4) = 9.
    int idx = (date.year() * 12 + date.month()) - (kishu.year() * 12 + kishu.month());
    // Dates before the start month or twelve or more months after it are refused.
    if (idx < 0 || idx > 11) throw std::logic_error("demo: date outside the fiscal year");
    // Leaves a gap after every third month for the adjustment periods 4, 8, 12 and 16. Month
    // indexes 0 to 2 give periods 1 to 3, index 3 gives 5, and index 11 gives 11 + 3 + 1 = 15.
    return idx + idx / 3 + 1;
}

// ---------------------------------------------------------------- corporation

Company corporationCompany() {
    // The fullest of the small data sets: departments, allocations, two tax rates, mid-year
    // adjustments and a year-end tax entry. It has no facilities, so facility is a single space
    // throughout.
    Company c;
    c.kind = CompanyKind::Corporation;
    c.rec = 1;
    c.buildKind = "corporation";
    c.code = "1001";
    c.listName = "デモ商事（法人）";
    c.name = "株式会社デモ商事";
    c.kana = "ｶﾌﾞｼｷｶﾞｲｼｬﾃﾞﾓｼｮｳｼﾞ";
    c.dataType = 1;
    c.codeType = 1;
    c.nendo = 12;
    c.kishu = ymd(2024, 4, 1);
    c.kimatu = ymd(2025, 3, 31);
    // Set before the accounts below are added, because Builder::account reads it to decide which
    // of them carry departments.
    c.bumon = 1;
    c.departments = {{"00", "共通"}, {"01", "東京営業部"}, {"02", "大阪営業部"}, {"03", "管理部"}};
    c.departmentGroups = {{"G1", "営業部門", {"01", "02"}}};

    Builder b(c);
    b.account("1101", "101", "1100", "1110", "現金", 1, "現金及び預金");
    b.account("1111", "102", "1100", "1110", "当座預金", 1, "現金及び預金");
    b.account("1112", "103", "1100", "1110", "普通預金", 1, "現金及び預金");
    b.account("1121", "111", "1100", "1130", "受取手形", 1);
    b.account("1131", "112", "1100", "1140", "売掛金", 1);
    b.account("1201", "121", "1200", "1210", "商品", 1);
    b.account("1301", "131", "1300", "1310", "前払費用", 1);
    b.account("1305", "132", "1300", "1320", "仮払消費税", 1);
    b.account("1401", "141", "1400", "1410", "建物", 1);
    b.account("1402", "142", "1400", "1420", "車両運搬具", 1);
    b.account("1403", "143", "1400", "1430", "工具器具備品", 1);
    b.account("1409", "149", "1400", "1490", "減価償却累計額", 2);
    b.account("1501", "161", "1500", "1610", "ソフトウェア", 1);
    b.account("1701", "171", "1700", "1710", "敷金", 1);
    b.account("2101", "201", "2100", "2110", "買掛金", 3);
    b.account("2102", "202", "2100", "2120", "未払金", 3);
    b.account("2103", "203", "2100", "2125", "未払費用", 3);
    b.account("2104", "204", "2100", "2130", "預り金", 3);
    b.account("2105", "205", "2100", "2140", "仮受消費税", 3);
    b.account("2106", "206", "2100", "2150", "未払法人税等", 3);
    b.account("2107", "207", "2100", "2160", "未払消費税等", 3);
    b.account("2201", "211", "2200", "2210", "長期借入金", 3);
    b.account("3101", "301", "3100", "3110", "資本金", 3);
    b.account("3201", "311", "3200", "3290", "利益準備金", 3);
    b.account("3301", "321", "3300", "3340", "繰越利益剰余金", 3);
    b.account("4101", "401", "4100", "4110", "売上高", 3);
    b.account("5101", "501", "5100", "5110", "期首商品棚卸高", 1);
    b.account("5102", "502", "5100", "5120", "仕入高", 1);
    b.account("5301", "531", "5300", "5310", "期末商品棚卸高", 2);
    b.account("6101", "601", "6100", "6110", "役員報酬", 1);
    b.account("6102", "602", "6100", "6111", "給料手当", 1);
    b.account("6103", "603", "6100", "6112", "法定福利費", 1);
    b.account("6104", "604", "6100", "6120", "旅費交通費", 1);
    b.account("6105", "605", "6100", "6121", "通信費", 1);
    b.account("6106", "606", "6100", "6122", "会議費", 1);
    b.account("6107", "607", "6100", "6123", "消耗品費", 1);
    b.account("6108", "608", "6100", "6124", "水道光熱費", 1);
    b.account("6109", "609", "6100", "6125", "地代家賃", 1);
    b.account("6110", "610", "6100", "6126", "減価償却費", 1);
    b.account("6111", "611", "6100", "6127", "租税公課", 1);
    b.account("6112", "612", "6100", "6128", "支払手数料", 1);
    b.account("6113", "613", "6100", "6130", "雑費", 1);
    b.account("7101", "701", "7100", "7110", "受取利息", 3);
    b.account("7102", "702", "7100", "7120", "雑収入", 3);
    b.account("7201", "711", "7200", "7210", "支払利息", 1);
    b.account("8301", "831", "8300", "8310", "法人税等", 1);
    // Group 9900 keeps this account off the print lines.
    b.account("9901", "999", "9900", "9910", "諸口", 1);
    b.sub("1112", "001", "みずほ銀行");
    b.sub("1112", "002", "三井住友銀行");
    b.sub("1131", "001", "東京商会");
    b.sub("1131", "002", "大阪物産");
    b.sub("1131", "003", "名古屋工業");
    b.sub("2101", "001", "関東製作所");
    b.sub("2101", "002", "関西産業");
    b.sub("2201", "001", "みずほ銀行");
    // Only the first pair spells out its type; the bare braces after it take theirs from it, so
    // the first one has to stay written as a std::pair.
    for (auto [n, k] : {std::pair{"現金", "1101"}, {"受取手形", "1121"}, {"仮払消費税", "1305"},
                        {"仮受消費税", "2105"}, {"繰越利益剰余金", "3301"}, {"諸口", "9901"}})
        b.special(n, k);
    // These are the expenses that the monthly loop posts to the common department "00": telephone,
    // electricity and rent. Department "00" has a share of 0 and the other three add up to 100.
    for (const char* acc : {"6105", "6108", "6109"}) {
        c.allocations.push_back({acc, "00", 0});
        c.allocations.push_back({acc, "01", 40});
        c.allocations.push_back({acc, "02", 30});
        c.allocations.push_back({acc, "03", 30});
    }

    // Openings on 1 April 2024: assets of 35,470,000 net of depreciation.
    b.open(" ", "1101", " ", 300000);
    // The openings must balance: 35,470,000 of assets against the same total of liabilities and
    // equity. Change one amount and another has to follow, usually 3301.
    b.open(" ", "1112", "001", 8000000);
    b.open(" ", "1112", "002", 3500000);
    b.open(" ", "1131", "001", 1100000);
    b.open(" ", "1131", "002", 770000);
    b.open(" ", "1201", " ", 2000000);
    b.open(" ", "1401", " ", 20000000);
    b.open(" ", "1402", " ", 3000000);
    b.open(" ", "1403", " ", 1200000);
    b.open(" ", "1409", " ", 6000000);
    b.open(" ", "1501", " ", 600000);
    b.open(" ", "1701", " ", 1000000);
    b.open(" ", "2101", "001", 660000);
    b.open(" ", "2101", "002", 440000);
    b.open(" ", "2104", " ", 100000);
    b.open(" ", "2106", " ", 600000);
    b.open(" ", "2107", " ", 900000);
    b.open(" ", "2201", "001", 12000000);
    b.open(" ", "3101", " ", 10000000);
    b.open(" ", "3201", " ", 500000);
    b.open(" ", "3301", " ", 10270000);

    const std::string f = " ";
    // The starting values repeat the openings of 1131 and 2101, so the first month settles exactly
    // what was brought forward. Sub-account 003 has no opening and starts at 0.
    std::int64_t due001 = 1100000, due002 = 770000, due003 = 0;  // receivables collected next month
    std::int64_t pay001 = 660000, pay002 = 440000;               // payables paid next month
    for (int m = 0; m < 12; ++m) {
        // Settlements are posted before the variables take this month's values further down; the
        // other way round, each invoice would be paid in its own month and the openings would stay
        // unsettled. The entries of a month are not in date order, so readers that need it must
        // sort.
        b.entry(m, 10, f, plain("103", "001"), plain("112", "001"), due001, 0, "東京商会 入金");
        b.entry(m, 10, f, plain("103", "002"), plain("112", "002"), due002, 0, "大阪物産 入金");
        // The guard keeps out entries of zero. The first receipt falls in July, from the sale
        // posted in June.
        if (due003 > 0) b.entry(m, 10, f, plain("103", "001"), plain("112", "003"), due003, 0, "名古屋工業 入金");
        b.entry(m, 20, f, plain("201", "001"), plain("103", "001"), pay001, 0, "関東製作所 支払");
        b.entry(m, 20, f, plain("201", "002"), plain("103", "002"), pay002, 0, "関西産業 支払");
        // Clears the tax liabilities of the previous year in May, with the amounts opened on 2106
        // and 2107.
        if (m == 1) {
            b.entry(m, 28, f, plain("206"), plain("103", "001"), 600000, 0, "法人税等 納付");
            b.entry(m, 28, f, plain("207"), plain("103", "001"), 900000, 0, "消費税等 納付");
        }
        // Pays over the 100,000 withheld from salaries the month before; in April this clears the
        // opening of 2104.
        b.entry(m, 10, f, plain("204"), plain("103", "001"), 100000, 0, "源泉税 納付");

        due001 = 2200000 + m * 110000;
        due002 = 1650000 + m * 55000;
        // A sale to this customer in the last month of each quarter: June, September, December and
        // March. The March sale stays open at year end.
        due003 = m % 3 == 2 ? 330000 : 0;
        b.entry(m, 25, f, plain("112", "001"), taxableSale("401", " ", "01"), due001, 10, "東京商会 売上");
        b.entry(m, 25, f, plain("112", "002"), taxableSale("401", " ", "02"), due002, 10, "大阪物産 売上");
        if (due003 > 0) b.entry(m, 25, f, plain("112", "003"), taxableSale("401", " ", "01"), due003, 10, "名古屋工業 売上");
        b.entry(m, 15, f, plain("101"), taxableSale("401", " ", "01"), 55000, 10, "店頭売上");

        // Steps are chosen so that the tax comes out whole: 990,000 contains 90,000 of tax, and
        // each further 44,000 adds 4,000.
        pay001 = 990000 + m * 44000;
        pay002 = 770000 + m * 22000;
        b.entry(m, 5, f, taxablePurchase("502", " ", "01"), plain("201", "001"), pay001, 10, "関東製作所 仕入");
        b.entry(m, 5, f, taxablePurchase("502", " ", "02"), plain("201", "002"), pay002, 10, "関西産業 仕入");

        b.entry(m, 25, f, outOfScope("601", " ", "03"), plain("103", "001"), 600000, 0, "役員報酬");
        b.entry(m, 25, f, outOfScope("602", " ", "01"), plain("103", "001"), 400000, 0, "給料 東京");
        b.entry(m, 25, f, outOfScope("602", " ", "02"), plain("103", "002"), 350000, 0, "給料 大阪");
        b.entry(m, 25, f, outOfScope("602", " ", "03"), plain("103", "001"), 150000, 0, "給料 管理");
        // The second half of the administration salary: 150,000 is paid out and 100,000 withheld,
        // so the expense is 250,000 in all.
        b.entry(m, 25, f, outOfScope("602", " ", "03"), plain("204"), 100000, 0, "源泉税 預り");
        b.entry(m, 27, f, outOfScope("603", " ", "03"), plain("103", "002"), 200000, 0, "社会保険料");
        b.entry(m, 27, f, taxablePurchase("609", " ", "00"), plain("103", "001"), 330000, 10, "事務所家賃");
        b.entry(m, 26, f, taxablePurchase("608", " ", "00"), plain("103", "002"), 44000 + (m % 3) * 11000, 10, "電気料金");
        b.entry(m, 26, f, taxablePurchase("605", " ", "00"), plain("103", "002"), 22000, 10, "電話料金");
        b.entry(m, 12, f, taxablePurchase("604", " ", "01"), plain("101"), 33000, 10, "出張旅費 東京");
        b.entry(m, 12, f, taxablePurchase("604", " ", "02"), plain("101"), 22000, 10, "出張旅費 大阪");
        // The one purchase at the reduced rate of 8%, so reports by tax rate have something to
        // separate.
        b.entry(m, 18, f, taxablePurchase("606", " ", "01"), plain("101"), 10800, 8, "打合せ 弁当");
        b.entry(m, 18, f, taxablePurchase("607", " ", "03"), plain("101"), 16500, 10, "事務用品");
        b.entry(m, 8, f, plain("101"), plain("103", "001"), 80000, 0, "現金引出");
        b.entry(m, 28, f, taxablePurchase("612", " ", "03"), plain("103", "001"), 880, 10, "振込手数料");
        b.entry(m, 28, f, plain("211", "001"), plain("103", "001"), 200000, 0, "借入金 返済");
        b.entry(m, 28, f, exemptPurchase("711", " ", "03"), plain("103", "001"), 25000 - m * 400, 0, "借入金 利息");
        if (m % 3 == 2) b.entry(m, 28, f, plain("103", "001"), exemptSale("701", " ", "03"), 1200, 0, "預金利息");
    }
    // Period 8 sits between September (7) and October (9). The entry is added after those of March
    // although it is dated earlier, so the list is in order of neither date nor period.
    b.closing(ymd(2024, 9, 30), 8, f, taxablePurchase("612", " ", "03"), plain("203"), 5500, 10, "顧問料 未払計上");
    b.closing(ymd(2024, 12, 31), 12, f, taxablePurchase("607", " ", "03"), plain("202"), 11000, 10, "備品 未払計上");
    Date end = c.kimatu;
    b.closing(end, 16, f, outOfScope("610", " ", "03"), plain("149"), 1200000, 0, "減価償却");
    // Moves the opening stock, the 2,000,000 opened on 1201, into cost of sales; the next entry
    // brings the closing stock back as an asset. Both are needed for the stock account to end at
    // 2,400,000.
    b.closing(end, 16, f, outOfScope("501", " ", "01"), plain("121"), 2000000, 0, "期首商品振替");
    b.closing(end, 16, f, plain("121"), outOfScope("531", " ", "01"), 2400000, 0, "期末商品振替");
    // netTax looks at the entries added so far, so this line has to come after every taxed one,
    // the mid-year adjustments included. An entry with tax added below it would be missing from
    // the liability.
    b.closing(end, 16, f, outOfScope("611", " ", "03"), plain("207"), b.netTax(), 0, "消費税等 計上");
    b.closing(end, 16, f, plain("831"), plain("206"), 800000, 0, "法人税等 計上");
    assignPrintLines(c);
    return c;
}

// ---------------------------------------------------------------- sole proprietor

Company soleProprietorCompany() {
    // Follows the calendar year and has neither departments nor facilities, so entries carry at
    // most a sub-account. Private money runs through 301 (drawings) and 302 (contributions) in
    // place of share capital.
    Company c;
    c.kind = CompanyKind::SoleProprietor;
    c.rec = 2;
    c.buildKind = "individual";
    c.code = "2001";
    c.listName = "デモ商店（個人）";
    c.name = "デモ商店";
    c.kana = "ﾃﾞﾓｼｮｳﾃﾝ";
    c.dataType = 2;
    c.codeType = 1;
    c.nendo = 6;
    c.kishu = ymd(2024, 1, 1);
    c.kimatu = ymd(2024, 12, 31);

    Builder b(c);
    b.account("1101", "101", "1100", "1110", "現金", 1, "現金・預金");
    b.account("1112", "103", "1100", "1110", "普通預金", 1, "現金・預金");
    b.account("1131", "112", "1100", "1140", "売掛金", 1);
    b.account("1201", "121", "1200", "1210", "商品", 1);
    b.account("1305", "132", "1300", "1320", "仮払消費税", 1);
    b.account("1402", "142", "1400", "1420", "車両運搬具", 1);
    b.account("1403", "143", "1400", "1430", "工具器具備品", 1);
    b.account("2101", "201", "2100", "2110", "買掛金", 3);
    b.account("2102", "202", "2100", "2120", "未払金", 3);
    b.account("2105", "205", "2100", "2140", "仮受消費税", 3);
    // The one account of kind 4 in these data sets: it sits in the capital group 3100 but grows on
    // the debit side, as the monthly living expenses show.
    b.account("3101", "301", "3100", "3105", "事業主貸", 4);
    b.account("3102", "302", "3100", "3110", "事業主借", 3);
    b.account("3103", "303", "3100", "3190", "元入金", 3);
    b.account("4101", "401", "4100", "4110", "売上高", 3);
    b.account("5101", "501", "5100", "5110", "期首商品棚卸高", 1);
    b.account("5102", "502", "5100", "5120", "仕入高", 1);
    b.account("5301", "531", "5300", "5310", "期末商品棚卸高", 2);
    b.account("6102", "602", "6100", "6111", "給料賃金", 1);
    b.account("6104", "604", "6100", "6120", "旅費交通費", 1);
    b.account("6105", "605", "6100", "6121", "通信費", 1);
    b.account("6107", "607", "6100", "6123", "消耗品費", 1);
    b.account("6108", "608", "6100", "6124", "水道光熱費", 1);
    b.account("6109", "609", "6100", "6125", "地代家賃", 1);
    b.account("6110", "610", "6100", "6126", "減価償却費", 1);
    b.account("6113", "613", "6100", "6130", "雑費", 1);
    b.account("9901", "999", "9900", "9910", "諸口", 1);
    b.sub("1112", "001", "みずほ銀行");
    b.sub("1112", "002", "ゆうちょ銀行");
    b.sub("1131", "001", "丸山商事");
    b.sub("2101", "001", "東都問屋");
    for (auto [n, k] : {std::pair{"現金", "1101"}, {"仮払消費税", "1305"}, {"仮受消費税", "2105"},
                        {"事業主貸", "3101"}, {"事業主借", "3102"}, {"元入金", "3103"}, {"諸口", "9901"}})
        b.special(n, k);

    // Openings on 1 January 2024.
    b.open(" ", "1101", " ", 150000);
    // Both sides come to 6,300,000: the seven asset accounts against 330,000 of payables and
    // 5,970,000 of capital.
    b.open(" ", "1112", "001", 2000000);
    b.open(" ", "1112", "002", 600000);
    b.open(" ", "1131", "001", 550000);
    b.open(" ", "1201", " ", 800000);
    b.open(" ", "1402", " ", 1800000);
    b.open(" ", "1403", " ", 400000);
    b.open(" ", "2101", "001", 330000);
    b.open(" ", "3103", " ", 5970000);

    const std::string f = " ";
    // Again equal to the openings of 1131 and 2101, which the first pass of the loop settles.
    std::int64_t due = 550000, pay = 330000;
    for (int m = 0; m < 12; ++m) {
        b.entry(m, 10, f, plain("103", "001"), plain("112", "001"), due, 0, "丸山商事 入金");
        b.entry(m, 20, f, plain("201", "001"), plain("103", "001"), pay, 0, "東都問屋 支払");
        due = 660000 + m * 22000;
        pay = 330000 + m * 11000;
        b.entry(m, 25, f, plain("112", "001"), taxableSale("401"), due, 10, "丸山商事 売上");
        b.entry(m, 15, f, plain("101"), taxableSale("401"), 110000 + (m % 4) * 11000, 10, "店頭売上");
        b.entry(m, 5, f, taxablePurchase("502"), plain("201", "001"), pay, 10, "東都問屋 仕入");
        b.entry(m, 27, f, taxablePurchase("609"), plain("103", "001"), 165000, 10, "店舗家賃");
        // Paid from the owner's private account, so the credit goes to 302 and no business bank
        // account moves. The tax of 1,200 is still counted as input tax.
        b.entry(m, 26, f, taxablePurchase("608"), plain("302"), 13200, 10, "電気料金 自宅口座");
        b.entry(m, 26, f, taxablePurchase("605"), plain("103", "002"), 8800, 10, "電話料金");
        b.entry(m, 18, f, taxablePurchase("607"), plain("101"), 5500, 10, "消耗品");
        b.entry(m, 12, f, taxablePurchase("604"), plain("101"), 4400, 10, "交通費");
        b.entry(m, 25, f, outOfScope("602"), plain("103", "001"), 200000, 0, "アルバイト給料");
        b.entry(m, 28, f, outOfScope("301"), plain("103", "001"), 200000, 0, "生活費");
        b.entry(m, 8, f, plain("103", "001"), plain("101"), 100000, 0, "現金預入");
        // Interest on the business account is booked as the owner's contribution; this chart has
        // no interest income account.
        if (m % 3 == 2) b.entry(m, 28, f, plain("103", "002"), outOfScope("302"), 12, 0, "預金利息");
    }
    Date end = c.kimatu;
    // Depreciation is credited directly to the assets, as this chart has no accumulated
    // depreciation account: the vehicles go from 1,800,000 to 1,440,000.
    b.closing(end, 16, f, outOfScope("610"), plain("142"), 360000, 0, "減価償却 車両");
    b.closing(end, 16, f, outOfScope("610"), plain("143"), 120000, 0, "減価償却 備品");
    b.closing(end, 16, f, outOfScope("501"), plain("121"), 800000, 0, "期首商品振替");
    b.closing(end, 16, f, plain("121"), outOfScope("531"), 950000, 0, "期末商品振替");
    assignPrintLines(c);
    return c;
}

// ---------------------------------------------------------------- medical corporation

Company medicalCompany() {
    // The one company here with siten set: every opening and entry names a facility, and
    // figureFacilities returns the four facility codes.
    Company c;
    c.kind = CompanyKind::Medical;
    c.rec = 3;
    c.buildKind = "medical";
    c.code = "3001";
    c.listName = "デモ会（医療法人）";
    c.name = "医療法人社団デモ会";
    c.kana = "ｲﾘｮｳﾎｳｼﾞﾝｼｬﾀﾞﾝﾃﾞﾓｶｲ";
    c.dataType = 3;
    c.codeType = 1;
    c.nendo = 20;
    c.kishu = ymd(2024, 4, 1);
    c.kimatu = ymd(2025, 3, 31);
    c.bumon = 1;
    c.siten = 1;
    c.facilities = {{"00", "本部", 0}, {"01", "デモ病院", 8}, {"02", "介護老人保健施設デモ", 4},
                    {"03", "デモ訪問看護ステーション", 2}};
    c.facilityGroups = {{"G1", "入院入所施設", {"01", "02"}}};
    c.departments = {{"00", "共通"}, {"01", "内科"}, {"02", "外科"}};
    c.departmentGroups = {{"G1", "診療科", {"01", "02"}}};
    // Only facility "01" has departments, so the entries of the others leave the department blank.
    c.facilityDepartments = {{"01", "00"}, {"01", "01"}, {"01", "02"}};

    Builder b(c);
    // Medical groups: the account's own group sits below the total line that gathers it.
    auto acc = [&](const char* k, const char* name, int kind, std::string line = {}) {
        // Uses one code as kcode, user code and both groups, so here the sides of entries and the
        // openings name accounts alike. As each account is its own groupM2, the print lines count
        // from 1 for each of them.
        b.account(k, k, k, k, name, kind, std::move(line));
    };
    acc("1101", "現金", 1, "現金及び預金");
    acc("1102", "普通預金", 1, "現金及び預金");
    acc("1131", "医業未収金", 1);
    acc("1211", "医薬品", 1);
    acc("1311", "前払費用", 1);
    acc("1321", "仮払消費税", 1);
    acc("1411", "建物", 1);
    acc("1421", "医療用器械備品", 1);
    acc("1491", "減価償却累計額", 2);
    acc("1711", "敷金", 1);
    acc("2111", "買掛金", 3);
    acc("2121", "未払金", 3);
    acc("2141", "仮受消費税", 3);
    acc("2151", "未払法人税等", 3);
    acc("2211", "長期借入金", 3);
    acc("3111", "出資金", 3);
    acc("3411", "その他積立金", 3);
    acc("3471", "繰越利益剰余金", 3);
    acc("4111", "入院診療収益", 3);
    acc("4121", "外来診療収益", 3);
    acc("4211", "施設サービス収益", 3);
    acc("4311", "訪問看護療養費収益", 3);
    acc("5111", "医薬品費", 1);
    acc("5211", "給料", 1);
    acc("5221", "法定福利費", 1);
    acc("5311", "委託費", 1);
    acc("5411", "減価償却費", 1);
    acc("5421", "地代家賃", 1);
    acc("5511", "研究研修費", 1);
    acc("5611", "消耗品費", 1);
    acc("5621", "水道光熱費", 1);
    acc("5631", "通信費", 1);
    acc("7111", "受取利息", 3);
    acc("7211", "支払利息", 1);
    acc("9211", "法人税等", 1);
    b.sub("1102", "001", "みずほ銀行");
    b.sub("1102", "002", "デモ信用金庫");
    b.sub("1131", "001", "社保支払基金");
    b.sub("1131", "002", "国保連合会");
    b.sub("2111", "001", "デモ薬品");
    b.sub("2111", "002", "デモ医療機器");
    b.sub("2211", "001", "福祉医療機構");
    for (auto [n, k] : {std::pair{"現金", "1101"}, {"仮払消費税", "1321"}, {"仮受消費税", "2141"},
                        {"繰越利益剰余金", "3471"}})
        b.special(n, k);
    // The hospital's costs posted to department "00", including the depreciation at year end,
    // split 60 to 40 between the two clinical departments.
    for (const char* a : {"5221", "5311", "5411", "5621"}) {
        c.allocations.push_back({a, "00", 0});
        c.allocations.push_back({a, "01", 60});
        c.allocations.push_back({a, "02", 40});
    }

    // Openings on 1 April 2024, per facility.
    b.open("00", "1102", "001", 20000000);
    // A single facility does not balance: the head office holds the loan, the capital and the
    // retained earnings, while most assets are at the others. Over all four, both sides come to
    // 427,800,000 net of depreciation.
    b.open("00", "2151", " ", 1500000);
    b.open("00", "2211", "001", 30000000);
    b.open("00", "3111", " ", 20000000);
    b.open("00", "3471", " ", 373000000);
    b.open("01", "1101", " ", 2000000);
    b.open("01", "1131", "001", 12000000);
    b.open("01", "1131", "002", 5000000);
    b.open("01", "1211", " ", 3000000);
    b.open("01", "1411", " ", 300000000);
    b.open("01", "1421", " ", 80000000);
    b.open("01", "1491", " ", 120000000);
    b.open("01", "2111", "001", 2200000);
    b.open("01", "2111", "002", 1100000);
    b.open("02", "1101", " ", 300000);
    b.open("02", "1102", "002", 8000000);
    b.open("02", "1131", "002", 4800000);
    b.open("02", "1411", " ", 150000000);
    b.open("02", "1491", " ", 40000000);
    b.open("03", "1102", "001", 1500000);
    b.open("03", "1131", "001", 1200000);

    // One variable for each open balance per facility, starting from the openings. Sub-account 002
    // of the receivables is used by both the hospital and the care facility, and only the facility
    // code keeps the two balances apart.
    std::int64_t in001 = 12000000, in002 = 5000000, care = 4800000, visit = 1200000;
    std::int64_t drugs = 2200000, material = 1100000;
    for (int m = 0; m < 12; ++m) {
        // The hospital: insurance claims collected two months on (here: the next month).
        b.entry(m, 20, "01", plain("1102", "001"), plain("1131", "001"), in001, 0, "社保 入金");
        b.entry(m, 20, "01", plain("1102", "001"), plain("1131", "002"), in002, 0, "国保 入金");
        b.entry(m, 25, "01", plain("2111", "001"), plain("1102", "001"), drugs, 0, "デモ薬品 支払");
        b.entry(m, 25, "01", plain("2111", "002"), plain("1102", "001"), material, 0, "デモ医療機器 支払");
        in001 = 12000000 + m * 100000;
        in002 = 5000000 + m * 50000;
        drugs = 2200000 + m * 22000;
        material = 1100000;
        // Insured medical income is exempt, so it carries a tax code but no tax, while the
        // purchases below are taxed at 10%.
        b.entry(m, 28, "01", plain("1131", "001"), exemptSale("4111", " ", "01"), in001, 0, "入院 社保請求");
        b.entry(m, 28, "01", plain("1131", "002"), exemptSale("4121", " ", "02"), in002, 0, "外来 国保請求");
        b.entry(m, 28, "01", plain("1101"), exemptSale("4121", " ", "01"), 1500000, 0, "外来 窓口収入");
        // Banks most of the 1,500,000 taken at the counter, so the hospital's cash grows by
        // 100,000 a month.
        b.entry(m, 28, "01", plain("1102", "001"), plain("1101"), 1400000, 0, "現金預入");
        b.entry(m, 10, "01", taxablePurchase("5111", " ", "01"), plain("2111", "001"), drugs, 10, "医薬品 仕入");
        b.entry(m, 10, "01", taxablePurchase("5111", " ", "02"), plain("2111", "002"), material, 10, "診療材料 仕入");
        b.entry(m, 25, "01", outOfScope("5211", " ", "01"), plain("1102", "001"), 6000000, 0, "給料 内科");
        b.entry(m, 25, "01", outOfScope("5211", " ", "02"), plain("1102", "001"), 4500000, 0, "給料 外科");
        b.entry(m, 27, "01", outOfScope("5221", " ", "00"), plain("1102", "001"), 1600000, 0, "社会保険料");
        b.entry(m, 27, "01", taxablePurchase("5311", " ", "00"), plain("1102", "001"), 770000, 10, "給食委託");
        b.entry(m, 26, "01", taxablePurchase("5621", " ", "00"), plain("1102", "001"), 660000 + (m % 3) * 55000, 10,
                "電気料金");
        // The care facility.
        b.entry(m, 20, "02", plain("1102", "002"), plain("1131", "002"), care, 0, "介護報酬 入金");
        care = 4800000 + m * 30000;
        b.entry(m, 28, "02", plain("1131", "002"), exemptSale("4211"), care, 0, "介護報酬 請求");
        b.entry(m, 25, "02", outOfScope("5211"), plain("1102", "002"), 2800000, 0, "給料");
        b.entry(m, 15, "02", taxablePurchase("5611"), plain("1101"), 132000, 10, "介護用品");
        // Home-visit nursing.
        b.entry(m, 20, "03", plain("1102", "001"), plain("1131", "001"), visit, 0, "訪問看護 入金");
        visit = 1200000 + m * 20000;
        b.entry(m, 28, "03", plain("1131", "001"), exemptSale("4311"), visit, 0, "訪問看護 請求");
        b.entry(m, 25, "03", outOfScope("5211"), plain("1102", "001"), 900000, 0, "給料");
        b.entry(m, 26, "03", taxablePurchase("5631"), plain("1102", "001"), 33000, 10, "携帯電話");
        // Head office.
        b.entry(m, 27, "00", taxablePurchase("5421"), plain("1102", "001"), 440000, 10, "本部事務所家賃");
        b.entry(m, 28, "00", plain("2211", "001"), plain("1102", "001"), 500000, 0, "借入金 返済");
        b.entry(m, 28, "00", exemptPurchase("7211"), plain("1102", "001"), 80000 - m * 1000, 0, "借入金 利息");
        // Pays the 1,500,000 opened on 2151; the closing entry at year end builds up the new
        // liability.
        if (m == 1) b.entry(m, 28, "00", plain("2151"), plain("1102", "001"), 1500000, 0, "法人税等 納付");
        if (m % 3 == 2) {
            b.entry(m, 28, "00", plain("1102", "001"), exemptSale("7111"), 3000, 0, "預金利息");
            b.entry(m, 15, "00", taxablePurchase("5511"), plain("1102", "001"), 55000, 10, "研修会 参加費");
        }
    }
    Date end = c.kimatu;
    // The hospital's depreciation goes to the common department, where the allocation of 5411
    // picks it up. The care facility has no departments and leaves it blank.
    b.closing(end, 16, "01", outOfScope("5411", " ", "00"), plain("1491"), 9600000, 0, "減価償却");
    b.closing(end, 16, "02", outOfScope("5411"), plain("1491"), 3000000, 0, "減価償却");
    b.closing(end, 16, "00", plain("9211"), plain("2151"), 2000000, 0, "法人税等 計上");
    assignPrintLines(c);
    return c;
}

// ---------------------------------------------------------------- benchmark company

Company largeCompany(int accountCount, int subsPerAccount, int entryCount) {
    // The size comes from the caller. When entries are generated, accountCount must be at least 7,
    // so that two accounts remain beyond the five fixed ones, and subsPerAccount at least 1;
    // otherwise the remainders in the generator divide by zero.
    Company c;
    c.kind = CompanyKind::Corporation;
    c.rec = 4;
    c.buildKind = "corporation";
    c.code = "9001";
    c.listName = "大規模データ（性能）";
    c.name = "大規模テスト株式会社";
    c.kana = "ﾀﾞｲｷﾎﾞﾃｽﾄｶﾌﾞｼｷｶﾞｲｼｬ";
    c.nendo = 3;
    c.kishu = ymd(2024, 4, 1);
    c.kimatu = ymd(2025, 3, 31);
    c.bulkLoad = true;

    Builder b(c);
    // Groups the accounts are spread over: each lies inside one total line of the scheme.
    static const char* groups[] = {"1110", "1140", "1210", "1310", "1410", "1610", "1710", "2110", "2120",
                                   "2210", "4110", "5120", "6110", "6120", "6130", "6140", "7110", "7210"};
    constexpr int groupCount = sizeof groups / sizeof groups[0];
    b.account("100000", "100000", "1100", "1110", "現金", 1);
    b.account("100001", "100001", "1300", "1320", "仮払消費税", 1);
    b.account("100002", "100002", "2100", "2140", "仮受消費税", 3);
    b.account("100003", "100003", "3100", "3110", "資本金", 3);
    b.account("100004", "100004", "3300", "3340", "繰越利益剰余金", 3);
    for (auto [n, k] : {std::pair{"現金", "100000"}, {"仮払消費税", "100001"}, {"仮受消費税", "100002"},
                        {"繰越利益剰余金", "100004"}})
        b.special(n, k);
    // Starts at 5 because the five fixed accounts hold the codes 100000 to 100004. Groups are
    // dealt out in turn, so account 5 gets "1610" and account 23, eighteen further on, gets it
    // again.
    for (int i = 5; i < accountCount; ++i) {
        std::string g = groups[i % groupCount];
        std::string code = std::to_string(100000 + i);
        // Kind 1 for assets, costs and the groups from "7200" up, kind 3 for the rest: "7110"
        // gives 3 and "7210" gives 1.
        int kind = g < "2000" || (g >= "5000" && g < "7000") || g >= "7200" ? 1 : 3;
        b.account(code, code, g.substr(0, 2) + "00", g, "科目" + std::to_string(i), kind);
        for (int h = 1; h <= subsPerAccount; ++h) b.sub(code, pad3(h), "補助" + pad3(h));
    }
    b.open(" ", "100000", " ", 1000000000);
    b.open(" ", "100003", " ", 1000000000);
    assignPrintLines(c);

    // Entries between accounts that have sub-accounts, spread over the year; sales and costs
    // carry tax. A fixed linear congruential sequence keeps the data the same on every run.
    std::vector<Account> accounts(c.accounts.begin() + 5, c.accounts.end());
    Date kishu = c.kishu;
    c.entrySource = [accounts, kishu, entryCount, subsPerAccount](const std::function<void(const Entry&)>& f) {
        // The state lives inside the call, so each pass over the entries starts afresh and gives
        // the same sequence. Adding, dropping or reordering draws changes all the data after that
        // point.
        std::uint64_t state = 12345;
        auto next = [&state]() {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // Takes the upper 31 bits, because the low bits of such a sequence repeat after short
            // cycles.
            return static_cast<std::uint32_t>(state >> 33);
        };
        const auto n = static_cast<std::uint32_t>(accounts.size());
        Entry e;
        for (int i = 0; i < entryCount; ++i) {
            const Account& d = accounts[next() % n];
            const Account* cr = &accounts[next() % n];
            // When both draws hit the same account, moves on by 1 to n - 1 places, which cannot
            // lead back to it. With n = 10, debit index 7 and a remainder of 4, the credit index
            // is (4 + 1 + 7) % 10 = 2.
            if (cr == &d) cr = &accounts[(next() % (n - 1) + 1 + (&d - accounts.data())) % n];
            int month = static_cast<int>(next() % 12);
            Date first = kishu.addMonths(month);
            // Days run from 1 to 28, which exist in every month, so the result can be used without
            // a check.
            e.date = *Date::fromYmd(first.year(), first.month(), static_cast<int>(next() % 28) + 1);
            // The same rule as periodOf, applied directly because the month index is already
            // known.
            e.period = month + month / 3 + 1;
            e.facility = " ";
            // Assigning a fresh Side also clears the tax fields left from the previous entry, as e
            // is reused throughout the loop.
            e.debit = plain(d.userCode, pad3(static_cast<int>(next() % subsPerAccount) + 1));
            e.credit = plain(cr->userCode, pad3(static_cast<int>(next() % subsPerAccount) + 1));
            // Amounts run from 1,000 to 1,000,999.
            e.amount = 1000 + static_cast<std::int64_t>(next() % 1000000);
            e.rate = 0;
            e.tax = 0;
            // The sale is tested first, so an entry with a cost in debit and a sale in credit is
            // taxed as a sale alone. The text range from "6110" to below "6200" takes in the four
            // expense groups "6110" to "6140".
            if (cr->groupM2 == "4110") {
                e.credit.taxCode = 110, e.credit.taxUh = 1, e.credit.taxDc = 3;
            } else if (d.groupM2 == "5120" || (d.groupM2 >= "6110" && d.groupM2 < "6200")) {
                e.debit.taxCode = 511, e.debit.taxUh = 2, e.debit.taxDc = 1;
            }
            if (e.debit.taxUh != 0 || e.credit.taxUh != 0) {
                e.rate = 10;
                // Extracts the tax from an amount that includes it and drops the fraction: 1,000
                // gives 90.
                e.tax = e.amount * 10 / 110;
            }
            e.text = "ベンチマーク";
            f(e);
        }
    };
    return c;
}

}  // namespace demo
