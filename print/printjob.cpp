/*
 * Prints a data file, with an optional form drawn first on the sheet, on the printer from
 * JobPrinter. PrintJobRun checks the files, brings the settings into K512Def, may run the print
 * dialog and then calls runPrinting, which hands pageLoop to the printing dialog. PrintJobRunPage
 * takes a shorter way to the same loop for a single page. They share globals that must be set
 * before runPrinting: K512Def holds the settings, g_range the pages, and PrintCancel stops the
 * loop and tells PrintJobRun that it was stopped.
 */
#include "print/printjob.h"

#include "core/messages.h"
#include "platform/text.h"
#include "print/TVDBPrint.h"
#include "print/errorlog.h"
#include "print/formfile.h"
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/printdatafile.h"
#include "print/printdevice.h"
#include "print/printentries.h"
#include "print/printvocab.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cmath>
#include <filesystem>
#include <fstream>

// Tested after each data page. An exception sets it to 1 as well, so a failed job takes the same
// way out as a cancelled one.
unsigned char PrintCancel = 0;
unsigned char PageRangeMode = 0;
// Lowered before a data page is drawn, so during drawing it holds the number of pages still to
// come.
int PagesLeft = 0;
unsigned char SelfCollate = 0;
// Counts the sheets begun over all passes of a job; pageLoop also compares it to notice that a new
// sheet has started.
int LastJobSheets = 0;

namespace fs = std::filesystem;

namespace {

PrintJobUi* g_ui = nullptr;
// The page range of the running job's print dialog.
PrintDialogRange g_range;

bool exists(const std::string& f) {
    std::error_code ec;
    return !f.empty() && fs::is_regular_file(fs::path(f), ec);
}

void plainMessage(const std::string& t) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::None;
    r.text = t;
    ui::showMessage(r);
}

void missing(const std::string& f) { ui::showError("<" + f + "> が見つかりません。"); }

std::string firstLine(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    std::string l;
    std::getline(in, l);
    // The file is read in binary, so the carriage return of a CRLF line end must be taken off
    // before the signature is compared.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l;
}

