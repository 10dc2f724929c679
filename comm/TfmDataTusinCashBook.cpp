// TfmDataTusin: the cash-book send and receive, with the cash-book loader screen.
#include "comm/TfmDataTusin.h"

#include "cashbook/TCashBookLoaderBox.h"
#include "comm/tusincashbook.h"

#include <QApplication>

bool TfmDataTusin::SendCashBook() {
    TTransferContext c{Run, *Relay, transferHooks(), AutoRun, WaitCaption};
    return ::SendCashBook(c);
}

bool TfmDataTusin::ReceiveCashBook(int SlotKind) {
    TTransferContext c{Run, *Relay, transferHooks(), AutoRun, WaitCaption};
    auto loader = [](int slotKind, const std::string& database) -> std::int32_t {
        TCashBookLoaderBox box(QApplication::activeWindow());
        box.setSource(slotKind == 0 ? 0 : 1);
        box.setImportKind(slotKind == 2 ? 0 : 1);
        box.SetReceiveDatabase(database);
        if (slotKind == 0) {
            // The import dialog counts only when it was closed with its close button.
            if (box.exec() != TCashBookLoaderBox::mrOk) return 0;
            return box.GetResultCode();
        }
        box.RunAutomatic();
        return box.GetResultCode();
    };
    return ::ReceiveCashBook(c, SlotKind, loader);
}
