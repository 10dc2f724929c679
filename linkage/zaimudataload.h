#pragma once
// The balance loader of the export: it holds the conditions and the balance lines, asks the
// balance front for the totals of every account and sub-account over the chosen periods, and
// (for the statement of details) writes them as the DATA section of the intermediate file.
#include "linkage/balancetypes.h"
#include "linkage/xmlsavedoc.h"

#include <string>

namespace linkage {

class TZaimuDataLoad {
public:
    virtual ~TZaimuDataLoad() = default;

    // Computes the balances: allocates the lines at the front's capacity, loads the trial
    // balance and totals the range. Exceptions pass through.
    void Load();
    // Gives back the per-period arrays of every line and sub-line once the range totals are
    // made: the file needs only the range figures, and the memory goes back to the system
    // before the file's text is built.
    void ReleasePeriodArrays();

    std::string facilityCode = " ";
    std::string departmentCode = " ";
    int startPeriod = 0;    // positions 0-15
    int endPeriod = 15;
    int lastPeriod = 15;    // position of the fiscal year's last period
    int scope = 0;
    int taxMode = 0;        // 0 tax included, 1 tax excluded
    int openingFlag = 0;
    int reportKind = 0;
    int allocation = 0;
    int businessDivision = 0;  // 16 for medical-corporation data
    int capacity = 0;
    SortKeys sortKeys;
    BalanceLines lines;
};

class TUtiwakesyoDataMake : public TZaimuDataLoad {
public:
    // Writes the DATA section: one KANJYOKAMOKU per account line in the order of the sorted
    // keys, its HOJYOKAMOKU inside it. Raises EDataExportError 2 or 3 at the first empty name.
    int WriteData(TXmlSaveDoc& doc) const;
};

// The text of a balance in the file: negated for the contra kinds 2 and 4, a whole number with
// a leading "-" when negative, and empty for zero.
std::string ZandakaText(Currency amount, int kind);

}  // namespace linkage
