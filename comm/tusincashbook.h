#pragma once
// The cash-book exchange of the communication screen: the data set in use sent to one of the
// relay server's three cash-book folders (types 3 "/02", 5 "/03", 7 and 9 "/01"), and a data set
// that the cash-book program left there received and handed to the cash-book loader (slot kind
// 0 "/01", 1 "/02", 2 "/03"). Both use the cash-book communication ID and password (TUSIN_ID row
// 1). Logic only: the loader screen is run through a hook.
#include "comm/tusintransfer.h"

#include <cstdint>
#include <functional>
#include <string>

// The relay folder (1-3) of a cash-book send type; 0 for any other type.
int CashBookSendFolder(int syoriType);

// TfmDataTusin.SendCashBook: true only when the data went up, the sent notice was answered and
// the journal marks of the type were set; every failure has shown its message.
bool SendCashBook(TTransferContext& c);

// Runs the cash-book loader on the received database: the loader's result code (1 finished).
// For slot kind 0 (the import dialog) a dialog closed other than by its close button answers 0.
using TCashBookLoaderRun = std::function<std::int32_t(int slotKind, const std::string& receivedDatabase)>;

// TfmDataTusin.ReceiveCashBook: true when the received data were imported. When the loader ran and
// did not finish, run.ReceiveFailureShown is set.
bool ReceiveCashBook(TTransferContext& c, int slotKind, const TCashBookLoaderRun& loader);
