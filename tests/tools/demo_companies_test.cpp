// The demo companies as data: balanced openings, entries that name only what the chart holds,
// group codes that gather into the total lines of their layout, tax-included and tax-free
// entries in several periods.
#include "tools/demo/lib/democompany.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using demo::Company;

// The general layout: an account is gathered into the first total line whose bounds (both
// excluded) hold its GROUPM2.
const std::vector<std::pair<std::string, std::string>> generalBounds = {
    {"1000", "1120"}, {"1120", "1180"}, {"1180", "1280"}, {"1280", "1380"}, {"1380", "1390"}, {"1390", "1580"},
    {"1580", "1680"}, {"1680", "1780"}, {"1780", "1790"}, {"1790", "1880"}, {"1880", "1900"}, {"1900", "2180"},
    {"2180", "2280"}, {"2280", "2380"}, {"2380", "2800"}, {"2800", "3180"}, {"3180", "3210"}, {"3210", "3270"},
    {"3270", "3280"}, {"3280", "3310"}, {"3310", "3330"}, {"3380", "3480"}, {"3480", "3580"}, {"3580", "3680"},
    {"3680", "3800"}, {"3800", "3900"}, {"3900", "4800"}, {"4800", "5250"}, {"5250", "5400"}, {"5400", "5580"},
    {"5580", "5680"}, {"5680", "5688"}, {"5688", "5780"}, {"5790", "5830"}, {"5800", "5900"}, {"5900", "6180"},
    {"6180", "6200"}, {"6200", "7180"}, {"7180", "7280"}, {"7280", "7300"}, {"7300", "8180"}, {"8180", "8280"},
    {"8280", "8290"}, {"8290", "8400"}};

// The codes compare as strings, which gives numeric order because they all have four digits. A
// code equal to a bound matches neither neighbour: "1120" is outside both 1000-1120 and 1120-1180.
// The ranges also leave gaps, such as 3330 to 3380, where the answer is false.
bool gathered(const std::string& g) {
    for (const auto& [lo, hi] : generalBounds)
        if (lo < g && g < hi) return true;
    return false;
}

// The medical layout: the groups of its 53 total lines; the derived lines gather nothing, so an
// account's group must lie just below a line that gathers.
const std::vector<std::string> medicalGroups = {
    "1110", "1180", "1280", "1380", "1390", "1580", "1680", "1780", "1790", "1880", "1900", "2180", "2280", "2800",
    "3180", "3280", "3380", "3460", "3480", "3490", "3500", "3680", "3800", "3900", "4180", "4200", "4280", "4300",
    "4380", "4400", "4480", "4800", "5180", "5280", "5380", "5480", "5580", "5680", "6780", "6880", "6900", "6950",
    "7180", "7280", "7300", "8180", "8280", "8300", "9280", "9380", "9480", "9580", "9600"};
// Line numbers counted from 1, as medicalLine returns them: 5 is the line of group "1390".
const std::set<int> medicalDerived = {5, 9, 11, 14, 20, 21, 23, 24, 32, 41, 42, 45, 48, 53};

// Finds the line whose group is the first above g, counted from 1. "1150" lies between "1110" and
// "1180" and gives 2; "1385" gives 5, a derived line, which checkCompany refuses. The result is 0
// for a code equal to a group, for "1000" or below and for "9600" or above.
int medicalLine(const std::string& g) {
    std::string bound = "1000";
    for (std::size_t i = 0; i < medicalGroups.size(); ++i) {
        if (bound < g && g < medicalGroups[i]) return static_cast<int>(i) + 1;
        bound = medicalGroups[i];
    }
    return 0;
}

// Kinds 1 and 4 count as positive and the others as negative, so a balanced set of openings sums
// to 0. The account is used without a null check: the caller must have made sure that the kcode is
// in the chart.
std::int64_t signedOpening(const Company& c, const demo::Opening& o) {
    const demo::Account* a = c.accountByKcode(o.kcode);
    return a->kind == 1 || a->kind == 4 ? o.amount : -o.amount;
}

