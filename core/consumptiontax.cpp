/*
 * Classifies tax codes, checks them against the tax accounts, and works out net amount, tax and
 * rate for both sides of a journal entry. A table built once in memory gives each code its
 * category, name and flags, and the sale or purchase flag decides later whether a side is taxed
 * and which rounding setting applies. Rates come from the global ZeiRituList, which a lookup fills
 * when it is empty. CalcSiwakeZei truncates the entry's amounts, runs CalcSideTax on the debit and
 * then the credit side, and finally reconciles rate number, sums and tax between them. Products
 * are formed in 128 bits, and results outside Currency's range end in an exception.
 */
#include "core/consumptiontax.h"

#include <tuple>

#include "core/datetext.h"
#include "core/messages.h"
#include "platform/text.h"

#include <map>
#include <stdexcept>

TZeiRituList ZeiRituList;

namespace {

using i128 = __int128;

// One row of the code table. A uh of 0 makes CalcSideTax book no tax, 1 selects the output-tax
// rounding setting and 2 the input-tax one.
struct CodeRow {
    std::string category;
    std::string name;  // padded to 24 bytes of Shift_JIS
    int uh = 0;
    int dc = 0;
};

// Names of 24 bytes or more come back uncut. 課税売上 takes 8 bytes, so it gets 16 blanks.
std::string padTo24(const std::string& name) {
    std::size_t n = text::byteLength(name);
    return n >= 24 ? name : name + std::string(24 - n, ' ');
}

// Built on the first call and shared afterwards, so the returned reference stays valid. Rows are
// stored by assignment: adding a code twice keeps the later row.
const std::map<int, CodeRow>& codeTable() {
    static const std::map<int, CodeRow> table = [] {
        std::map<int, CodeRow> t;
        auto add = [&](int code, const char* cat, const std::string& name, int uh, int dc) {
            t[code] = CodeRow{cat, padTo24(name), uh, dc};
        };
        const char* digits[] = {"１", "２", "３", "４", "５", "６"};
        // The four codes that follow a taxable code in each sales group: as 120, 130, 140, 150.
        const char* salesRest[] = {"免税売上", "非課税売上", "非課税売上（有価証券）", "非課税売上（輸出等）"};
        // Numbers the business classes 1 to 6 upward from first: six(111, ...) gives 111 第１種課税売上
        // to 116 第６種課税売上.
        auto six = [&](int first, const char* cat, const char* stem, int uh, int dc) {
            for (int i = 0; i < 6; ++i) add(first + i, cat, std::string("第") + digits[i] + stem, uh, dc);
        };
        // These codes lie ten apart, so rest(220, ...) fills 220, 230, 240 and 250. Their uh is 0,
        // so they carry no tax.
        auto rest = [&](int first, const char* cat, int dc) {
            for (int i = 0; i < 4; ++i) add(first + 10 * i, cat, salesRest[i], 0, dc);
        };

        // Sales and recovered bad debts belong on the credit side (3), returns and bad debts on
        // the debit side (1). The taxable codes in all four groups have uh 1 and so share the
        // output-tax rounding.
        add(110, "売上", "課税売上", 1, 3);
        six(111, "売上", "種課税売上", 1, 3);
        rest(120, "売上", 3);
        add(210, "貸倒回収", "課税売上", 1, 3);
        rest(220, "貸倒回収", 3);
        add(310, "返還", "課税売上", 1, 1);
        six(311, "返還", "種課税返還", 1, 1);
        rest(320, "返還", 1);
        add(410, "貸倒", "課税売上", 1, 1);
        rest(420, "貸倒", 1);

        // Each row names three consecutive codes. The row order must match shiireBase and shiireDc
        // below, and the 7xx codes pick rows by index, so inserting a row shifts both.
        const char* shiire[][3] = {
            {"課税売上対応課税仕入", "共通売上対応課税仕入", "非課売上対応課税仕入"},                  // 51x
            {"課税売上対応課税輸入", "共通売上対応課税輸入", "非課売上対応課税輸入"},                  // 52x
            {"課税売上対応調整（棚卸）", "共通売上対応調整（棚卸）", "非課税売上対調整（棚卸）"},      // 53x
            {"課税売上対応特定課税仕入", "共通売上対応特定課税仕入", "非課売上対応特定課税仕入"},      // 55x
            {"課税売上対応課税仕入返還", "共通売上対応課税仕入返還", "非課売上対応課税仕入返還"},      // 56x
            {"課税売上対応課税輸入返還", "共通売上対応課税輸入返還", "非課売上対応課税輸入返還"},      // 57x
            {"課税売上対応特定仕入返還", "共通売上対応特定仕入返還", "非課売上対応特定仕入返還"},      // 58x
        };
        const int shiireBase[] = {511, 521, 531, 551, 561, 571, 581};
        const int shiireDc[] = {1, 1, 1, 1, 3, 3, 3};
        // For g = 4 and i = 2 this adds code 563 with dc 3: purchases are debits, their returns
        // credits.
        for (int g = 0; g < 7; ++g)
            for (int i = 0; i < 3; ++i) add(shiireBase[g] + i, "仕入", shiire[g][i], 2, shiireDc[g]);
        add(540, "仕入", "非課税仕入", 0, 1);

        // The 6xx and 7xx codes are for the tax accounts themselves. Their uh is 0 because the
        // posted amount already is tax and must not be taxed again.
        add(610, "仮受", "売上", 0, 3);
        six(611, "仮受", "種課税売上", 0, 3);
        add(620, "仮受", "貸倒回収", 0, 3);
        add(630, "仮受", "返還", 0, 1);
        six(631, "仮受", "種課税返還", 0, 1);
        add(640, "仮受", "貸倒", 0, 1);

        // Reuses the purchase names: row 0 for 711-713, row 1 for 721-723, row 4 for 761-763 and
        // row 5 for 771-773.
        for (int i = 0; i < 3; ++i) {
            add(711 + i, "仮払", shiire[0][i], 0, 1);
            add(721 + i, "仮払", shiire[1][i], 0, 1);
            // The third name is spelled differently from that of code 533, so it cannot be taken
            // from the shared row.
            add(731 + i, "仮払", i == 2 ? "非課売上対応調整（棚卸）" : shiire[2][i], 0, 1);
            add(761 + i, "仮払", shiire[4][i], 0, 3);
            add(771 + i, "仮払", shiire[5][i], 0, 3);
        }
        const char* importKuni[] = {"課税売上対応課税輸入(国)", "共通売上対応課税輸入(国)", "非課売上対応課税輸入(国)"};
        const char* importKuniBack[] = {"課税売対課税輸入返還(国)", "共通売対課税輸入返還(国)", "非課売対課税輸入返還(国)"};
        for (int i = 0; i < 3; ++i) {
            add(724 + i, "仮払", importKuni[i], 0, 1);
            add(774 + i, "仮払", importKuniBack[i], 0, 3);
        }

        add(810, "課税対象外", "課税対象外・不課税", 0, 0);
        // Six full-width and four half-width blanks, as the stored name has it.
        t[910] = CodeRow{"区分未定", "区分未定　　　　　　    ", 0, 0};
        return t;
    }();
    return table;
}

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool isOutsideOrUndetermined(int code) { return code == 810 || code == 910; }

// The quotient num/den (den > 0) as a whole number in a rounding mode of HasuRound.
i128 roundQuotient(i128 num, i128 den, int mode) {
    // Division truncates toward zero and the remainder takes the sign of num: -15 / 10 gives q =
    // -1 and r = -5. Mode 0 can therefore return q as it is.
    i128 q = num / den;
    i128 r = num % den;
    if (r == 0 || mode == 0) return q;
    // Points away from zero, so that rounding up enlarges the magnitude of negative amounts too.
    i128 step = num < 0 ? -1 : 1;
    if (mode == 1) return q + step;
    // Doubling the remainder tests for a half without fractions: 25 / 10 leaves 5, twice that
    // reaches 10, and the result is 3; 24 / 10 leaves 4 and stays 2.
    i128 twice = (r < 0 ? -r : r) * 2;
    return twice >= den ? q + step : q;
}

// Whole units -> Currency; throws when the amount does not fit.
Currency unitsToCurrency(i128 units) {
    // Multiplied in 128 bits so that the range test sees the true value and not a wrapped one.
    i128 raw = units * Currency::Scale;
    if (raw > INT64_MAX || raw < INT64_MIN) throw std::overflow_error("amount out of range");
    return Currency::fromRaw(static_cast<std::int64_t>(raw));
}

// Subtracts with an overflow test, since wrapped signed arithmetic would give a plausible wrong
// amount. CalcSideTax catches the exception and reports it.
Currency sub(Currency a, Currency b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a.raw(), b.raw(), &r)) throw std::overflow_error("amount out of range");
    return Currency::fromRaw(r);
}

