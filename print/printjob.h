#pragma once
// The print job: checks a print-data file and its form, lets the user choose printer, copies
// and page range, and prints page by page (form page under data page) through the page
// renderer. The dialogs are the screens' business: they come in through PrintJobUi, and
// without one installed the job prints every page at once without asking.
#include <functional>
#include <string>

struct TK512DEF;
class QPrinter;

// The platform print dialog's page choice.
struct PrintDialogRange {
    int minPage = 1;
    int maxPage = 1;
    int fromPage = 1;
    int toPage = 1;
    bool pageRange = false;  // the user chose a page range
    bool collate = false;    // the dialog's collate box
};

// What the page loop asks of the printing dialog while it runs.
class PrintingProgress {
public:
    virtual ~PrintingProgress() = default;
    virtual void showPage(int printerPageNo) = 0;  // "(Page=%d)"; 0 clears it
};

class PrintJobUi {
public:
    virtual ~PrintJobUi() = default;
    // The platform's print dialog on the job's printer; true when the user confirms.
    virtual bool runPrintDialog(QPrinter& printer, PrintDialogRange& range) = 0;
    // Shows the printing dialog modally and runs the page loop once from its timer.
    virtual void runPrintingDialog(const std::function<void(PrintingProgress&)>& pageLoop) = 0;
};

void SetPrintJobUi(PrintJobUi* ui);  // not owned; nullptr: no dialogs

// Job state: cancel request (the printing dialog's Cancel, an error in the page loop), the
// page-range mode, the data pages left in the pass, self-made copies.
extern unsigned char PrintCancel;
extern unsigned char PageRangeMode;
extern int PagesLeft;
extern unsigned char SelfCollate;
// Sheets put out by the last job (for the printing dialog and tests).
extern int LastJobSheets;

// Prints the file that the block names (K512Def or a caller's block). True when the job ran.
bool PrintJobRun(TK512DEF& block);
// Prints one data page without a print dialog; orientation is set again afterwards.
void PrintJobRunPage(TK512DEF& block, int page, int orientation);

// Copies a caller's settings into K512Def as the job does (not the files, the permit, the
// preview's buttons or the printer setting flags).
void CopyJobSettings(const TK512DEF& from);
