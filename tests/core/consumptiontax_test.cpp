/*
 * Exercises the consumption tax rules, from the code table and the account checks up to the tax
 * split of a journal entry. The local helpers build the input: company settings with known tax
 * accounts, and a debit and credit entry that a test then bends to its case. Where many inputs
 * share one check, a case table and a loop carry them. The rate list is a process-wide global, so
 * the tests of rates and entries build it for the data version they need before they rely on it.
 * The entry tests read the results back from the two sides and from the entry itself.
 */
#include "core/calendar.h"
#include "core/consumptiontax.h"
#include "coretest.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
Currency yen(std::int64_t v) { return Currency::fromUnits(v); }
// Takes amounts with a fraction, such as 1005.75, which yen cannot express. The text must parse,
// because the optional is dereferenced directly.
Currency dec(const char* s) { return *Currency::parse(s); }

// The account rules below compare against these three codes: 1570 is the tax paid account, 2150
// the tax received account and 9999 the sundry account. The version arguments decide how many
// rates the rate list gets.
TaxSettings company(int major = 12, int minor = 0, int release = 0) {
    TaxSettings s;
    s.KaribaraiZeiCode = "1570";
    s.KariukeZeiCode = "2150";
    s.ShokuchiCode = "9999";
    s.DataVerMajor = major;
    s.DataVerMinor1 = minor;
    s.DataVerMinor2 = release;
    return s;
}

// An entry of the five-rate list dated in 2024: rate number 0 is 10 %, 3 is 8 %.
TSiwakeZeiRec entry(std::int64_t amount, int taxCalcu, int rateNo, int debitCode, int creditCode) {
    // The entry and both of its sides start with the same rate number. With AUTCALCU at 1 the tax
    // is computed; taxCalcu 0 takes the amount as including tax, 1 as excluding it.
    TSiwakeZeiRec e;
    e.HIZUKE = ymd(2024, 6, 1);
    e.KINGAKU = yen(amount);
    e.AUTCALCU = 1;
    e.TAXCALCU = taxCalcu;
    e.OLDRATE = rateNo;
    e.L = {"5000", debitCode, 0, 0, {}, {}, {}, rateNo};
    e.R = {"1000", creditCode, 0, 0, {}, {}, {}, rateNo};
    return e;
}

}  // namespace

TEST(TaxCode, Table) {
    struct Row {
        int code;
        const char* category;
        const char* name;
        // The two numbers returned beside the texts. In these rows uh is 2 for the 500 codes, and
        // dc is 0 just for 810, which lies outside the tax.
        int uh, dc;
    } rows[] = {
        {110, "売上", "課税売上", 1, 3},
        {116, "売上", "第６種課税売上", 1, 3},
        {150, "売上", "非課税売上（輸出等）", 0, 3},
        {240, "貸倒回収", "非課税売上（有価証券）", 0, 3},
        {313, "返還", "第３種課税返還", 1, 1},
        {420, "貸倒", "免税売上", 0, 1},
        {533, "仕入", "非課税売上対調整（棚卸）", 2, 1},
        {552, "仕入", "共通売上対応特定課税仕入", 2, 1},
        {583, "仕入", "非課売上対応特定仕入返還", 2, 3},
        {616, "仮受", "第６種課税売上", 0, 3},
        {640, "仮受", "貸倒", 0, 1},
        {733, "仮払", "非課売上対応調整（棚卸）", 0, 1},
        {725, "仮払", "共通売上対応課税輸入(国)", 0, 1},
        {776, "仮払", "非課売対課税輸入返還(国)", 0, 3},
        {762, "仮払", "共通売上対応課税仕入返還", 0, 3},
        {810, "課税対象外", "課税対象外・不課税", 0, 0},
    };
    for (const Row& r : rows) {
        std::string category, name;
        // Starting at -1, a value no row expects, makes an output that the lookup leaves unwritten
        // fail the test.
        int uh = -1, dc = -1;
        ASSERT_TRUE(TaxCodeInfo(r.code, category, name, uh, dc)) << r.code;
        EXPECT_EQ(category, r.category) << r.code;
        EXPECT_EQ(text::trim(name), r.name) << r.code;
        EXPECT_EQ(uh, r.uh) << r.code;
        EXPECT_EQ(dc, r.dc) << r.code;
    }
    std::string category, name;
    int uh, dc;
    ASSERT_TRUE(TaxCodeInfo(910, category, name, uh, dc));
    // Compared without trimming, to pin the padding: 4 characters of 2 bytes, 6 full-width blanks
    // of 2 bytes and 4 plain blanks give 8 + 12 + 4 = 24 bytes.
    EXPECT_EQ(name, "区分未定　　　　　　    ");
    // Every known code: 93 of them, every name 24 bytes of Shift_JIS.
    int known = 0;
    for (int code = 0; code < 1000; ++code) {
        if (!TaxCodeInfo(code, category, name, uh, dc)) continue;
        ++known;
        EXPECT_EQ(text::byteLength(name), 24u) << code;
    }
    EXPECT_EQ(known, 93);
    // Set to 5 first, so the zeros below prove that a failed lookup still writes its outputs. Code
    // 117 lies just past the last sales variant, 116.
    uh = dc = 5;
    EXPECT_FALSE(TaxCodeInfo(117, category, name, uh, dc));
    EXPECT_EQ(category, "Error" + std::string(15, ' '));
    EXPECT_EQ(name, " ");
    EXPECT_EQ(uh, 0);
    EXPECT_EQ(dc, 0);
}