Currency add(Currency a, Currency b) {
    std::int64_t r;
    if (__builtin_add_overflow(a.raw(), b.raw(), &r)) throw std::overflow_error("amount out of range");
    return Currency::fromRaw(r);
}

// Text that is not three numbers, or that names no real day, gives the default Date.
Date parseStartDate(const std::string& ymd) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(ymd.c_str(), "%d/%d/%d", &y, &m, &d) != 3) return Date{};
    return Date::fromYmd(y, m, d).value_or(Date{});
}


TZeiRituRec rate(const char* caption, int percent, int rateNo, int kind, const char* start, bool reduced) {
    TZeiRituRec r;
    r.Caption = caption;
    r.Rate = Currency::fromUnits(percent);
    r.RateNo = rateNo;
    r.RateKind = kind;
    r.StartDate = start;
    r.Standard = reduced ? 0 : 1;
    return r;
}

// Fills the list only while it is empty. Once built it is used for whatever settings are passed,
// until BuildZeiRituList is called again.
void ensureZeiRituList(Date date, const TaxSettings& s) {
    if (ZeiRituList.empty()) BuildZeiRituList(date, s);
}

const std::string CalcFailedMessage = "仕訳の消費税額が計算できません。";

}  // namespace

// The four outputs are overwritten for an unknown code as well. CalcSideTax ignores the result and
// relies on this: taxUH 0 makes such a code untaxed.
bool TaxCodeInfo(int code, std::string& category, std::string& name, int& taxUH, int& taxDC) {
    const auto& t = codeTable();
    auto it = t.find(code);
    if (it == t.end()) {
        category = "Error" + std::string(15, ' ');
        name = " ";
        taxUH = 0;
        taxDC = 0;
        return false;
    }
    category = it->second.category;
    name = it->second.name;
    taxUH = it->second.uh;
    taxDC = it->second.dc;
    return true;
}

