/*
 * Wraps the printer platform so that callers can read and change driver settings without handling
 * its exceptions. The setters go through change, which reads the whole device mode, edits it and
 * writes it back, so settings the edit does not mention survive. The readers query the platform
 * themselves and fall back to a default or leave the caller's block alone on failure. NoPrinter,
 * decided in the constructor, makes these operations return before they reach the platform.
 */
#include "print/TVDBPrint.h"

#include "print/errorlog.h"
#include "print/k512def.h"

#include <exception>

TVDBPrint* VdbPrinter = nullptr;

TVDBPrint::TVDBPrint(PrinterPlatform& platform) : m_platform(platform) {
    try {
        m_platform.setPrinterIndex(-1);
        DevMode m = m_platform.deviceMode();
        m.TTOption = DMTT_BITMAP;
        m.Fields |= DM_TTOPTION;
        m_platform.setDeviceMode(m);
    } catch (const std::exception& e) {
        // The message text tells a missing default printer from other failures. Another failure is
        // logged at once and NoPrinter stays false, so later calls still try the platform.
        if (std::string(e.what()) == kNoDefaultPrinterMessage) {
            NoPrinter = true;
            m_missing = e.what();  // reported when something is printed
        } else {
            WriteErrorLog("Vdb.Create", e.what());
        }
    }
}

void TVDBPrint::ReportMissingPrinter() {
    if (!NoPrinter || m_reported) return;
    // Set before writing, so a log write that fails is not tried again.
    m_reported = true;
    WriteErrorLog("Vdb.Create", m_missing.empty() ? kNoDefaultPrinterMessage : m_missing);
}

// If reading or editing throws, setDeviceMode is not reached and the driver keeps its settings.
template <typename F>
void TVDBPrint::change(const char* context, F&& edit) {
    if (NoPrinter) return;
    try {
        DevMode m = m_platform.deviceMode();
        edit(m);
        m_platform.setDeviceMode(m);
    } catch (const std::exception& e) {
        WriteErrorLog(context, e.what());
    }
}

int TVDBPrint::GetPaperNumber(const std::string& paperName, int length, int width, int def) {
    if (NoPrinter) return 0;
    try {
        std::vector<PaperInfo> list = m_platform.papers();
        if (!paperName.empty())
            for (const auto& p : list)
                if (p.Name == paperName) return p.Number;
        // Reached when no name was given or none matched. The bounds are exclusive and in 0.1 mm:
        // for a length of 2970, papers from 2961 to 2979 fit. The first fit in the list wins, even
        // if a later one is closer.
        if (length > 0 && width > 0)
            for (const auto& p : list)
                if (p.Length > length - 10 && p.Length < length + 10 && p.Width > width - 10 && p.Width < width + 10)
                    return p.Number;
        return def;
    } catch (const std::exception& e) {
        WriteErrorLog("Vdb.GetPaperNumber", e.what());
        return def;
    }
}

int TVDBPrint::GetPaper() {
    if (NoPrinter) return 9;
    try {
        return m_platform.deviceMode().PaperSize;
    } catch (const std::exception& e) {
        WriteErrorLog("Vdb.GetPaper", e.what());
        return 9;
    }
}

void TVDBPrint::SetPaper(int paperNumber) {
    change("Vdb.SetPaper", [&](DevMode& m) { m.PaperSize = paperNumber; });
}

void TVDBPrint::SetTTOption(int option) {
    change("Vdb.SetTTOption", [&](DevMode& m) { m.TTOption = option; });
}

void TVDBPrint::SetUserPaperSize(int length, int width) {
    change("Vdb.SetUserPaperSize", [&](DevMode& m) {
        // A device mode member counts when its bit in Fields is set, so the bits go in together
        // with the sizes.
        m.Fields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        m.PaperLength = length;
        m.PaperWidth = width;
    });
}

void TVDBPrint::ResetUserPaperSize() {
    change("Vdb.ResetUserPaperSize", [&](DevMode& m) {
        // DM_PAPERSIZE stays set, so the paper is again chosen by its number.
        m.Fields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
        m.PaperLength = 0;
        m.PaperWidth = 0;
    });
}

void TVDBPrint::GetDevMode(TK512DEF& b) {
    if (NoPrinter) return;
    try {
        // Both platform reads come before the first assignment, so a read that throws leaves the
        // block as it was.
        DevMode m = m_platform.deviceMode();
        int index = m_platform.printerIndex();
        b.PrinterDevice = m.DeviceName;
        b.PrinterForm = m.FormName;
        b.PrinterIndex = index;
        b.PaperLength = m.PaperLength;
        b.PaperWidth = m.PaperWidth;
        // The device mode counts from 1 (portrait 1, landscape 2), the block from 0.
        b.Orientation = m.Orientation - 1;
        b.Scale = m.Scale;
        b.Copies = m.Copies;
        b.PrintQuality = m.PrintQuality;
        b.Duplex = m.Duplex;
        b.Collate = m.Collate;
        b.PaperBin = m.DefaultSource;
        b.PrinterYResolution = m.YResolution;
        b.PrinterFields = m.Fields;
    } catch (const std::exception& e) {
        WriteErrorLog("Vdb.GetDevMode", e.what());
    }
}

void TVDBPrint::SetDevMode(const TK512DEF& block) {
    const TK512DEF b = block;
    change("Vdb.SetDevMode", [&](DevMode& m) {
        m.Fields |= DM_COLLATE;
        m.Scale = b.Scale;
        m.Copies = b.Copies;
        m.Collate = b.Collate;
        if (b.ColorMode != 0) m.Color = b.ColorMode;
        if (b.Duplex != 0) m.Duplex = b.Duplex;
        if (b.PrintQuality != 0) m.PrintQuality = b.PrintQuality;
    });
}
