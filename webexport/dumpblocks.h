#pragma once
// The table blocks of the web analysis script, in the order they are written: each block's
// source query, insert head, the values of a row and how it departs from the general block.
//
// A value list is "NAME:KIND,..." with the kinds of webexport/sqlvalue.h and these of its own:
//   NAME:#         the running number of the row within the block (the rule number in block 44)
//   NAME=TEXT      the fixed text TEXT
//   NAME:COLOR     ColorToRgbText of the integer value
//   NAME:CTYPE     the chart kind mapped (0/1 -> 0, 2 -> 2, 3/4 -> 3, 5 -> 2, else 0)
//   NAME:INTTEXT   the text read as a decimal integer, 0 when empty or not a number
//   NAME:ZZSTART, NAME:ZSTART   the starts of the fiscal year before last and of the last year
// NAME is the column of the analysis database; the template script defines the tables with the
// columns in this order.
#include <string>
#include <vector>

namespace webexport {

enum BlockFlag : unsigned {
    Batched = 1,        // a new insert statement after every 100 rows
    GatedRows = 2,      // rows only when the data version is 8.0.2 or later
    GateNoNewline = 4,  // below 8.0.2 not even the closing line break (JOBCONTROL)
    Kind3Rows = 8,      // rows only for data kind 3
};

enum class BlockSpecial { None, AccReg, AccVersion, ChartInf, BudgetRules, KoseiGroup };

struct TableBlock {
    std::string table;
    std::string values;               // value list (above)
    std::vector<std::string> query;   // lines of the source query
    std::vector<std::string> head;    // empty: "INSERT INTO " + table + " VALUES"
    unsigned flags = 0;
    BlockSpecial special = BlockSpecial::None;
    std::string intParam;             // name of an integer parameter (JOBCONTROL's LEVELNO)
    std::string textParam;            // name of a text parameter (ACCREG's AGROUP)
};

struct BlockContext {
    bool kind3 = false;  // data kind 3 (医療法人)
    bool gate = false;   // data version 8.0.2 or later
};

std::vector<TableBlock> tableBlocks(const BlockContext& ctx);

// The 25 operator settings after the ACCREG rows: group, code and whether it is a text item.
struct SettingItem {
    const char* group;
    const char* code;
    bool text;
};
extern const SettingItem kAccRegSettings[25];

// The six budget rules a company without any receives, and the three query tails of block 44.
extern const char* const kBudgetDefaults[6];

}  // namespace webexport