// Under simplified taxation a base code gains the business class: 110 with class 3 becomes 113.
// Otherwise 113 goes back to 110. A code already in the wanted form is left alone, so repeated
// calls change nothing more.
int NormalizeTaxCode(int& code, const TaxSettings& s) {
    if (s.TAXKANNI == 1) {
        if (code == 110 || code == 310 || code == 610 || code == 630) code += s.TAXJIGYOU;
    } else {
        if (in(code, 111, 116)) code = 110;
        else if (in(code, 311, 316)) code = 310;
        else if (in(code, 611, 616)) code = 610;
        else if (in(code, 631, 636)) code = 630;
    }
    return code;
}

// The message is cleared first, so text left after a true result is a warning. The account is
// tested in both directions: a tax account demands its own code range, and other accounts may not
// use that range.
bool CheckTaxCodeForAccount(std::string& message, const std::string& accountCode, int code, const TaxSettings& s) {
    message.clear();
    const bool karibarai = accountCode == s.KaribaraiZeiCode;
    const bool kariuke = accountCode == s.KariukeZeiCode;
    if (karibarai) {
        bool ok = in(code, 711, 713) || in(code, 721, 726) || in(code, 731, 733) || in(code, 761, 763) ||
                  in(code, 771, 776) || isOutsideOrUndetermined(code);
        if (!ok) {
            message = "仮払消費税の税コードは[700番台,810,910]を使用してください。";
            return false;
        }
    } else if (in(code, 700, 799)) {
        message = "税コードが[700番台]は、科目に仮払消費税を使用してください。";
        return false;
    }
    if (kariuke) {
        const char* wrong = "仮受消費税の税コードは[600番台,810,910]を使用してください。";
        // Without simplified taxation the base codes pass silently and the class codes pass with a
        // warning. The branch for TAXKANNI 1 is the mirror image, with 610 and 630 as the ones
        // warned about.
        if (s.TAXKANNI == 0) {
            if (code == 610 || code == 620 || code == 630 || code == 640 || isOutsideOrUndetermined(code)) return true;
            if (in(code, 611, 616) || in(code, 631, 636)) {
                message = "注意：原則課税が選択されています。";
                return true;
            }
            message = wrong;
            return false;
        }
        if (s.TAXKANNI == 1) {
            if (in(code, 611, 616) || code == 620 || in(code, 631, 636) || code == 640 || isOutsideOrUndetermined(code))
                return true;
            if (code == 610 || code == 630) {
                message = "注意：簡易課税が選択されています。";
                return true;
            }
            message = wrong;
            return false;
        }
        return true;
    }
    if (in(code, 600, 699)) {
        message = "税コードが[600番台]は、科目に仮受消費税を使用してください。";
        return false;
    }
    return true;
}

