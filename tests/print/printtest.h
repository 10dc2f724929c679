#pragma once
// Helpers of the print tests: a documents folder of the test's own (the error log goes there),
// a printer object with a paper list of our choosing, and CP932 file helpers.
#include "print/k512def.h"
#include "print/printerplatform.h"
#include "platform/text.h"
#include "tests/support/tempdir.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace printtest {

// Points RENDO_DOCUMENTS_DIR at a temporary folder for the test's lifetime.
class DocumentsDir {
public:
    DocumentsDir() : m_dir("rendo-print-docs") {
        if (const char* v = std::getenv("RENDO_DOCUMENTS_DIR")) m_old = v, m_had = true;
        setenv("RENDO_DOCUMENTS_DIR", m_dir.path().c_str(), 1);
    }
    ~DocumentsDir() {
        if (m_had) setenv("RENDO_DOCUMENTS_DIR", m_old.c_str(), 1);
        else unsetenv("RENDO_DOCUMENTS_DIR");
    }
    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path logPath() const { return m_dir.path() / "Kalto512_Error.log"; }
    // The log's lines, converted from CP932, without their line breaks.
    std::vector<std::string> logLines() const;

private:
    testsupport::TempDir m_dir;
    std::string m_old;
    bool m_had = false;
};

// A printer object that holds two printers and a paper list; failing makes every call throw.
class FakePrinter : public PrinterPlatform {
public:
    FakePrinter();
    std::vector<std::string> printerNames() override { return names; }
    bool hasDefaultPrinter() override { return !names.empty(); }
    int printerIndex() override { return names.empty() ? -1 : index; }
    void setPrinterIndex(int i) override;
    DevMode deviceMode() override;
    void setDeviceMode(const DevMode& m) override;
    std::vector<PaperInfo> papers() override;

    std::vector<std::string> names{"Office Laser", "Back Room"};
    int index = 0;
    DevMode mode;
    std::vector<PaperInfo> paperList;
    bool failing = false;
};

// Installs a printer object for the test's lifetime.
class PrinterScope {
public:
    explicit PrinterScope(PrinterPlatform& p) { setPrinterPlatform(&p); }
    ~PrinterScope() { setPrinterPlatform(nullptr); }
};

// The first page of a PDF as poppler draws it at 72 dots per inch; a null image on failure.
QImage rasterisePdf(const std::filesystem::path& pdf);
// Pixels near black, and pixels of a strong yellow.
int darkPixels(const QImage& img);
int yellowPixels(const QImage& img);

// Writes UTF-8 lines as a CP932 file with CR LF line ends.
void writeCp932Lines(const std::filesystem::path& p, const std::vector<std::string>& lines);
// A CP932 file's lines as UTF-8 (CR LF removed); the last line is kept only when it is not empty.
std::vector<std::string> readCp932Lines(const std::filesystem::path& p);

// A test inside the program's start and end of the print block, as the tool runs: every start
// is ended, so that the tests after it in the same process find the block as the program does.
struct ProgramPrintBlock {
    ProgramPrintBlock() { InitK512Def(); }
    ~ProgramPrintBlock() { DoneK512Def(); }
    ProgramPrintBlock(const ProgramPrintBlock&) = delete;
    ProgramPrintBlock& operator=(const ProgramPrintBlock&) = delete;
};

}  // namespace printtest
