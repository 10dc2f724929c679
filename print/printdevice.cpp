/*
 * Routes questions about the printer to one of two sources: the platform's selected printer, or a
 * PDF printer whose paper and orientation are kept in this file. hasPlatformPrinter decides anew
 * at each call, so the source can change between two calls. For the PDF printer the setters change
 * stored values, which reach its QPrinter when JobPrinter is next called.
 */
#include "print/printdevice.h"

#include "print/TVDBPrint.h"
#include "print/printerplatform.h"
#include "print/qtprinterplatform.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <memory>

namespace {

std::string& pdfFile() {
    static std::string f;
    return f;
}
int g_pdfPaper = 9;
int g_pdfOrientation = 0;

QPrinter* platformPrinter() {
    auto* qt = dynamic_cast<QtPrinterPlatform*>(&printerPlatform());
    if (!qt || !VdbPrinter || VdbPrinter->NoPrinter) return nullptr;
    return qt->printer();
}

// Made on first use, then given the stored file, paper and orientation again on each call, so a
// QPrinter reference held from earlier misses later changes until this runs again.
QPrinter& pdfPrinter() {
    static std::unique_ptr<QPrinter> p;
    if (!p) {
        p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setResolution(600);
        p->setFullPage(true);
    }
    p->setOutputFileName(QString::fromStdString(pdfFile()));
    QPageSize size(QPageSize::id(g_pdfPaper));
    if (!size.isValid()) size = QPageSize(QPageSize::A4);
    p->setPageSize(size);
    p->setPageOrientation(g_pdfOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    return *p;
}

bool hasPlatformPrinter() {
    if (VdbPrinter && !VdbPrinter->NoPrinter) {
        try {
            return printerPlatform().printerIndex() >= 0;
        } catch (const std::exception&) {
        }
    }
    return false;
}

}  // namespace

bool UsingPdfPrinter() { return !hasPlatformPrinter(); }

void SetPdfOutputFile(const std::string& fileName) { pdfFile() = fileName; }
std::string PdfOutputFile() { return pdfFile(); }

int PrinterPaper() {
    if (hasPlatformPrinter()) return VdbPrinter->GetPaper();
    return g_pdfPaper;
}

void SetPrinterPaper(int paperNumber) {
    if (hasPlatformPrinter()) {
        VdbPrinter->SetPaper(paperNumber);
        return;
    }
    // A number without a page size leaves the former paper in place.
    if (QPageSize(QPageSize::id(paperNumber)).isValid()) g_pdfPaper = paperNumber;
}

int PrinterOrientation() {
    if (hasPlatformPrinter()) {
        try {
            return printerPlatform().deviceMode().Orientation == DMORIENT_LANDSCAPE ? 1 : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    return g_pdfOrientation;
}

void SetPrinterOrientation(int orientation) {
    // Anything other than 1 counts as portrait.
    orientation = orientation == 1 ? 1 : 0;
    if (hasPlatformPrinter()) {
        try {
            DevMode m = printerPlatform().deviceMode();
            m.Orientation = orientation == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            printerPlatform().setDeviceMode(m);
        } catch (const std::exception&) {
        }
        return;
    }
    g_pdfOrientation = orientation;
}

QPrinter& JobPrinter() {
    // A platform that is not a QtPrinterPlatform has no QPrinter to give, so pages then go to the
    // PDF printer even while UsingPdfPrinter answers false.
    if (QPrinter* p = hasPlatformPrinter() ? platformPrinter() : nullptr) return *p;
    return pdfPrinter();
}

void PrintableSizeMM(double& width, double& height) {
    QPrinter& p = JobPrinter();
    QRectF r = p.pageLayout().paintRect(QPageLayout::Millimeter);
    // In full-page mode drawing starts at the paper's edge, so the whole sheet counts as
    // printable.
    if (p.fullPage()) r = p.pageLayout().fullRect(QPageLayout::Millimeter);
    width = r.width();
    height = r.height();
}

int PrinterDpiX() { return JobPrinter().logicalDpiX(); }
int PrinterDpiY() { return JobPrinter().logicalDpiY(); }