// Here accountCode is the tax account of one side and counterCode the code of the opposite side. A
// refused code is replaced by 810; on a pass the message keeps whatever it held.
bool CheckCounterTaxCode(std::string& message, const std::string& accountCode, int& counterCode, const TaxSettings& s) {
    if ((accountCode == s.KaribaraiZeiCode || accountCode == s.KariukeZeiCode) && !isOutsideOrUndetermined(counterCode)) {
        message = "仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。";
        counterCode = 810;
        return false;
    }
    return true;
}

bool CheckShokuchiTaxCode(std::string& message, const std::string& accountCode, int& code, const TaxSettings& s) {
    if (accountCode == s.ShokuchiCode && !isOutsideOrUndetermined(code)) {
        message = "諸口の消費税コードは、[810,910]を使用してください。";
        code = 810;
        return false;
    }
    return true;
}

bool IsTokuteiShiireCode(int code) { return in(code, 551, 553) || in(code, 581, 583); }

// Both tests run, so an entry that fails both, such as 2015/09/30 with rate number 2, ends with
// the message about the rate.
bool CheckTokuteiShiire(std::string& message, int& code, int rateNo, Date date, bool useEra) {
    if (!IsTokuteiShiireCode(code)) return true;
    bool result = true;
    const Date first = *Date::fromYmd(2015, 10, 1);
    if (date < first) {
        message = "特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では[" +
                  FormatDateText("yyyy/mm/dd", EraTextSignNoBlanks, first, useEra) + "]より前の取引を登録できません。";
        result = false;
    }
    // Rate numbers missing here, among them 0 and 3, leave the pointer null and pass.
    const char* rateText = rateNo == 1 ? "3%" : rateNo == 2 ? "5%" : rateNo == 4 ? "軽減8%" : nullptr;
    if (rateText) {
        message = std::string("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[") + rateText +
                  "]は使用できません。";
        result = false;
    }
    return result;
}

// Dividing the raw count by Scale gives whole units: 1.5 is raw 15000, which becomes 1 in mode 0
// and 2 in mode 1. Throws when the rounded amount no longer fits.
Currency HasuRound(int mode, Currency amount) {
    return unitsToCurrency(roundQuotient(amount.raw(), Currency::Scale, mode));
}

