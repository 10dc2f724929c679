#pragma once
// The printer object over Qt Print Support: the printers that QPrinterInfo lists, one QPrinter
// for the selected printer, and the device mode kept beside it. The settings Qt knows
// (orientation, paper, copies, colour, duplex, collate) are handed to the QPrinter whenever the
// mode changes; the others (scale, quality, TrueType option, paper source) are kept in the mode.
#include "print/printerplatform.h"

#include <memory>

class QPrinter;

class QtPrinterPlatform : public PrinterPlatform {
public:
    QtPrinterPlatform();
    ~QtPrinterPlatform() override;

    std::vector<std::string> printerNames() override;
    bool hasDefaultPrinter() override;
    int printerIndex() override;
    void setPrinterIndex(int index) override;
    DevMode deviceMode() override;
    void setDeviceMode(const DevMode& mode) override;
    std::vector<PaperInfo> papers() override;

    // The QPrinter of the selected printer (nullptr when none is selected), for the print job
    // and the print dialog; after a dialog changed it, syncFromPrinter() reads it back.
    QPrinter* printer() const { return m_printer.get(); }
    void syncFromPrinter();

private:
    void selectDefaultIfNone();
    void applyToPrinter();

    std::unique_ptr<QPrinter> m_printer;
    int m_index = -1;
    DevMode m_mode;
};