// Under simplified taxation the business type is added to a base code, so type 5 turns 110 into
// 115. A code that already names a type, such as 111, stays. General taxation goes the other way
// and drops the type: 316 becomes 310.
TEST(TaxCode, NormalizeToTaxation) {
    TaxSettings kanni = company();
    kanni.TAXKANNI = 1;
    kanni.TAXJIGYOU = 5;
    TaxSettings general = company();
    struct Case {
        const TaxSettings* s;
        int code, expect;
    } cases[] = {
        {&kanni, 110, 115}, {&kanni, 111, 111}, {&kanni, 630, 635}, {&kanni, 210, 210},
        {&general, 115, 110}, {&general, 316, 310}, {&general, 611, 610}, {&general, 636, 630}, {&general, 110, 110},
    };
    for (const Case& c : cases) {
        int code = c.code;
        // The code is passed by reference, so the result comes back twice: as the return value and
        // in the caller's variable. Hence the local copy of the case's code.
        EXPECT_EQ(NormalizeTaxCode(code, *c.s), c.expect);
        EXPECT_EQ(code, c.expect);
    }
}

TEST(TaxCode, AccountRules) {
    TaxSettings s = company();
    TaxSettings kanni = company();
    kanni.TAXKANNI = 1;
    struct Case {
        const TaxSettings* s;
        const char* account;
        int code;
        // A row may be accepted and still carry a message: 2150 with 611 passes, with a note that
        // the code does not suit the taxation method. Callers cannot take a non-empty message as a
        // refusal.
        bool ok;
        const char* message;
    } cases[] = {
        {&s, "1570", 810, true, ""},
        {&s, "1570", 726, true, ""},
        {&s, "1570", 610, false, "仮払消費税の税コードは[700番台,810,910]を使用してください。"},
        {&s, "5000", 711, false, "税コードが[700番台]は、科目に仮払消費税を使用してください。"},
        {&s, "2150", 610, true, ""},
        {&s, "2150", 611, true, "注意：原則課税が選択されています。"},
        {&s, "2150", 110, false, "仮受消費税の税コードは[600番台,810,910]を使用してください。"},
        {&kanni, "2150", 612, true, ""},
        {&kanni, "2150", 630, true, "注意：簡易課税が選択されています。"},
        {&kanni, "2150", 711, false, "税コードが[700番台]は、科目に仮払消費税を使用してください。"},
        {&s, "4000", 620, false, "税コードが[600番台]は、科目に仮受消費税を使用してください。"},
        {&s, "4000", 110, true, ""},
    };
    for (const Case& c : cases) {
        // The old text must be gone even when the code is accepted, since rows with no message
        // expect an empty string.
        std::string message = "old";
        EXPECT_EQ(CheckTaxCodeForAccount(message, c.account, c.code, *c.s), c.ok) << c.account << " " << c.code;
        EXPECT_EQ(message, c.message) << c.account << " " << c.code;
    }

    std::string message;
    int counter = 511;
    // A refusal also replaces the code: 511 opposite a tax account comes back as 810.
    EXPECT_FALSE(CheckCounterTaxCode(message, "1570", counter, s));
    EXPECT_EQ(counter, 810);
    EXPECT_EQ(message, "仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。");
    counter = 910;
    // Unlike the account check above, an accepted counter code leaves the message untouched.
    message = "kept";
    EXPECT_TRUE(CheckCounterTaxCode(message, "2150", counter, s));
    EXPECT_EQ(message, "kept");
    counter = 511;
    // 5000 is not a tax account, so the same 511 is accepted and kept.
    EXPECT_TRUE(CheckCounterTaxCode(message, "5000", counter, s));
    EXPECT_EQ(counter, 511);

    int code = 110;
    EXPECT_FALSE(CheckShokuchiTaxCode(message, "9999", code, s));
    EXPECT_EQ(code, 810);
    EXPECT_EQ(message, "諸口の消費税コードは、[810,910]を使用してください。");
    code = 910;
    EXPECT_TRUE(CheckShokuchiTaxCode(message, "9999", code, s));
}