void BuildZeiRituList(Date, const TaxSettings& s) {
    // Tuples compare part by part from the left, so 11.0.9 counts as older than 11.1.0 and 12.0.0
    // as newer.
    if (std::tuple(s.DataVerMajor, s.DataVerMinor1, s.DataVerMinor2) >= std::tuple(11, 1, 0)) {
        // Number 0 is the newest rate of either list, so it means 10% here and 8% in the other.
        // The 10% row must precede the reduced one: both start on the same day, and the search by
        // date takes the first match.
        ZeiRituList = {
            rate("10%", 10, 0, 4, "2019/10/01", false),
            rate("8*%", 8, 4, 3, "2019/10/01", true),
            rate("8%", 8, 3, 2, "2014/04/01", false),
            rate("5%", 5, 2, 1, "1997/04/01", false),
            rate("3%", 3, 1, 0, "1989/04/01", false),
        };
    } else {
        ZeiRituList = {
            rate("8%", 8, 0, 2, "2014/04/01", false),
            rate("5%", 5, 2, 1, "1997/04/01", false),
            rate("3%", 3, 1, 0, "1989/04/01", false),
        };
    }
}

// Only the number selects the rate; the date is merely passed on for building. In the three-rate
// list the numbers 3 and 4 are unknown and yield 8%.
Currency ZeiRituOf(int rateNo, Date date, const TaxSettings& s) {
    ensureZeiRituList(date, s);
    for (const TZeiRituRec& r : ZeiRituList)
        if (r.RateNo == rateNo) return r.Rate;
    return ZeiRituList.front().Rate;
}

int ZeiRituNoForDate(int rateNo, Date date, const TaxSettings& s) {
    ensureZeiRituList(date, s);
    for (const TZeiRituRec& r : ZeiRituList)
        if (r.RateNo == rateNo && r.Standard == 0) return rateNo;
    // Stays 0 for a date before every start date. The list runs from newest to oldest, so the
    // first started rate is the newest in force: 2015/01/01 gives number 3 in the five-rate list.
    int candidate = 0;
    for (const TZeiRituRec& r : ZeiRituList) {
        if (parseStartDate(r.StartDate) <= date) {
            candidate = r.RateNo;
            break;
        }
    }
    if (candidate == rateNo) return candidate;
    // With the five-rate list, number 2 on 2020/01/01 is kept because 5% had started by then.
    // Number 0 on 2015/01/01 is not, since 10% had not started, and the candidate 3 is returned.
    for (const TZeiRituRec& r : ZeiRituList)
        if (r.RateNo == rateNo && parseStartDate(r.StartDate) <= date) return rateNo;
    return candidate;
}