// A print document on the job's printer. A PDF printer writes one file, so a new document
// there goes on as a new sheet of the same file; its printer page number still starts at 1.
class JobDocument {
public:
    explicit JobDocument(QPrinter& printer) : m_printer(printer) {}
    ~JobDocument() {
        if (m_painter.isActive()) m_painter.end();
    }
    // After a pending end the painter is still active and a new sheet is enough; otherwise the
    // painter is opened on the printer. The page number restarts at 1 in both cases, while
    // LastJobSheets goes on counting.
    void begin() {
        if (m_painter.isActive() && m_pendingEnd) {
            m_printer.newPage();
        } else if (!m_painter.isActive()) {
            if (!m_painter.begin(&m_printer)) throw std::runtime_error("印刷を開始できません。");
        }
        m_pendingEnd = false;
        m_pageNo = 1;
        ++LastJobSheets;
    }
    void newPage() {
        m_printer.newPage();
        ++m_pageNo;
        ++LastJobSheets;
    }
    void end() {
        if (UsingPdfPrinter()) {
            m_pendingEnd = true;  // the next begin goes on in the same file
            return;
        }
        if (m_painter.isActive()) m_painter.end();
    }
    void finish() {
        if (m_painter.isActive()) m_painter.end();
        m_pendingEnd = false;
    }
    // Gives up the print run instead of completing it. The painter is closed too, so a following
    // begin opens a new document.
    void abort() {
        m_printer.abort();
        if (m_painter.isActive()) m_painter.end();
        m_pendingEnd = false;
    }
    // SetPrinterOrientation may change just the stored value, so the QPrinter held here is set
    // directly as well. Call it between end and begin, so that the next sheet starts in the new
    // orientation.
    void setOrientation(int o) {
        SetPrinterOrientation(o);
        m_printer.setPageOrientation(o == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    QPainter& painter() { return m_painter; }
    int pageNo() const { return m_pageNo; }

private:
    QPrinter& m_printer;
    QPainter m_painter;
    int m_pageNo = 1;
    bool m_pendingEnd = false;
};

// The page loop, run once from the printing dialog's timer. False when it stopped on a missing
// file (the job then reports failure).
bool pageLoop(PrintingProgress& progress) {
    // Kept aside because the loop advances CurPageNo and each pass has to start from the same page
    // again.
    int startPage = CurPageNo;
    int passes = 1;
    TK512DEF& b = K512Def;
    bool collateField = (b.PrinterFields & 0x8000) != 0;
    // The job makes collated copies itself by repeating the whole run: Copies = 3 becomes three
    // passes of one copy each. The device mode is written back with Copies 1, or the driver could
    // multiply the passes.
    if (b.Collate == 1 || (b.Copies > 1 && SelfCollate)) {
        SelfCollate = 1;
        passes = b.Copies;
        b.Collate = 0;
        b.Copies = 1;
        if (VdbPrinter) VdbPrinter->SetDevMode(b);
    } else if (collateField && b.ColorMode == 1) {
        if (VdbPrinter) VdbPrinter->SetDevMode(b);
    }
    QPrinter& printer = JobPrinter();
    printer.setCopyCount(1);
    // Dots per 0.1 mm, as an inch has 254 tenths of a millimetre: 600 dots per inch give about
    // 2.36.
    const double XS = printer.logicalDpiX() / 254.0;
    const double YS = printer.logicalDpiY() / 254.0;
    printer.setDocName(QString::fromStdString(b.DocName));

    PrintTextFile form, data;
    // Decides just whether the form is drawn. A named form file must exist and open even when
    // PrintFom is off.
    const bool useForm = b.PrintFom && !FormFileName.empty();
    if (!FormFileName.empty()) {
        ReadFormVersion(FormFileName);
        HensuuYomikomi(FormFileName, 0, 0);
        if (!exists(FormFileName)) {
            missing(FormFileName);
            return false;
        }
        if (!form.open(FormFileName)) {
            missing(FormFileName);
            return false;
        }
    } else {
        ReadFormVersion(DataFileName);
    }
    if (DataFileName.empty()) {
        ui::showError("印刷ファイルの指定がありません。");
        return false;
    }
    if (!exists(DataFileName) || !data.open(DataFileName)) {
        missing(DataFileName);
        return false;
    }
    std::vector<std::string> orientations = ReadOrientations(DataFileName, b.Orientation);

    int width = 0, height = 0;
    GetPaperSizeMM(PrinterPaper(), width, height);
    if (VdbPrinter) VdbPrinter->ResetUserPaperSize();
    double pw = 0, ph = 0;
    PrintableSizeMM(pw, ph);
    if (PaperMode == 0) {
        if (PrinterOrientation() == 1) std::swap(width, height);
    } else {
        // Here the paper size is derived from the printable area with 10 mm added on each side, so
        // the margins below are lowered by 100.
        width = static_cast<int>(std::lround(pw)) + 20;
        height = static_cast<int>(std::lround(ph)) + 20;
    }
    // Covers a printable area reported upright although the printer is set to landscape.
    if (PrinterOrientation() == 1 && PaperMode == 0 && pw < ph) std::swap(pw, ph);
    // Margins count from the paper's edge but drawing starts at the printable area, so the
    // unprintable strip is taken off, in whole millimetres turned into tenths. With a width of 210
    // and pw of 200 the strip is 5 mm and LeftMargin is lowered by 50.
    PageLeft = b.LeftMargin - static_cast<int>(std::nearbyint((width - pw) / 2)) * 10;
    PageTop = b.TopMargin - static_cast<int>(std::nearbyint((height - ph) / 2)) * 10;
    EvenPageShift = b.EvenPageShift;
    if (VdbPrinter) VdbPrinter->SetTTOption(1);

    JobDocument doc(printer);
    // Index 0 is page 1. A page beyond the list gives -1, which callers take as no change of
    // orientation.
    auto orientationAt = [&](std::size_t i) -> int {
        return i < orientations.size() ? FieldInt(orientations[i], 0) : -1;
    };
    // The first page's orientation has to be set before the document begins, as it shapes the
    // first sheet.
    int o0 = orientationAt(static_cast<std::size_t>(std::max(0, startPage - 1)));
    if (o0 >= 0 && o0 != PrinterOrientation()) doc.setOrientation(o0);
    doc.begin();
    const int dpi = printer.logicalDpiX();
    // the pages drawn on the current sheet, for records that combine with what lies beneath
    SheetLog sheet;
    int sheetNo = -1;
    DrawTarget target{&doc.painter(), true, &sheet};
    auto draw = [&](const char* kind, PrintTextFile& f, int set) {
        // The form and the data of one sheet share the log; it is emptied at the first drawing on
        // each new sheet. The start value -1 makes the very first call empty it too.
        if (sheetNo != LastJobSheets) {
            sheet.clear();
            sheetNo = LastJobSheets;
        }
        return DrawPage(kind, f, target, dpi, XS, YS, b.Zoom, doc.pageNo() % 2 == 0, set, 0, 0);
    };

    try {
        while (passes > 0) {
            data.rewind();
            CurPageNo = startPage;
            if (g_range.pageRange) {
                PageRangeMode = 1;
                // Both ends count: pages 3 to 5 give 3.
                PagesLeft = g_range.toPage - g_range.fromPage + 1;
            } else {
                PageRangeMode = 0;
                PagesLeft = g_range.maxPage;
            }
            progress.showPage(0);
            bool formEnded = false;
            if (useForm) {
                form.rewind();
                // A form of several pages starts at the page that matches the range; a form of one
                // page serves for any range.
                if (PageRangeMode && CountPages(FormFileName, false) > 1) SeekPage(form, g_range.fromPage, true);
                formEnded = draw("FOM", form, 0);
            }
            std::size_t oi = 0;
            if (PageRangeMode) {
                SeekPage(data, g_range.fromPage, false);
                oi = static_cast<std::size_t>(g_range.fromPage - 1);
                int o = orientationAt(oi);
                if (o >= 0 && o != PrinterOrientation()) {
                    doc.abort();
                    doc.setOrientation(o);
                    doc.begin();
                }
            }
            try {
                while (!data.eof() && PagesLeft > 0) {
                    // From here oi is the index of the next page, which is what the orientation
                    // lookup below needs.
                    ++oi;
                    --PagesLeft;
                    // The page number within the data file picks the field set in rotation. With
                    // LastFieldSet = 2, pages 1, 2, 3 use sets 0, 1, 2 and page 4 uses set 0
                    // again.
                    int p = doc.pageNo() + g_range.fromPage - 1;
                    int set = (p - 1) % (LastFieldSet + 1);
                    bool ended = draw("DAT", data, set);
                    // A new sheet is started just when another data page follows; otherwise the
                    // job would end with a blank sheet.
                    if (!ended && PagesLeft > 0 && !data.eof()) {
                        int o = orientationAt(oi);
                        if (o >= 0 && o != PrinterOrientation()) {
                            // A change of orientation closes the document, so that the new setting
                            // applies from a fresh sheet. On the PDF printer the same file goes
                            // on.
                            doc.end();
                            doc.setOrientation(o);
                            if (!PrintMessageText.empty()) plainMessage(PrintMessageText);
                            doc.begin();
                        } else if (!PrintMessageText.empty()) {
                            // The document is ended before the message is shown, so a platform
                            // printer gets the finished sheets while the box waits.
                            doc.end();
                            plainMessage(PrintMessageText);
                            doc.begin();
                        } else {
                            doc.newPage();
                        }
                        progress.showPage(doc.pageNo());
                        if (useForm) {
                            // A form shorter than the data starts over from its first page; a
                            // longer one goes on with its next page.
                            if (formEnded) form.rewind();
                            formEnded = draw("FOM", form, 0);
                        }
                    }
                    ++CurPageNo;
                    if (PrintCancel) break;
                }
            } catch (...) {
                // Makes the outer handler abort the document instead of finishing it.
                PrintCancel = 1;
                throw;
            }
            // Form pages left over after the data are printed on sheets of their own, but not for
            // a page range, where just the chosen pages are wanted.
            if (useForm && !PrintCancel && PageRangeMode == 0) {
                while (!formEnded) {
                    doc.newPage();
                    progress.showPage(doc.pageNo());
                    formEnded = draw("FOM", form, 0);
                }
            }
            --passes;
            if (PrintCancel) passes = 0;
            if (passes > 0) {
                doc.end();
                // The next pass begins in the orientation of its first page: aborting a document
                // for it would drop, on the PDF printer, the earlier passes written to the file.
                int o = PageRangeMode ? orientationAt(static_cast<std::size_t>(g_range.fromPage - 1)) : -1;
                doc.setOrientation(o >= 0 ? o : b.Orientation);
                doc.begin();
            }
        }
    } catch (...) {
        // An exception from drawing the form outside the data loop leaves PrintCancel as it was,
        // so without a cancel the sheets drawn so far are completed.
        if (PrintCancel) doc.abort();
        else doc.finish();
        throw;
    }
    if (PrintCancel) doc.abort();
    else doc.finish();
    return true;
}

// Runs the page loop inside the printing dialog (or at once without one); false when the loop
// stopped on a missing or empty file, or failed.
bool runPrinting() {
    bool ok = true;
    auto loop = [&ok](PrintingProgress& progress) {
        // Exceptions are caught inside the callback, so they do not pass through the dialog that
        // calls it. They are logged, and the caller sees them as PrintCancel and a false answer.
        try {
            ok = pageLoop(progress);
        } catch (const std::exception& e) {
            PrintCancel = 1;
            ok = false;
            WriteErrorLog("PRINT.メイン", e.what());
        }
    };
    if (g_ui) {
        g_ui->runPrintingDialog(loop);
    } else {
        struct Silent : PrintingProgress {
            void showPage(int) override {}
        } silent;
        loop(silent);
    }
    return ok;
}

void selectPrinterKeepingPaper(int index) {
    // Read before the switch, because the newly selected printer comes with its own paper. It is
    // set again even if the selection failed.
    int paper = PrinterPaper();
    try {
        if (!UsingPdfPrinter()) printerPlatform().setPrinterIndex(index);
    } catch (const std::exception& e) {
        WriteErrorLog("PRINT.開始", e.what());
    }
    SetPrinterPaper(paper);
}

}  // namespace

// The pointer is not owned and must stay valid while jobs run; with nullptr the job runs without
// either dialog.
void SetPrintJobUi(PrintJobUi* ui) { g_ui = ui; }

// Copies the listed fields and leaves the others of K512Def as they are, among them FormFile,
// DataFile, Permit and PrinterFields. pageLoop reads K512Def and not the caller's block, so a new
// setting has no effect on the loop for other blocks until it is added here.
void CopyJobSettings(const TK512DEF& s) {
    TK512DEF& d = K512Def;
    d.Title = s.Title;
    d.DocName = s.DocName;
    d.PrinterIndex = s.PrinterIndex;
    d.PaperSize = s.PaperSize;
    d.OutputPaper = s.OutputPaper;
    d.PaperName = s.PaperName;
    d.Orientation = s.Orientation;
    d.TopMargin = s.TopMargin;
    d.LeftMargin = s.LeftMargin;
    d.EvenPageShift = s.EvenPageShift;
    d.TopCorrect = s.TopCorrect;
    d.LeftCorrect = s.LeftCorrect;
    d.FormTopMargin = s.FormTopMargin;
    d.FormLeftMargin = s.FormLeftMargin;
    d.NetColor1 = s.NetColor1;
    d.NetColor2 = s.NetColor2;
    d.UserColor1 = s.UserColor1;
    d.UserColor2 = s.UserColor2;
    d.OcrGreen = s.OcrGreen;
    d.OcrBlue = s.OcrBlue;
    d.OcrBrown = s.OcrBrown;
    d.OcrPink = s.OcrPink;
    d.OcrOrange = s.OcrOrange;
    d.OcrViolet = s.OcrViolet;
    d.OcrPurple = s.OcrPurple;
    d.PrintFom = s.PrintFom;
    d.PrnDlg = s.PrnDlg;
    d.Zoom = s.Zoom;
    d.ModeSw = s.ModeSw;
    d.PaperLength = s.PaperLength;
    d.PaperWidth = s.PaperWidth;
    d.Scale = s.Scale;
    d.Copies = s.Copies;
    d.PrintQuality = s.PrintQuality;
    d.ColorMode = s.ColorMode;
    d.Duplex = s.Duplex;
    d.Collate = s.Collate;
    d.PrinterYResolution = s.PrinterYResolution;
    d.PageBango = s.PageBango;
    d.VRatio = s.VRatio;
    d.HRatio = s.HRatio;
    d.GrayScale = s.GrayScale;
}

bool PrintJobRun(TK512DEF& block) {
    if (!EngineReady) return false;
    // Without Permit the block is shown in the preview, and the answer is false because nothing
    // was printed by this call.
    if (!block.Permit) {
        RunPreview(block);
        return false;
    }
    if (VdbPrinter) VdbPrinter->ReportMissingPrinter();
    LastJobSheets = 0;
    try {
        PrintCancel = 0;
        FormFileName = block.FormFile;
        DataFileName = block.DataFile;
        CurPageNo = 1;
        if (!exists(DataFileName)) {
            missing(DataFileName);
            return false;
        }
        if (!IsPrintDataSignature(firstLine(DataFileName))) {
            ui::showError("<KALTO512>印刷データではありません。");
            return false;
        }
        if (!text::trim(FormFileName).empty() && !exists(FormFileName)) {
            missing(FormFileName);
            return false;
        }
        // When the caller passes K512Def itself, the settings are already in place, and neither
        // the copying nor the choice of paper is repeated.
        if (&block == &K512Def) {
            selectPrinterKeepingPaper(block.PrinterIndex);
        } else {
            CopyJobSettings(block);
            selectPrinterKeepingPaper(block.PrinterIndex);
            // Paper number 0 means not known yet: it is looked up by name and size, with 9 as the
            // fallback.
            if (K512Def.PaperSize == 0)
                K512Def.PaperSize = VdbPrinter ? VdbPrinter->GetPaperNumber(K512Def.PaperName, K512Def.PaperLength,
                                                                            K512Def.PaperWidth, 9)
                                               : 9;
            if (K512Def.PaperSize == 0) K512Def.PaperSize = 9;
            // OutputPaper wins when it is set; PaperSize keeps its own value beside it.
            SetPrinterPaper(K512Def.OutputPaper != 0 ? K512Def.OutputPaper : K512Def.PaperSize);
        }
        if (VdbPrinter) VdbPrinter->SetDevMode(block);
        TK512DEF& b = K512Def;
        // Values out of range go back to the default and are not clamped to the nearest limit:
        // Copies 100 becomes 1 and Zoom 16 becomes 10.
        if (b.Copies < 1 || b.Copies > 99) b.Copies = 1;
        if (b.Zoom < 5 || b.Zoom > 15) b.Zoom = 10;
        ComputePageTotals();
        SetPrinterOrientation(b.Orientation);
        QPrinter& printer = JobPrinter();
        printer.setCopyCount(b.Copies >= 2 ? b.Copies : 1);
        g_range = PrintDialogRange{};
        if (!DataFileName.empty()) {
            g_range.maxPage = CountPages(DataFileName, true);
            g_range.toPage = g_range.maxPage;
        }
        // pageLoop can leave this at 1, so it is cleared before the dialog decides it for this
        // job.
        SelfCollate = 0;
        bool go = true;
        if (b.PrnDlg && g_ui) {
            go = g_ui->runPrintDialog(printer, g_range);
            if (go) {
                // pageLoop takes its first page from CurPageNo, so it has to follow the dialog's
                // choice.
                CurPageNo = g_range.fromPage;
                SelfCollate = g_range.collate ? 1 : 0;
                // Brings the dialog's choices back into the caller's block; if that is another
                // block, the three fields that may have changed are passed on to K512Def.
                if (VdbPrinter) VdbPrinter->GetDevMode(block);
                if (&block != &K512Def) {
                    K512Def.Copies = block.Copies;
                    K512Def.ColorMode = block.ColorMode;
                    K512Def.Collate = block.Collate;
                }
                // The PDF printer has no device mode to read, so the copy count comes from the
                // QPrinter. Collated copies are then left to SelfCollate alone.
                if (UsingPdfPrinter()) {
                    K512Def.Copies = printer.copyCount();
                    K512Def.Collate = 0;
                }
            }
        }
        // pageLoop adds fromPage to its page numbers even without a range, so it must be 1 then.
        if (!g_range.pageRange) g_range.fromPage = 1;
        UpdatePaperRatio();
        bool ok = go;
        if (go) ok = runPrinting();
        if (PrintCancel || !go) {
            // The loop may have stopped on a page with an orientation of its own, so the job's
            // orientation is put back.
            SetPrinterOrientation(K512Def.Orientation);
            return false;
        }
        // a loop that stopped on an empty or vanished file printed nothing sound
        return ok;
    } catch (const std::exception& e) {
        WriteErrorLog("PRINT.開始", e.what());
        return false;
    }
}

// Prints one page without the print dialog, the signature check or CopyJobSettings, so apart from
// ColorMode and Copies the loop uses what K512Def already holds. The caller's block is changed:
// its Copies becomes 1.
void PrintJobRunPage(TK512DEF& block, int page, int orientation) {
    CurPageNo = page;
    if (!EngineReady) return;
    if (VdbPrinter) VdbPrinter->ReportMissingPrinter();
    LastJobSheets = 0;
    try {
        PrintCancel = 0;
        FormFileName = block.FormFile;
        DataFileName = block.DataFile;
        selectPrinterKeepingPaper(block.PrinterIndex);
        block.Copies = 1;
        if (&block != &K512Def) {
            K512Def.ColorMode = block.ColorMode;
            K512Def.Copies = 1;
        }
        SetPrinterOrientation(orientation);
        g_range = PrintDialogRange{};
        if (!DataFileName.empty()) g_range.maxPage = CountPages(DataFileName, true);
        // Page 4 gives a range from 4 to 4, so PagesLeft starts at 1 and the loop ends after that
        // page.
        g_range.fromPage = g_range.toPage = page;
        g_range.pageRange = true;
        UpdatePaperRatio();
        runPrinting();
    } catch (const std::exception& e) {
        WriteErrorLog("PRINT.現在のページ", e.what());
    }
    // Set again because the loop may have switched to the page's own orientation; this is reached
    // after a logged failure too.
    SetPrinterOrientation(orientation);
}