TEST(TaxCode, SpecificPurchase) {
    struct Case {
        int code, rateNo;
        Date date;
        // Selects how the limit date is written in the message: 2015/10/01, or H27/10/01 in the
        // era form.
        bool useEra;
        bool ok;
        const char* message;
    } cases[] = {
        {511, 1, ymd(2000, 1, 1), false, true, ""},
        {551, 0, ymd(2015, 10, 1), false, true, ""},
        {551, 3, ymd(2015, 9, 30), false, false,
         "特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では[2015/10/01]より前の取引を登録できません。"},
        {583, 0, ymd(2015, 9, 30), true, false,
         "特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では[H27/10/01]より前の取引を登録できません。"},
        {552, 4, ymd(2015, 9, 30), false, false, "特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[軽減8%]は使用できません。"},
        {581, 2, ymd(2020, 1, 1), false, false, "特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[5%]は使用できません。"},
    };
    // The era table has to exist before the row that expects the H27 form is checked.
    BuildDefaultGengoTable();
    for (const Case& c : cases) {
        std::string message;
        int code = c.code;
        // The rate is judged before the date: 552 with rate number 4 on 2015/09/30 breaks both
        // rules, and the message expected is the one about the rate.
        EXPECT_EQ(CheckTokuteiShiire(message, code, c.rateNo, c.date, c.useEra), c.ok) << c.code;
        EXPECT_EQ(message, c.message) << c.code;
    }
    EXPECT_TRUE(IsTokuteiShiireCode(553));
    EXPECT_FALSE(IsTokuteiShiireCode(554));
}

// Mode 0 drops the fraction, mode 1 moves any fraction away from zero, and mode 2 rounds to the
// nearest with halves away from zero. For -1.4999 that gives -1, -2 and -1. An unknown mode, here
// 7, acts as mode 2.
TEST(HasuRound, EveryModeBothSigns) {
    struct Case {
        const char* amount;
        std::int64_t mode0, mode1, mode2;
    } cases[] = {
        {"1.5", 1, 2, 2},   {"-1.5", -1, -2, -2}, {"1.4999", 1, 2, 1}, {"-1.4999", -1, -2, -1},
        {"2.5", 2, 3, 3},   {"-2.5", -2, -3, -3}, {"0.0001", 0, 1, 0}, {"-0.0001", 0, -1, 0},
        {"-2", -2, -2, -2}, {"0", 0, 0, 0},       {"100.5", 100, 101, 101},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasuRound(0, dec(c.amount)), yen(c.mode0)) << c.amount;
        EXPECT_EQ(HasuRound(1, dec(c.amount)), yen(c.mode1)) << c.amount;
        EXPECT_EQ(HasuRound(2, dec(c.amount)), yen(c.mode2)) << c.amount;
        EXPECT_EQ(HasuRound(7, dec(c.amount)), yen(c.mode2)) << c.amount;
    }
}

