/*
 * Computes account and sub-account balances over a range of periods and writes them into an XML
 * document as its DATA section. SetDataNode drives the run: it copies the export's conditions into
 * a loader, has it total the balances, drops the per-period arrays, then writes the elements. The
 * sorted keys and the balance lines are the state shared between loading and writing, each key
 * naming its line by index. Failures leave as EDataExportError, whose last argument tells the
 * totals (1), an empty account name (2), an empty sub-account name (3) and unwritable text (4)
 * apart.
 */
#include "linkage/zaimudataload.h"

#include "linkage/balanceerrors.h"
#include "linkage/balancefront.h"
#include "linkage/comdataexport.h"
#include "core/textroutines.h"
#include "platform/text.h"

#include <cstdio>
#include <malloc.h>

namespace linkage {

namespace {

// The account (or total line) whose amount left the 64-bit range.
std::string OverflowDetail(const BalanceOverflowError& e) {
    std::string where = e.userCode().empty() ? e.name() : "科目ｺｰﾄﾞ:" + e.userCode() + " " + e.name();
    return "金額が扱える範囲を超えています。 " + where;
}

}  // namespace

std::string ZandakaText(Currency amount, int kind) {
    if (kind == 2 || kind == 4) amount = -amount;
    // The pattern "#": a whole number, halves away from zero; nothing at all for zero.
    std::int64_t raw = amount.raw();
    // Division truncates toward zero and the remainder keeps the sign of the amount, so each sign
    // needs its own rounding step. A raw value of 2.5 times Scale gives 2 and a half, hence "3";
    // -2.5 times gives "-3"; 0.4 times stays 0 and returns empty text.
    std::int64_t whole = raw / Currency::Scale;
    std::int64_t frac = raw % Currency::Scale;
    if (frac >= Currency::Scale / 2) ++whole;
    if (frac <= -Currency::Scale / 2) --whole;
    if (whole == 0) return {};
    return std::to_string(whole);
}

void TZaimuDataLoad::Load() {
    capacity = ZanLineCapacity();
    // Clearing before the resize makes every entry new, so a second Load carries nothing over from
    // the first.
    lines.clear();
    sortKeys.clear();
    lines.resize(static_cast<std::size_t>(capacity));
    sortKeys.resize(static_cast<std::size_t>(capacity));
    // A short fiscal year ends at the closing period all the same.
    int endNumber = (lastPeriod != 15 && endPeriod == lastPeriod) ? 16 : endPeriod + 1;
    // The member itself changes, so endPeriod reads 15 afterwards. With lastPeriod and endPeriod
    // both 11, endNumber is 16 rather than 12; a repeated Load still gets 16, now as 15 + 1.
    if (lastPeriod != 15 && endPeriod == lastPeriod) endPeriod = 15;
    int startNumber = startPeriod + 1;
    // Only this range is totalled: the sub-lines need not keep their period arrays.
    ZanLoadTrialBalance(lines, sortKeys, facilityCode, departmentCode, taxMode, scope, reportKind, 2, allocation,
                        businessDivision, 0, SubLineRange{openingFlag, startNumber, endNumber});
    ZanCalcPeriodRange(lines, openingFlag, 0, startNumber, endNumber, businessDivision);
}

namespace {

template <class L>
void releasePeriods(L& l) {
    l.DebitByPeriod.clear();
    l.CreditByPeriod.clear();
    l.MovementByPeriod.clear();
    l.BalanceByPeriod.clear();
    l.BudgetByPeriod.clear();
    l.Budget1ByPeriod.clear();
    l.Budget2ByPeriod.clear();
    l.Budget3ByPeriod.clear();
    l.ActualByMonth.clear();
    l.ActualKindByMonth.clear();
}

}  // namespace

void TZaimuDataLoad::ReleasePeriodArrays() {
    for (TBALANCE& l : lines) {
        releasePeriods(l);
        l.RatioByPeriod.clear();
        for (THOJOUTIWAKE& s : l.SubLines) releasePeriods(s);
    }
    // The arrays are small blocks: without a trim their pages stay with the process.
    malloc_trim(0);
}

int TUtiwakesyoDataMake::WriteData(TXmlSaveDoc& doc) const {
    // A null parent means the document element, so CreateRoot must have run on doc; otherwise
    // AddNode throws std::logic_error.
    XmlNode data = doc.AddNode(nullptr, "DATA");
    int accounts = 0;
    for (const TQSORT& entry : sortKeys) {
        if (entry.LineNo < 0 || static_cast<std::size_t>(entry.LineNo) >= lines.size()) continue;
        const TBALANCE& line = lines[static_cast<std::size_t>(entry.LineNo)];
        // Tested before the name, so a line without a code is skipped even when its name is empty,
        // and Count runs on without a gap.
        if (line.Account.KCode.empty()) continue;
        const std::string name = TrimZenSpace(line.Account.Name);
        if (name.empty())
            throw EDataExportError("空の科目名が設定されています。", "科目ｺｰﾄﾞ:" + line.Account.UserCode, 2);
        ++accounts;
        XmlNode account = doc.AddNode(data, "KANJYOKAMOKU", "Count", std::to_string(accounts));
        try {
            doc.AddTextNode(account, "KANJYOKAMOKU_CODE", line.Account.UserCode);
            doc.AddTextNode(account, "KANJYOKAMOKU_NAME", name);
        } catch (const text::ConversionError&) {
            throw EDataExportError(kUnwritableTextMessage, "科目ｺｰﾄﾞ:" + line.Account.UserCode, 4);
        }
        std::string zandaka;
        OnLine(line, [&] { zandaka = ZandakaText(line.RangeClosing, line.Account.Kind); });
        doc.AddTextNode(account, "KANJYOKAMOKU_ZANDAKA", zandaka);
        if (line.SubLineCount == 0) continue;
        // Bounded by both the count and the stored sub-lines: a count of 5 with 3 stored gives 3,
        // a negative count gives 0.
        const std::size_t subs = std::min(static_cast<std::size_t>(std::max(line.SubLineCount, 0)), line.SubLines.size());
        int subCount = 0;
        for (std::size_t i = 0; i < subs; ++i) {
            const THOJOUTIWAKE& sub = line.SubLines[i];
            const std::string subName = TrimZenSpace(sub.HName);
            if (subName.empty())
                throw EDataExportError("空の補助名が設定されています。",
                                       "科目ｺｰﾄﾞ:" + line.Account.UserCode + "-" + sub.HCode, 3);
            ++subCount;
            XmlNode subNode = doc.AddNode(account, "HOJYOKAMOKU", "Count", std::to_string(subCount));
            try {
                doc.AddTextNode(subNode, "HOJYOKAMOKU_CODE", sub.HCode);
                doc.AddTextNode(subNode, "HOJYOKAMOKU_NAME", subName);
            } catch (const text::ConversionError&) {
                throw EDataExportError(kUnwritableTextMessage, "科目ｺｰﾄﾞ:" + line.Account.UserCode + "-" + sub.HCode, 4);
            }
            // The sign follows the parent account's kind, so sub-account balances are negated
            // together with their account's.
            OnLine(line, [&] { zandaka = ZandakaText(sub.RangeClosing, line.Account.Kind); });
            doc.AddTextNode(subNode, "HOJYOKAMOKU_ZANDAKA", zandaka);
        }
    }
    return 1;
}

void TUtiwakesyoDataExport::SetDataNode(TXmlSaveDoc& doc) {
    TUtiwakesyoDataMake loader;
    loader.startPeriod = startPeriod;
    loader.endPeriod = endPeriod;
    loader.lastPeriod = lastPeriod;
    loader.taxMode = taxExcluded;
    loader.businessDivision = dataKind == 3 ? 16 : 0;
    try {
        loader.Load();
    } catch (const BalanceOverflowError& e) {
        throw EDataExportError("科目の集計処理に失敗しました。", OverflowDetail(e), 1);
    } catch (...) {
        throw EDataExportError("科目の集計処理に失敗しました。", "", 1);
    }
    loader.ReleasePeriodArrays();
    // Only an overflow is translated here; the errors numbered 2 to 4 that WriteData raises pass
    // through unchanged. By then doc may already hold part of the DATA section, which the writer
    // cannot take back.
    try {
        loader.WriteData(doc);
    } catch (const BalanceOverflowError& e) {
        throw EDataExportError("科目の集計処理に失敗しました。", OverflowDetail(e), 1);
    }
}

}  // namespace linkage
