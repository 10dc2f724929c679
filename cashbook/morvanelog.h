#pragma once
// The result log of the cash-book exchange: the sender and the loader each build entries and
// append them; the outcome of a log is one code.
#include <cstdint>
#include <string>
#include <vector>

struct TMorvaneSyoriInfo {
    std::string Name;        // "CashBookSender" / "CashBookLoader" for a worker's current entry
    std::uint8_t Kind = 0;   // 0 none, 1 情報, 2 警告, 3 エラー
    std::int32_t Code = 0;   // 1 success, negative an error, other positive values a warning
    std::string Text;
};

using TMorvaneSyoriLog = std::vector<TMorvaneSyoriInfo>;

// The code of the first error entry; else 1 at the first entry of code 1; else the code of the
// last entry; 0 for an empty log.
std::int32_t MorvaneResultCode(const TMorvaneSyoriLog& log);

// The caption of an entry's kind ("" for 0, "情報", "警告", "エラー").
std::string MorvaneKindCaption(std::uint8_t kind);