bool CalcSideTax(TSiwakeZeiRec& e, TSiwakeZeiSide& side, const TaxSettings& s) {
    std::string category, name;
    TaxCodeInfo(side.TAXCODE, category, name, side.TAXUH, side.TAXDC);
    side.NUK = side.ZEI = side.RIT = Currency{};
    try {
        // The side's own rate number wins over the entry's when the two differ.
        Currency rate = ZeiRituOf(e.OLDRATE, e.HIZUKE, s);
        if (side.RateNo != e.OLDRATE) rate = ZeiRituOf(side.RateNo, e.HIZUKE, s);
        if (side.TAXUH != 0) side.RIT = rate;

        // On a tax account the whole amount is booked as net and no tax is split off. The rate is
        // still recorded, unless the code is 810 or 910.
        const bool taxAccount = side.KCODE == s.KaribaraiZeiCode || side.KCODE == s.KariukeZeiCode;
        if (side.TAXUH == 0 || taxAccount) {
            side.NUK = e.KINGAKU;
            side.ZEI = Currency{};
            side.RIT = taxAccount && !isOutsideOrUndetermined(side.TAXCODE) ? rate : Currency{};
            return true;
        }
        // Tax entered by hand is taken as it stands. With 1100 and tax 100, tax included gives net
        // 1000, while tax excluded leaves the net at 1100.
        if (e.AUTCALCU == 0) {
            if (e.TAXCALCU == 0) {
                side.NUK = sub(e.KINGAKU, e.ZEIGAKU);
                side.ZEI = e.ZEIGAKU;
            } else if (e.TAXCALCU == 1) {
                side.NUK = e.KINGAKU;
                side.ZEI = e.ZEIGAKU;
            } else {
                side.NUK = e.KINGAKU;
                side.ZEI = Currency{};
            }
            return true;
        }
        const int mode = side.TAXUH == 1 ? s.TAXU_HASUU : s.TAXH_HASUU;
        // amount x rate / 100 and amount x rate / (100 + rate), on the raw 1/10000 counts.
        const i128 product = static_cast<i128>(e.KINGAKU.raw()) * rate.raw();
        if (e.TAXCALCU == 0) {
            // 1100 at 10% is raw 11,000,000 x 100,000 = 1.1e12. The divisor is 10,000 x 1,100,000
            // = 1.1e10, so the tax is 100 and the net 1000. Taking the net as a difference makes
            // both add up to the amount whatever the rounding.
            const i128 den = static_cast<i128>(Currency::Scale) * (100 * Currency::Scale + rate.raw());
            if (den <= 0) throw std::overflow_error("rate out of range");
            side.ZEI = unitsToCurrency(roundQuotient(product, den, mode));
            side.NUK = sub(e.KINGAKU, side.ZEI);
        } else if (e.TAXCALCU == 1) {
            // 1000 at 10% gives 1e12 / 1e10 = 100. One Scale undoes the raw rate, the other turns
            // the raw amount into whole units.
            const i128 den = static_cast<i128>(Currency::Scale) * Currency::Scale * 100;
            side.ZEI = unitsToCurrency(roundQuotient(product, den, mode));
            side.NUK = e.KINGAKU;
        } else {
            side.NUK = e.KINGAKU;
            side.ZEI = Currency{};
        }
        return true;
    } catch (const std::exception&) {
        ui::showError(CalcFailedMessage);
        return false;
    }
}

// A specific-purchase code on either side switches the whole entry to no tax. On failure the sides
// may be partly filled, so the result must be checked before the entry is used.
bool CalcSiwakeZei(TSiwakeZeiRec& e, const TaxSettings& s) {
    if (IsTokuteiShiireCode(e.L.TAXCODE) || IsTokuteiShiireCode(e.R.TAXCODE)) e.TAXCALCU = 2;
    e.KINGAKU = HasuRound(0, e.KINGAKU);
    e.ZEIGAKU = HasuRound(0, e.ZEIGAKU);
    if (!CalcSideTax(e, e.L, s) || !CalcSideTax(e, e.R, s)) return false;

    // The entry takes over the rate number of the side that carries a rate. When both do and their
    // numbers differ, OLDRATE stays as it was.
    const bool lRate = e.L.RIT > Currency{}, rRate = e.R.RIT > Currency{};
    if (lRate && !rRate) e.OLDRATE = e.L.RateNo;
    else if (rRate && !lRate) e.OLDRATE = e.R.RateNo;
    else if (lRate && rRate && e.L.RateNo == e.R.RateNo) e.OLDRATE = e.L.RateNo;

    // With tax excluded, a taxed side totals more than an untaxed one: 1000 + 100 against 1000.
    // The smaller side's net is raised to 1100 and its tax set to zero, so that debit and credit
    // balance.
    if (e.TAXCALCU == 1) {
        try {
            const Currency lSum = add(e.L.NUK, e.L.ZEI), rSum = add(e.R.NUK, e.R.ZEI);
            if (lSum < rSum) {
                e.L.NUK = rSum;
                e.L.ZEI = Currency{};
            } else if (rSum < lSum) {
                e.R.NUK = lSum;
                e.R.ZEI = Currency{};
            }
        } catch (const std::exception&) {
            ui::showError(CalcFailedMessage);
            return false;
        }
    }
    e.ZEIGAKU = e.L.ZEI > e.R.ZEI ? e.L.ZEI : e.R.ZEI;
    return true;
}