TEST(ZeiRitu, ListByDataVersion) {
    // Building replaces the list instead of adding to it, so the sizes go from 3 to 5. Data
    // version 11.1.0 is the first one here with five rates.
    BuildZeiRituList(ymd(2025, 3, 31), company(11, 0, 9));
    EXPECT_EQ(ZeiRituList.size(), 3u);
    // The same number means another rate in each list: 0 is 8 % in the short list and 10 % in the
    // long one.
    EXPECT_EQ(ZeiRituOf(0, ymd(2024, 1, 1), company(11, 0, 9)), yen(8));
    BuildZeiRituList(ymd(2025, 3, 31), company(11, 1, 0));
    ASSERT_EQ(ZeiRituList.size(), 5u);
    EXPECT_EQ(ZeiRituOf(0, ymd(2024, 1, 1), company()), yen(10));
    EXPECT_EQ(ZeiRituOf(4, ymd(2024, 1, 1), company()), yen(8));
    EXPECT_EQ(ZeiRituOf(2, ymd(2024, 1, 1), company()), yen(5));
    EXPECT_EQ(ZeiRituOf(9, ymd(2024, 1, 1), company()), yen(10));  // unknown: the newest
    // Built on first use from the settings passed.
    ZeiRituList.clear();
    // The major version counts first, so 10.9.9 is older than 11.1.0 despite its minor 9 and gets
    // the short list. That list stays in the global afterwards.
    EXPECT_EQ(ZeiRituOf(0, ymd(2024, 1, 1), company(10, 9, 9)), yen(8));
}

TEST(ZeiRitu, NumberForDate) {
    BuildZeiRituList(ymd(2025, 3, 31), company());
    struct Case {
        int rateNo;
        Date date;
        int expect;
    } cases[] = {
        {3, ymd(2020, 1, 15), 3}, {1, ymd(1996, 1, 1), 1}, {2, ymd(1990, 1, 1), 1}, {4, ymd(1990, 1, 1), 4},
        {4, ymd(2024, 1, 1), 4},  {0, ymd(2019, 9, 30), 3}, {0, ymd(2019, 10, 1), 0}, {7, ymd(2000, 1, 1), 2},
        {2, ymd(1980, 1, 1), 0},
    };
    // A number that fits the date is kept; otherwise the date picks one, so 0 on 2019/09/30
    // becomes 3. Number 4 is kept even for 1990, the unknown 7 in 2000 becomes 2, and 1980, before
    // the tax existed, gives 0.
    for (const Case& c : cases) EXPECT_EQ(ZeiRituNoForDate(c.rateNo, c.date, company()), c.expect) << c.rateNo;
}

TEST(CalcSiwakeZei, TaxIncludedAndExcluded) {
    TaxSettings s = company();
    BuildZeiRituList(ymd(2025, 3, 31), s);

    // Tax included: a purchase of 1,080 at 8 % (rate number 3) against cash.
    TSiwakeZeiRec e = entry(1080, 0, 3, 511, 910);
    // The tax is taken out of the amount: 1,080 x 8 / 108 = 80, which leaves 1,000 net. The cash
    // side, code 910, keeps the full 1,080 with no tax and no rate.
    ASSERT_TRUE(CalcSiwakeZei(e, s));
    EXPECT_EQ(e.L.ZEI, yen(80));
    EXPECT_EQ(e.L.NUK, yen(1000));
    EXPECT_EQ(e.L.RIT, yen(8));
    EXPECT_EQ(e.L.TAXUH, 2);
    EXPECT_EQ(e.R.NUK, yen(1080));
    EXPECT_EQ(e.R.ZEI, yen(0));
    EXPECT_EQ(e.R.RIT, yen(0));
    EXPECT_EQ(e.ZEIGAKU, yen(80));
    EXPECT_EQ(e.OLDRATE, 3);

    // Tax excluded: a sale of 1,005 at 10 % in each rounding mode; the cash side takes the sum.
    for (auto [mode, tax] : {std::pair{0, 100}, {1, 101}, {2, 101}}) {
        // The sale on the credit side rounds by TAXU_HASUU; the purchases further down use
        // TAXH_HASUU. The tax before rounding is 1,005 x 10 % = 100.5, so the modes give 100, 101
        // and 101.
        s.TAXU_HASUU = mode;
        TSiwakeZeiRec x = entry(1005, 1, 0, 910, 110);
        x.KINGAKU = dec("1005.75");  // the amount is whole before the tax is computed
        ASSERT_TRUE(CalcSiwakeZei(x, s));
        // The amount loses its fraction in all three modes: 1005.75 becomes 1,005, not 1,006, even
        // in mode 1.
        EXPECT_EQ(x.KINGAKU, yen(1005));
        EXPECT_EQ(x.R.ZEI, yen(tax)) << mode;
        EXPECT_EQ(x.R.NUK, yen(1005));
        EXPECT_EQ(x.L.NUK, yen(1005 + tax));
        EXPECT_EQ(x.L.ZEI, yen(0));
        EXPECT_EQ(x.ZEIGAKU, yen(tax));
    }

    // Tax excluded with debit sum 1,100 and credit sum 1,000: the credit side takes 1,100.
    s.TAXH_HASUU = 0;
    TSiwakeZeiRec y = entry(1000, 1, 0, 511, 910);
    ASSERT_TRUE(CalcSiwakeZei(y, s));
    EXPECT_EQ(y.L.NUK + y.L.ZEI, yen(1100));
    EXPECT_EQ(y.R.NUK, yen(1100));
    EXPECT_EQ(y.R.ZEI, yen(0));
    EXPECT_EQ(y.ZEIGAKU, yen(100));

    // A negative amount rounds its tax away from zero in mode 1, as a positive one does:
    // 1,005 x 10 / 110 = 91.36.
    s.TAXH_HASUU = 1;
    TSiwakeZeiRec n = entry(-1005, 0, 0, 511, 910);
    ASSERT_TRUE(CalcSiwakeZei(n, s));
    EXPECT_EQ(n.L.ZEI, yen(-92));
    // The net is what remains after the rounded tax, -1,005 + 92 = -913, so both parts still add
    // up to the amount.
    EXPECT_EQ(n.L.NUK, yen(-913));
}

