#pragma once
// The print settings block that the writer hands to the preview, the print job, the device
// settings and the page renderer, and its one global instance K512Def, which the preview and the
// renderer read. Texts are UTF-8 and kept whole (no fixed-size arrays); lengths are in 0.1 mm,
// colours are colour values with blue in the high byte.
#include <cstdint>
#include <string>

// Automatic page-number settings.
struct TPAGEBANGO {
    bool Switch = false;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Alignment = 2;  // 0 left, 1 centre, 2 right
    std::string FontName = "ＭＳ 明朝";
    std::int32_t FontSize = 10;
    std::string Format = "(%d/%d)";
    std::int32_t MarkerCount = 0;  // number of "%d" in Format (0, 1 or 2)
};

struct TK512DEF {
    std::string FormFile;
    std::string DataFile;
    std::string Title;
    std::string PrinterDevice;  // read back from the printer
    std::string PrinterForm;    // read back from the printer
    std::string DocName;
    std::int32_t PrinterIndex = -1;
    std::int32_t PaperSize = 0;    // 0: found from paper name, length and width
    std::int32_t OutputPaper = 0;  // 0: the paper size
    std::int32_t VRatio = 1000;
    std::int32_t HRatio = 1000;
    std::string PaperName = "A4";
    std::int32_t Orientation = 0;  // 0 portrait, 1 landscape
    std::int32_t TopMargin = 0;
    std::int32_t LeftMargin = 0;
    std::int32_t EvenPageShift = 0;
    std::int32_t TopCorrect = 0;
    std::int32_t LeftCorrect = 0;
    std::int32_t FormTopMargin = 0;
    std::int32_t FormLeftMargin = 0;
    std::int32_t PaperBin = 7;  // the printer's default paper source (7: automatic)
    std::int32_t NetColor1 = 0xC0C0C0;
    std::int32_t NetColor2 = 0xC0C0C0;
    std::int32_t UserColor1 = 0;
    std::int32_t UserColor2 = 0;
    std::int32_t OcrGreen = 0x2CBE00;
    std::int32_t OcrBlue = 0xAC661F;
    std::int32_t OcrBrown = 0x23234D;
    std::int32_t OcrPink = 0x7F02F0;
    std::int32_t OcrOrange = 0x41B3FE;
    std::int32_t OcrViolet = 0x903D57;
    std::int32_t OcrPurple = 0x741A82;
    bool PrintFom = true;
    bool PrnDlg = true;
    std::int32_t Zoom = 10;
    bool SizeChange = false;
    bool ImageOut = false;
    bool CurrentPage = true;
    bool PrevPaperButton = false;
    bool NextPaperButton = false;
    bool ModeSw = true;
    std::int32_t PaperLength = 2970;
    std::int32_t PaperWidth = 2100;
    std::int32_t Scale = 100;
    std::int32_t Copies = 1;
    std::int32_t PrintQuality = -4;  // 0: the printer's own
    std::int32_t ColorMode = 0;      // 0: the printer's own; 1 monochrome, 2 colour
    std::int32_t Duplex = 1;         // 0: the printer's own
    std::int32_t Collate = 0;
    std::int32_t PrinterYResolution = 0;  // read back from the printer
    bool Permit = true;
    bool GrayScale = false;
    std::uint32_t PrinterFields = 0;  // the device-mode field bits read back from the printer
    TPAGEBANGO PageBango;
};

// "VCL.2.5"; cleared by DoneK512Def.
extern std::string K512Version;
extern TK512DEF K512Def;

// Program start: every default of the block (paper size 0: found by name). Later calls do
// nothing until DoneK512Def.
void InitK512Def();
// Program end: clears the block's texts and K512Version.
void DoneK512Def();

// The number of "%d" markers (either case) in a page-number format.
int CountPageNumberMarkers(const std::string& format);
