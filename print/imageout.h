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

// The drawing target: the painter, and whether it is the printer's (margins corrections,
// "MESSAGE" records and forms follow the printer's rules there).
struct DrawTarget {
    QPainter* painter = nullptr;
    bool printer = false;
};

// Draws the page at the file's position and leaves the file after its "E" line. False when the
// page ended with an "E" record, true when the file ended first (also after an error, which is
// logged as "ImageOut.(<kind>):<message>").
bool DrawPage(const std::string& kind, PrintTextFile& file, const DrawTarget& target, int dpi, double XS, double YS,
              int zoom, bool evenSheet, int fieldSet, int originX, int originY);

// 1 + the "E;" lines (1 when the file cannot be opened). numbering fills PageNoList and
// NumberedPageCount.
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

