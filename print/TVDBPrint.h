#pragma once
// TVDBPrint: reads and changes the driver settings of the printer that the printer object has
// selected, and finds a paper number by name or size. With no default printer at creation,
// NoPrinter is set for the whole run and every operation answers its default without touching
// a driver. A failing operation is written to the print error log ("Vdb.<operation>:message")
// and ends without effect.
#include "print/printerplatform.h"

#include <string>

struct TK512DEF;

class TVDBPrint {
public:
    // Selects the default printer and sets the TrueType option to 1 (print as graphics).
    explicit TVDBPrint(PrinterPlatform& platform = printerPlatform());

    bool NoPrinter = false;

    // With NoPrinter, writes the missing default printer to the print error log
    // ("Vdb.Create:..."), once a run: the engine starts with every program, printing or not,
    // so the missing printer is reported when something is to be printed.
    void ReportMissingPrinter();

    // The number of the driver's paper named name (exactly), else of the first paper whose
    // length and width lie within 0.9 mm of the given ones (both above 0), else def. 0 with
    // NoPrinter.
    int GetPaperNumber(const std::string& paperName, int length, int width, int def);
    // The device mode's paper number; 9 (A4) with NoPrinter or when reading fails.
    int GetPaper();
    void SetPaper(int paperNumber);
    void SetTTOption(int option);
    void SetUserPaperSize(int length, int width);
    void ResetUserPaperSize();
    // Device name, form name, printer index, paper length and width, orientation (0 portrait,
    // 1 landscape), scale, copies, print quality, duplex, collate, paper source, y resolution
    // and the field bits of the device mode into the block. The colour is not read.
    void GetDevMode(TK512DEF& block);
    // Scale, copies and collate from the block (collate added to the field bits); colour, duplex
    // and print quality only when the block's value is not 0.
    void SetDevMode(const TK512DEF& block);

private:
    template <typename F>
    void change(const char* context, F&& edit);

    PrinterPlatform& m_platform;
    std::string m_missing;  // the platform's message when there was no default printer
    bool m_reported = false;
};

// The engine's device-settings object (created by the renderer's module start; nullptr before).
extern TVDBPrint* VdbPrinter;
