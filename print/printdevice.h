#pragma once
// The printer as the job, the preview and the renderer see it: its paper, orientation and
// printable area, and the QPrinter that pages are drawn on. With a printer of the platform
// these are the selected printer's; without one (no print queue on the machine) a PDF printer
// stands in, whose file is chosen in the print dialog or set beforehand (SetPdfOutputFile), so
// that reports can still be put on paper through a PDF file.
#include <string>

class QPrinter;

// The printer's paper number and orientation (0 portrait, 1 landscape).
int PrinterPaper();
void SetPrinterPaper(int paperNumber);
int PrinterOrientation();
void SetPrinterOrientation(int orientation);
// The printable area in millimetres and the printer's dots per inch.
void PrintableSizeMM(double& width, double& height);
int PrinterDpiX();
int PrinterDpiY();
// The printer pages are drawn on, set to the paper and orientation above.
QPrinter& JobPrinter();
// True when no printer of the platform is selected and the PDF printer stands in.
bool UsingPdfPrinter();
// The file the PDF printer writes (empty: asked in the print dialog). 600 dots per inch.
void SetPdfOutputFile(const std::string& fileName);
std::string PdfOutputFile();
