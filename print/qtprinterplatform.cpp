/*
 * Keeps one QPrinter and a DevMode describing it in step. The first call that needs a printer
 * selects the default one, and setPrinterIndex builds both anew from the printer's own defaults.
 * Changes to the mode go through setDeviceMode and applyToPrinter to the QPrinter; changes made on
 * the QPrinter itself come back only through syncFromPrinter. Without any printer, printerIndex
 * gives -1, while the mode and paper calls throw PrinterError.
 */
#include "print/qtprinterplatform.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

namespace {

// Rounds instead of cutting off, so 209.99 mm becomes 2100 and not 2099.
int tenthsOfMm(double mm) { return static_cast<int>(std::lround(mm * 10.0)); }

// A custom size has no Windows paper number to ask Qt for, so it is reported as 256.
int paperNumberOf(const QPageSize& size) {
    return size.id() == QPageSize::Custom ? 256 : QPageSize::windowsId(size.id());
}

}  // namespace

// Constructor and destructor are defined here because the header only declares QPrinter, and the
// unique_ptr needs the full type to destroy it.
QtPrinterPlatform::QtPrinterPlatform() = default;
QtPrinterPlatform::~QtPrinterPlatform() = default;

std::vector<std::string> QtPrinterPlatform::printerNames() {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
    return names;
}

bool QtPrinterPlatform::hasDefaultPrinter() { return !QPrinterInfo::defaultPrinterName().isEmpty(); }

void QtPrinterPlatform::selectDefaultIfNone() {
    // Does nothing when there is no default printer, so callers must still test m_printer
    // afterwards.
    if (m_printer || !hasDefaultPrinter()) return;
    setPrinterIndex(-1);
}

int QtPrinterPlatform::printerIndex() {
    selectDefaultIfNone();
    return m_printer ? m_index : -1;
}

// -1 asks for the default printer and is replaced by its place in the list. Both checks throw
// before anything changes, so the earlier selection survives a wrong index.
void QtPrinterPlatform::setPrinterIndex(int index) {
    QStringList names = QPrinterInfo::availablePrinterNames();
    QString name;
    if (index == -1) {
        name = QPrinterInfo::defaultPrinterName();
        if (name.isEmpty()) throw PrinterError(kNoDefaultPrinterMessage);
        index = static_cast<int>(names.indexOf(name));
    } else {
        if (index < 0 || index >= names.size()) throw PrinterError("プリンタのインデックスが範囲外です");
        name = names.at(index);
    }
    // Choosing the selected printer again keeps its mode, with the changes made to it since.
    if (m_printer && m_index == index) return;
    QPrinterInfo info = QPrinterInfo::printerInfo(name);
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Destroys the former QPrinter, so a pointer got from printer() before this call is no longer
    // valid.
    m_printer = std::move(printer);
    m_index = index;
    DevMode mode;
    mode.DeviceName = name.toStdString();
    // A4 stands in when the printer names no valid default size.
    QPageSize size = info.defaultPageSize().isValid() ? info.defaultPageSize() : QPageSize(QPageSize::A4);
    mode.PaperSize = paperNumberOf(size);
    mode.FormName = size.name().toStdString();
    mode.Orientation = DMORIENT_PORTRAIT;
    mode.Duplex = info.defaultDuplexMode() == QPrinter::DuplexLongSide    ? DMDUP_VERTICAL
                  : info.defaultDuplexMode() == QPrinter::DuplexShortSide ? DMDUP_HORIZONTAL
                                                                         : DMDUP_SIMPLEX;
    mode.Color = info.defaultColorMode() == QPrinter::GrayScale ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    mode.YResolution = m_printer->resolution();
    // Adds these two flags to those a new DevMode starts with.
    mode.Fields |= DM_YRESOLUTION | DM_FORMNAME;
    m_mode = mode;
    applyToPrinter();
}

DevMode QtPrinterPlatform::deviceMode() {
    selectDefaultIfNone();
    if (!m_printer) throw PrinterError(kNoDefaultPrinterMessage);
    return m_mode;
}

void QtPrinterPlatform::setDeviceMode(const DevMode& mode) {
    selectDefaultIfNone();
    if (!m_printer) throw PrinterError(kNoDefaultPrinterMessage);
    m_mode = mode;
    applyToPrinter();
}

void QtPrinterPlatform::applyToPrinter() {
    QPrinter& p = *m_printer;
    p.setPageOrientation(m_mode.Orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
    // One of the two flags is enough, but both measures must be positive. They are in tenths of a
    // millimetre: 2100 by 2970 is 210 by 297 mm.
    bool user = (m_mode.Fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && m_mode.PaperLength > 0 && m_mode.PaperWidth > 0;
    QPageSize size = user ? QPageSize(QSizeF(m_mode.PaperWidth / 10.0, m_mode.PaperLength / 10.0), QPageSize::Millimeter)
                          : QPageSize(QPageSize::id(m_mode.PaperSize));
    // A paper number that Qt does not know gives an invalid size, and the QPrinter then keeps the
    // paper it has.
    if (size.isValid()) p.setPageSize(size);
    p.setCopyCount(m_mode.Copies > 0 ? m_mode.Copies : 1);
    p.setCollateCopies(m_mode.Collate == 1);
    p.setColorMode(m_mode.Color == DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
    p.setDuplex(m_mode.Duplex == DMDUP_VERTICAL    ? QPrinter::DuplexLongSide
                : m_mode.Duplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                    : QPrinter::DuplexNone);
    // The name is taken from the page the QPrinter now has, whatever name the caller's mode
    // carried.
    m_mode.FormName = p.pageLayout().pageSize().name().toStdString();
}

// To be called after a dialog has worked on the QPrinter. The dialog may have switched printers,
// so index and device name are read again too; the index is -1 when the name is not in the list.
// Settings without a Qt counterpart stay as they were.
void QtPrinterPlatform::syncFromPrinter() {
    if (!m_printer) return;
    QPrinter& p = *m_printer;
    QStringList names = QPrinterInfo::availablePrinterNames();
    m_index = static_cast<int>(names.indexOf(p.printerName()));
    m_mode.DeviceName = p.printerName().toStdString();
    QPageLayout layout = p.pageLayout();
    m_mode.Orientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    m_mode.PaperSize = paperNumberOf(layout.pageSize());
    m_mode.FormName = layout.pageSize().name().toStdString();
    m_mode.Copies = p.copyCount();
    m_mode.Collate = p.collateCopies() ? 1 : 0;
    m_mode.Color = p.colorMode() == QPrinter::GrayScale ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    m_mode.Duplex = p.duplex() == QPrinter::DuplexLongSide    ? DMDUP_VERTICAL
                    : p.duplex() == QPrinter::DuplexShortSide ? DMDUP_HORIZONTAL
                                                              : DMDUP_SIMPLEX;
    m_mode.YResolution = p.resolution();
}

std::vector<PaperInfo> QtPrinterPlatform::papers() {
    selectDefaultIfNone();
    if (!m_printer) throw PrinterError(kNoDefaultPrinterMessage);
    std::vector<PaperInfo> out;
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(m_mode.DeviceName));
    for (const QPageSize& s : info.supportedPageSizes()) {
        QSizeF mm = s.size(QPageSize::Millimeter);
        // Height goes before width, the order in which PaperInfo takes them.
        out.push_back({paperNumberOf(s), s.name().toStdString(), tenthsOfMm(mm.height()), tenthsOfMm(mm.width())});
    }
    return out;
}