// A failed ASSERT leaves only this function, so the remaining companies are still checked; the
// trace names the company a failure belongs to.
void checkCompany(const Company& c) {
    SCOPED_TRACE(c.name);
    // A sub-account is known by "kcode|hcode", since the same hcode may occur under several
    // accounts. The single blank in depts is the code of a side without a department.
    std::set<std::string> subs, depts{" "}, facs;
    for (const auto& s : c.subAccounts) {
        EXPECT_TRUE(c.accountByKcode(s.kcode)) << s.kcode;
        subs.insert(s.kcode + "|" + s.hcode);
    }
    for (const auto& d : c.departments) depts.insert(d.code);
    for (const auto& f : c.figureFacilities()) facs.insert(f);

    std::int64_t balance = 0;
    for (const auto& o : c.openings) {
        // Must be an ASSERT: signedOpening below dereferences this account.
        ASSERT_TRUE(c.accountByKcode(o.kcode)) << o.kcode;
        EXPECT_TRUE(o.hcode == " " || subs.count(o.kcode + "|" + o.hcode)) << o.kcode << "/" << o.hcode;
        EXPECT_TRUE(facs.count(o.facility)) << o.facility;
        balance += signedOpening(c, o);
    }
    EXPECT_EQ(balance, 0) << "openings do not balance";

    for (const auto& a : c.accounts) {
        if (a.groupM1 == "9900") continue;  // the suspense account is never totalled
        if (c.kind == demo::CompanyKind::Medical) {
            // The medical layout gathers by groupM1, the general one by groupM2.
            int line = medicalLine(a.groupM1);
            EXPECT_TRUE(line > 0 && !medicalDerived.count(line)) << a.kcode << " " << a.groupM1;
        } else {
            // "3340" falls in the gap between 3330 and 3380, so gathered refuses it and it has to
            // be let through by name.
            EXPECT_TRUE(gathered(a.groupM2) || a.groupM2 == "3340") << a.kcode << " " << a.groupM2;
        }
    }

    std::set<int> periods;
    int taxed = 0, reduced = 0, untaxed = 0;
    for (const auto& e : c.entries) {
        for (const demo::Side* s : {&e.debit, &e.credit}) {
            const demo::Account* a = c.accountByUser(s->userCode);
            ASSERT_TRUE(a) << s->userCode;
            EXPECT_TRUE(s->hcode == " " || subs.count(a->kcode + "|" + s->hcode)) << a->kcode << "/" << s->hcode;
            EXPECT_TRUE(depts.count(s->bcode)) << s->bcode;
            // A side should carry a department when its account keeps them and the entry's
            // facility does too. An empty facilityDepartments puts no limit on the facilities.
            bool kept = a->departments && (c.facilityDepartments.empty() ||
                                           std::any_of(c.facilityDepartments.begin(), c.facilityDepartments.end(),
                                                       [&](const auto& fd) { return fd.first == e.facility; }));
            // Compared both ways: a missing department is an error, and so is one given where none
            // is kept.
            EXPECT_EQ(kept, s->bcode != " ") << a->kcode << " " << e.text;
        }
        EXPECT_TRUE(facs.count(e.facility)) << e.facility;
        EXPECT_GT(e.amount, 0);
        EXPECT_TRUE(e.date >= c.kishu && e.date <= c.kimatu) << e.text;
        if (e.kessan) {
            // Closing entries have periods of their own after each quarter, so their period cannot
            // be worked out from the date as it is for the others.
            EXPECT_TRUE(e.period == 4 || e.period == 8 || e.period == 12 || e.period == 16) << e.text;
        } else {
            EXPECT_EQ(e.period, demo::periodOf(c.kishu, e.date)) << e.text;
        }
        // The set keeps each period once. Only its size is checked below: beyond the twelve
        // months, 15 means three closing periods in use and 13 means one.
        periods.insert(e.period);
        (e.tax > 0 ? (e.rate == 8 ? reduced : taxed) : untaxed)++;
    }
    EXPECT_EQ(periods.size(), c.kind == demo::CompanyKind::Corporation ? 15u : 13u) << "the twelve months and closing";
    EXPECT_GT(taxed, 0);
    // An entry with no tax counts here whatever its rate; rate 8 counts as reduced only when there
    // is tax.
    EXPECT_GT(untaxed, 0);
    if (c.kind == demo::CompanyKind::Corporation) {
        EXPECT_GT(reduced, 0) << "reduced rate";
    }
}

}  // namespace

