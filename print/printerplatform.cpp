/*
 * Hands out the printer object in use and translates between paper numbers and Qt page size ids.
 */
#include "print/printerplatform.h"

#include "print/qtprinterplatform.h"

#include <QPageSize>
#include <memory>

namespace {
PrinterPlatform* g_platform = nullptr;
}

PrinterPlatform& printerPlatform() {
    if (g_platform) return *g_platform;
    // Never destroyed: its QPrinter must not outlive the application object at exit.
    static QtPrinterPlatform* qtPlatform = new QtPrinterPlatform;
    return *qtPlatform;
}

// The caller must keep the object alive until another one or nullptr is set, since the bare
// pointer is used on each lookup.
void setPrinterPlatform(PrinterPlatform* platform) { g_platform = platform; }

int pageSizeIdOfPaperNumber(int paperNumber) {
    return static_cast<int>(QPageSize::id(paperNumber));
}

int paperNumberOfPageSizeId(int pageSizeId) {
    if (pageSizeId < 0 || pageSizeId > QPageSize::LastPageSize || pageSizeId == QPageSize::Custom) return 0;
    return QPageSize::windowsId(static_cast<QPageSize::PageSizeId>(pageSizeId));
}
