#pragma once
// The accounting program's fixed menu tables (pages of twenty entries) and the lookup that maps
// a processing level, a page and an entry number to the process name and option line of the
// entry; system step 8.0.2 converts the old processing-control rows with it.
#include <cstdint>
#include <string>
#include <vector>

struct TMenuListRec {
    std::string ProcName;      // empty: a free slot
    std::int32_t PageNo = 0;
    std::int32_t ItemNo = 0;   // 0 to 19
    std::int32_t Value1 = 0;   // 0 in every entry
    std::int32_t Value2 = 0;
    std::int32_t FuncNo = -1;  // -1 for a free slot
    std::string Caption;       // "\r" splits it into two lines
    std::string Caption2;      // empty in every entry
    std::string StartParams;   // at most one line, "SyoriType=n"
    std::uint8_t Flag = 0;
};

// Table L (levels up to 1000): 200 entries, pages 1 to 10. Table H (above 1000): 240 entries,
// the same positions with partly other entries, then page 0 and page 1 once more.
const std::vector<TMenuListRec>& MenuTableL();
const std::vector<TMenuListRec>& MenuTableH();

// The process name (also the result) and the SyoriType line of the entry; both empty when the
// position holds nothing.
std::string GetMenuProcess(std::int32_t level, std::int32_t page, std::int32_t item, std::string& processName,
                           std::string& optionLine);