TEST(CalcSiwakeZei, HandEnteredTaxAccountsAndSpecificPurchase) {
    TaxSettings s = company();
    BuildZeiRituList(ymd(2025, 3, 31), s);

    TSiwakeZeiRec hand = entry(1080, 0, 3, 511, 910);
    // With AUTCALCU at 0 the entered tax of 79 is taken over in place of the computed 80, and the
    // net becomes 1,080 - 79 = 1,001.
    hand.AUTCALCU = 0;
    hand.ZEIGAKU = yen(79);
    ASSERT_TRUE(CalcSiwakeZei(hand, s));
    EXPECT_EQ(hand.L.NUK, yen(1001));
    EXPECT_EQ(hand.L.ZEI, yen(79));

    // The tax account itself carries the amount and the rate, no tax.
    TSiwakeZeiRec acc = entry(80, 0, 3, 711, 910);
    acc.L.KCODE = "1570";
    ASSERT_TRUE(CalcSiwakeZei(acc, s));
    EXPECT_EQ(acc.L.NUK, yen(80));
    EXPECT_EQ(acc.L.ZEI, yen(0));
    EXPECT_EQ(acc.L.RIT, yen(8));
    EXPECT_EQ(acc.OLDRATE, 3);

    // A specific-purchase code computes no tax.
    TSiwakeZeiRec sp = entry(1100, 1, 0, 551, 910);
    ASSERT_TRUE(CalcSiwakeZei(sp, s));
    // The entry came in as tax excluded (1) and is switched to 2. The rate is still recorded on
    // the side, though the tax is 0.
    EXPECT_EQ(sp.TAXCALCU, 2);
    EXPECT_EQ(sp.L.ZEI, yen(0));
    EXPECT_EQ(sp.L.RIT, yen(10));

    // The side's own rate number: the entry takes the only side with a rate.
    TSiwakeZeiRec mixed = entry(1080, 0, 0, 511, 910);
    // Only the debit side changes, to rate number 4, while the entry and the credit side still say
    // 0. The tax follows the side's number: 1,080 x 8 / 108 = 80.
    mixed.L.RateNo = 4;
    ASSERT_TRUE(CalcSiwakeZei(mixed, s));
    EXPECT_EQ(mixed.L.ZEI, yen(80));
    EXPECT_EQ(mixed.OLDRATE, 4);
}

TEST(CalcSiwakeZei, AmountOutOfRangeIsReported) {
    TaxSettings s = company();
    BuildZeiRituList(ymd(2025, 3, 31), s);
    // Has to be created before the call, because its constructor installs it as the receiver of
    // messages.
    coretest::RecordingPresenter presenter;
    TSiwakeZeiRec e = entry(0, 1, 0, 511, 910);
    // The raw value counts ten-thousandths, so this is the largest whole amount the type can hold.
    // Adding 10 % tax to it cannot fit.
    e.KINGAKU = Currency::fromRaw(INT64_MAX / 10000 * 10000);
    EXPECT_FALSE(CalcSiwakeZei(e, s));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, "仕訳の消費税額が計算できません。");
}