TEST(DemoCompanies, ChartsOpeningsAndEntriesFitTogether) {
    Company corp = demo::corporationCompany(), sole = demo::soleProprietorCompany(), med = demo::medicalCompany();
    checkCompany(corp);
    checkCompany(sole);
    checkCompany(med);

    EXPECT_EQ(corp.kishu, *Date::fromYmd(2024, 4, 1));
    EXPECT_EQ(corp.dataType, 1);
    EXPECT_EQ(sole.dataType, 2);
    EXPECT_EQ(sole.kishu, *Date::fromYmd(2024, 1, 1));
    EXPECT_EQ(med.dataType, 3);
    EXPECT_EQ(med.codeType, 1);
    EXPECT_EQ(med.siten, 1);
    std::set<int> divisions;
    for (const auto& f : med.facilities) divisions.insert(f.jigyou);
    // Compared as a set, so several facilities may share a division, but no division may be
    // missing or added.
    EXPECT_EQ(divisions, (std::set<int>{0, 2, 4, 8}));
    // Each company is its own data set: distinct records and codes.
    EXPECT_NE(corp.rec, sole.rec);
    EXPECT_NE(sole.rec, med.rec);
    EXPECT_NE(corp.code, med.code);
}

TEST(DemoCompanies, BenchmarkCompanyGeneratesConsistentEntries) {
    // 60 accounts, 4 sub-accounts for each account that has them, and 3000 entries.
    Company big = demo::largeCompany(60, 4, 3000);
    EXPECT_EQ(big.accounts.size(), 60u);
    // Five of the 60 accounts have no sub-accounts, which leaves 55 * 4 = 220.
    EXPECT_EQ(big.subAccounts.size(), 55u * 4u);
    // The entries are not stored: forEachEntry makes them one at a time during the walk, so code
    // that reads entries directly finds nothing here.
    EXPECT_TRUE(big.entries.empty());
    std::set<std::string> subs;
    for (const auto& s : big.subAccounts) subs.insert(s.kcode + "|" + s.hcode);
    int n = 0, taxed = 0;
    std::int64_t sum = 0;
    big.forEachEntry([&](const demo::Entry& e) {
        ++n;
        const demo::Account* d = big.accountByUser(e.debit.userCode);
        const demo::Account* c = big.accountByUser(e.credit.userCode);
        // Inside the lambda a failed ASSERT ends only this call; the walk goes on with the next
        // entry, and n still counts them all.
        ASSERT_TRUE(d && c);
        EXPECT_NE(d, c);
        EXPECT_TRUE(subs.count(d->kcode + "|" + e.debit.hcode));
        EXPECT_TRUE(subs.count(c->kcode + "|" + e.credit.hcode));
        EXPECT_EQ(e.period, demo::periodOf(big.kishu, e.date));
        if (e.tax) ++taxed;
        sum += e.amount;
    });
    EXPECT_EQ(n, 3000);
    EXPECT_GT(taxed, 0);
    // The same sequence on every run.
    std::int64_t again = 0;
    big.forEachEntry([&](const demo::Entry& e) { again += e.amount; });
    // The second walk must start afresh: a generator that carried its state over from the first
    // would give other amounts.
    EXPECT_EQ(again, sum);
}
