#pragma once
// The printer object of the platform as the print engine sees it: a list of printers, the
// selected one, its device mode (the driver's settings) and its paper list. The engine's
// default is the Qt Print Support printer (qtprinterplatform.h); a test may put another in.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The printer failed; what() is the platform's message.
class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's message when no default printer exists.
inline constexpr const char* kNoDefaultPrinterMessage = "デフォルト プリンタが存在しません";

// Bits of DevMode::Fields: which settings the mode carries.
enum : std::uint32_t {
    DM_ORIENTATION = 0x00000001,
    DM_PAPERSIZE = 0x00000002,
    DM_PAPERLENGTH = 0x00000004,
    DM_PAPERWIDTH = 0x00000008,
    DM_SCALE = 0x00000010,
    DM_COPIES = 0x00000100,
    DM_DEFAULTSOURCE = 0x00000200,
    DM_PRINTQUALITY = 0x00000400,
    DM_COLOR = 0x00000800,
    DM_DUPLEX = 0x00001000,
    DM_YRESOLUTION = 0x00002000,
    DM_TTOPTION = 0x00004000,
    DM_COLLATE = 0x00008000,
    DM_FORMNAME = 0x00010000,
};
enum : int { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : int { DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2 };
enum : int { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : int { DMTT_BITMAP = 1, DMTT_DOWNLOAD = 2 };
enum : int { DMBIN_AUTO = 7 };

// The driver's settings of the selected printer. Lengths in 0.1 mm.
struct DevMode {
    std::string DeviceName;
    std::string FormName;
    std::uint32_t Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLOR | DM_DUPLEX | DM_COLLATE;
    int Orientation = DMORIENT_PORTRAIT;
    int PaperSize = 9;
    int PaperLength = 0;
    int PaperWidth = 0;
    int Scale = 100;
    int Copies = 1;
    int DefaultSource = DMBIN_AUTO;
    int PrintQuality = -4;
    int Color = DMCOLOR_COLOR;
    int Duplex = DMDUP_SIMPLEX;
    int YResolution = 0;
    int TTOption = DMTT_BITMAP;
    int Collate = 0;
};

// One paper of the driver's list: its number, name and size (length = height) in 0.1 mm.
struct PaperInfo {
    int Number = 0;
    std::string Name;
    int Length = 0;
    int Width = 0;
};

class PrinterPlatform {
public:
    virtual ~PrinterPlatform() = default;
    virtual std::vector<std::string> printerNames() = 0;
    virtual bool hasDefaultPrinter() = 0;
    // The selected printer's index in printerNames(); -1 when there is none.
    virtual int printerIndex() = 0;
    // Selects a printer; -1 selects the default printer. Throws PrinterError
    // (kNoDefaultPrinterMessage when -1 is asked and there is no default printer).
    virtual void setPrinterIndex(int index) = 0;
    // The selected printer's device mode, and handing a changed one back (later printing uses
    // it). Both throw PrinterError when no printer is selected.
    virtual DevMode deviceMode() = 0;
    virtual void setDeviceMode(const DevMode& mode) = 0;
    // The selected printer's papers.
    virtual std::vector<PaperInfo> papers() = 0;
};

// The printer object in use: the one set by setPrinterPlatform, else the Qt printer.
PrinterPlatform& printerPlatform();
// Not owned; nullptr goes back to the Qt printer.
void setPrinterPlatform(PrinterPlatform* platform);

// Paper numbers (the operating system's printer paper numbers: 9 A4, 8 A3, 11 A5, 12 B4,
// 13 B5, ...) and Qt's page sizes (QPageSize::PageSizeId), both ways. A number without a
// page size gives QPageSize::Custom; a page size without a number gives 0.
int pageSizeIdOfPaperNumber(int paperNumber);
int paperNumberOfPageSizeId(int pageSizeId);
