#pragma once
// The page renderer and the engine state of a print run: DrawPage draws one page of a print-data
// file ("DAT") or a form file ("FOM", "SUBFORM" for a form drawn from a "FORM" record) onto a
// QPainter: the printer's or a PDF writer's for the print job, a picture's or a widget's for the
// preview. Around it the page operations that the job and the preview share: page counting and
// positioning, the per-page orientations, page totals, the paper-size table and paper ratios.
//
// Record positions are 0.1 mm; XS and YS are device pixels per 0.1 mm; zoom 10 is 1:1 and every
// logical unit is drawn at zoom / 10 on the device.
#include "print/printdatafile.h"

#include <QTransform>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;

// ---- Engine state, alive for the whole run ----
extern std::int32_t PageLeft, PageTop, EvenPageShift;  // 0.1 mm
extern double VRatio, HRatio;                           // per mille; 0 means no ratio
extern std::int32_t CurPageNo;
extern std::int32_t NumberedPageCount;
extern std::vector<std::string> PageNoList;  // per data page: "0" unnumbered, else its number
extern std::string PrintMessageText;
extern std::uint8_t PaperMode;  // 2 once a paper number outside the size table was met
extern std::int32_t PreviewPageCount, PreviewPage;
extern bool EngineReady;
// The files of the current preview or job, the preview's zoom and its drawing-in-progress flag.
extern std::string FormFileName, DataFileName;
extern std::int32_t PreviewZoom;
extern bool PaintBusy;

// Installed faces by character set (Shift_JIS, symbol, East European, OEM) and all faces.
extern std::vector<std::string> FontsShiftJis, FontsSymbol, FontsEastEurope, FontsOem, FontsAll;

// Module start: clears the state, builds the font lists and the device object, sets EngineReady.
// Later calls only refresh nothing; ImageOutDone frees what the start made.
void ImageOutStart();
void ImageOutDone();

// A page already drawn on the current sheet, kept so that it can be drawn again into a picture.
struct SheetPage {
    std::string kind;
    std::vector<std::string> lines;  // as prepared for drawing (page number first)
    int dpi = 96;
    double XS = 1, YS = 1;
    int zoom = 10;
    bool even = false;
    int set = 0;
    int originX = 0, originY = 0;
    std::int32_t left = 0, top = 0;  // PageLeft and PageTop when the page started
    QTransform base;                 // the painter's transform when the page started
};
using SheetLog = std::vector<SheetPage>;

// The drawing target: the painter, and whether it is the printer's (margins corrections,
// "MESSAGE" records and forms follow the printer's rules there). Records combined by AND with
// what lies beneath ("FRECT" mode 2, "IMAGE" with a mode other than 0) need a device that can
// combine; on any other (printer, PDF) they are composed through a picture of what the sheet
// holds there, drawn again from sheet (the pages drawn before on this sheet; the caller clears
// it when a new sheet starts) and from the records of the page drawn so far.
struct DrawTarget {
    QPainter* painter = nullptr;
    bool printer = false;
    SheetLog* sheet = nullptr;
};

// Draws the page at the file's position and leaves the file after its "E" line. False when the
// page ended with an "E" record, true when the file ended first (also after an error, which is
// logged as "ImageOut.(<kind>):<message>").
bool DrawPage(const std::string& kind, PrintTextFile& file, const DrawTarget& target, int dpi, double XS, double YS,
              int zoom, bool evenSheet, int fieldSet, int originX, int originY);

// 1 + the "E;" lines (1 when the file cannot be opened). numbering fills PageNoList and
// NumberedPageCount.
// Sub-forms ("FORM" records) nest at most this deep; a form already being drawn is refused.
inline constexpr int kMaxFormDepth = 8;

int CountPages(const std::string& fileName, bool numbering);
// Pages of form and data file into PreviewPageCount (see the job), PreviewPage 1.
int ComputePageTotals();
// Positions the file at page n (from 1); wrap rewinds at the end and counts on.
bool SeekPage(PrintTextFile& file, int n, bool wrap);
// One orientation per page ("0" / "1").
std::vector<std::string> ReadOrientations(const std::string& fileName, int defaultOrientation);
// The paper-size table in millimetres; a number it does not hold sets PaperMode 2 and gives the
// printer's printable size (height + 20).
void GetPaperSizeMM(int paperNumber, int& width, int& height);
// VRatio and HRatio from the block (same paper) or the layout/printer paper table.
void UpdatePaperRatio();

