#pragma once
// TCashBookSender: marks the cash journal entries of the open company database (DM) so that the
// cash-book exchange recognises them later. Mode 0, before a master send, rewrites the link
// columns of every cash entry from scratch; mode 1, after a cash-book send, marks the entries
// sent for the first time. Its outcome is a one-entry result log: 1 success, -100 failure (which
// it has already shown in an error box).
#include "cashbook/morvanelog.h"

#include <cstdint>

class TCashBookSender {
public:
    TCashBookSender();
    virtual ~TCashBookSender() = default;

    std::uint8_t MarkAfterSend = 0;  // 1: mode 1 whatever SendMode holds
    std::uint8_t SendMode = 1;       // 0 reset, 1 mark; other values change nothing
    std::int32_t ResultCode = 0;
    TMorvaneSyoriInfo Current;
    TMorvaneSyoriLog Log;

    // One run. Works in DM's company transaction: started (and committed or rolled back) here
    // when it was not active, else left to the caller.
    virtual void Execute();
    std::int32_t GetResultCode();
    void AddLogEntry();
    void ClearLog();

private:
    void reset(const std::string& cash);
    void mark(const std::string& cash);
};
