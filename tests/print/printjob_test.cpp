// The print job on the PDF printer: sheets of form and data pages, copies, the checks before
// printing, and the page entry of the preview.
#include "core/messages.h"
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/printdevice.h"
#include "print/TVDBPrint.h"
#include "print/printjob.h"
#include "tests/print/printtest.h"

#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Installs itself as the message presenter for as long as it lives, so a job's messages collect in
// texts and each is answered with OK instead of waiting for a user.
struct Recording : ui::MessagePresenter {
    std::vector<std::string> texts;
    Recording() { ui::setMessagePresenter(this); }
    ~Recording() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        texts.push_back(r.text);
        return ui::mrOk;
    }
};

// The page count of a PDF as poppler reads it; -1 when it cannot be read.
int pdfPages(const fs::path& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())});
    if (!p.waitForFinished(20000)) return -1;
    // Poppler prints a line such as "Pages:   4"; mid(6) drops the six characters of the label and
    // trimmed() the padding before the number is read.
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (l.startsWith(QStringLiteral("Pages:"))) return l.mid(6).trimmed().toInt();
    return -1;
}

// Each test starts from a block that prints three data pages without a form to out.pdf, with no
// dialog. docs is declared first, so the log folder is redirected before the other members and
// SetUp run, and is put back last.
class PrintJob : public ::testing::Test {
protected:
    void SetUp() override {
        InitK512Def();
        ImageOutStart();
        // The dialog object, orientation and paper are global to the process, so whatever an
        // earlier test left there is replaced here.
        SetPrintJobUi(nullptr);
        SetPrinterOrientation(0);
        SetPrinterPaper(9);
        pdf = dir.path() / "out.pdf";
        SetPdfOutputFile(pdf.string());
        block.PaperSize = 9;
        block.PrnDlg = false;
        // Two "E;" records part three pages; the last page counts without an "E;" of its own.
        block.DataFile = write("data.txt", {"*KALTO512*", "TEXT;100;100;one;", "E;", "TEXT;100;100;two;", "E;",
                                            "TEXT;100;100;three;"})
                             .string();
    }
    void TearDown() override {
        // The PDF path is global too and points into dir, which is removed when the test object is
        // destroyed.
        SetPdfOutputFile("");
        DoneK512Def();
    }
    fs::path write(const std::string& name, const std::vector<std::string>& lines) {
        fs::path p = dir.path() / name;
        printtest::writeCp932Lines(p, lines);
        return p;
    }
    printtest::DocumentsDir docs;
    testsupport::TempDir dir{"rendo-printjob"};
    Recording messages;
    TK512DEF block;
    fs::path pdf;
};

// The form has two pages, so three data pages are rounded up to the next multiple of two: 4
// sheets, checked in the job's own count and in the finished PDF.
TEST_F(PrintJob, ThreeDataPagesOnATwoPageFormPrintFourSheets) {
    block.FormFile = write("form.txt", {"BOX;50;50;1000;1000;1;0;黒;白;1;", "E;", "LINE;50;50;1000;50;"}).string();
    ASSERT_TRUE(PrintJobRun(block));
    EXPECT_EQ(LastJobSheets, 4);
    EXPECT_EQ(pdfPages(pdf), 4);
}

TEST_F(PrintJob, TintsAndPicturesOnTheSheetKeepTheFormAndDataBeneath) {
    // the form's line lies under the data page's tint, the data page's own line under its picture
    QImage tint(8, 8, QImage::Format_RGB32);
    tint.fill(QColor(255, 255, 0));
    const fs::path bmp = dir.path() / "tint.bmp";
    ASSERT_TRUE(tint.save(QString::fromStdString(bmp.string())));
    block.PrintFom = true;
    block.FormFile = write("form.txt", {"LINE;300;300;1500;300;20;0;黒;", "E;"}).string();
    // Each call overwrites sheet.txt and out.pdf, so the result has to be rasterised before the
    // next call. The two runs differ in the tint and image records alone.
    auto sheet = [&](bool combined) {
        std::vector<std::string> lines{"*KALTO512*", "LINE;300;800;1500;800;20;0;黒;"};
        if (combined) {
            lines.push_back("FRECT;200;200;1600;400;黄;2;");
            lines.push_back("IMAGE;200;700;1600;900;" + bmp.string() + ";1;");
        }
        block.DataFile = write("sheet.txt", lines).string();
        EXPECT_TRUE(PrintJobRun(block));
        return printtest::rasterisePdf(pdf);
    };
    QImage plain = sheet(false), combined = sheet(true);
    const int lines = printtest::darkPixels(plain);
    // A PDF that cannot be rasterised gives a null image and a count of 0; without this check the
    // next comparison would hold as 0 >= 0.
    ASSERT_GT(lines, 0);
    // Up to a fifth of the dark pixels may be lost: 1000 on the plain sheet ask for at least 800
    // here.
    EXPECT_GE(printtest::darkPixels(combined), lines * 8 / 10);
    EXPECT_GT(printtest::yellowPixels(combined), lines);
}

TEST_F(PrintJob, AMissingPrinterIsReportedWhenSomethingIsPrintedNotAtStart) {
    {
        printtest::FakePrinter none;
        none.names.clear();
        // Declared after none, so the printer object is uninstalled before it is destroyed. The
        // engine is then stopped and started again to make it meet the object without printers.
        printtest::PrinterScope scope(none);
        ImageOutDone();
        ImageOutStart();
        ASSERT_TRUE(VdbPrinter && VdbPrinter->NoPrinter);
        EXPECT_FALSE(fs::exists(docs.logPath())) << "the engine's start writes no log";
        PrintJobRun(block);
        // The second run is there to show that it adds no further report to the log.
        PrintJobRun(block);
        auto lines = docs.logLines();
        ASSERT_GE(lines.size(), 1u);
        // The first 19 bytes of a log line come before the message and are left out of the
        // comparison.
        EXPECT_EQ(lines[0].substr(19), "Vdb.Create:デフォルト プリンタが存在しません");
        int reported = 0;
        for (const auto& l : lines) reported += l.find("Vdb.Create") != std::string::npos;
        EXPECT_EQ(reported, 1) << "once a run";
        ImageOutDone();
    }
    // The fake is gone by now, so this leaves the engine started on the default platform, as SetUp
    // did.
    ImageOutStart();
}

TEST_F(PrintJob, WithoutAFormEachDataPageIsASheet) {
    ASSERT_TRUE(PrintJobRun(block));
    EXPECT_EQ(pdfPages(pdf), 3);
}

TEST_F(PrintJob, CollatedCopiesAreMadeByTheJob) {
    block.Copies = 2;
    block.Collate = 1;
    ASSERT_TRUE(PrintJobRun(block));
    // Three pages times two copies make 6 sheets because the job repeats the pages itself, while
    // the copy count in the global block stays at 1.
    EXPECT_EQ(LastJobSheets, 6);
    EXPECT_EQ(K512Def.Copies, 1);
}

// Copies the job makes of a page range whose first page is landscape in a portrait block: each
// copy is whole in the one PDF file.
TEST_F(PrintJob, CollatedCopiesOfARangeThatStartsInTheOtherOrientationAreAllPrinted) {
    // Answers the print dialog like a user who asks for two collated copies of pages 2 to 3.
    struct Dialog : PrintJobUi {
        bool runPrintDialog(QPrinter& printer, PrintDialogRange& r) override {
            printer.setCopyCount(2);
            r.collate = true;
            r.pageRange = true;
            r.fromPage = 2;
            r.toPage = 3;
            return true;
        }
        void runPrintingDialog(const std::function<void(PrintingProgress&)>& loop) override {
            struct Progress : PrintingProgress {
                void showPage(int) override {}
            } p;
            loop(p);
        }
    } dialog;
    SetPrintJobUi(&dialog);
    block.PrnDlg = true;
    // Page 2 is landscape and page 3, having no orientation record, is portrait again, so the
    // orientation changes inside each copy and between the copies.
    block.DataFile = write("data.txt", {"*KALTO512*", "TEXT;100;100;one;", "E;", "ORIENTATION;1;", "TEXT;100;100;two;", "E;",
                                        "TEXT;100;100;three;"})
                         .string();
    const bool ok = PrintJobRun(block);
    // dialog is a local object, so it is taken out before ASSERT_TRUE, which returns from the test
    // on failure.
    SetPrintJobUi(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(pdfPages(pdf), 4) << "two copies of pages 2 and 3";
}

TEST_F(PrintJob, ChecksBeforePrinting) {
    struct Case {
        std::vector<std::string> lines;  // empty: no file
        std::string form;
        std::string message;
    };
    // In turn: no data file, a signature in the wrong letter case, and a valid data file whose
    // form is missing.
    const std::vector<Case> cases = {
        {{}, "", "> が見つかりません。"},
        {{"*kalto512*", "E;"}, "", "<KALTO512>印刷データではありません。"},
        {{"*KALTO512*", "E;"}, "nowhere.txt", "nowhere.txt> が見つかりません。"},
    };
    for (const Case& c : cases) {
        messages.texts.clear();
        block.DataFile = (dir.path() / "case.txt").string();
        // The cases share one path, so the file of the case before must go; the first case depends
        // on finding none.
        fs::remove(block.DataFile);
        if (!c.lines.empty()) write("case.txt", c.lines);
        block.FormFile = c.form.empty() ? "" : (dir.path() / c.form).string();
        EXPECT_FALSE(PrintJobRun(block));
        ASSERT_FALSE(messages.texts.empty());
        EXPECT_NE(messages.texts.back().find(c.message), std::string::npos) << messages.texts.back();
    }
    // the signature alone passes
    block.DataFile = write("bare.txt", {"*KALTO512*", "TEXT;1;1;x;"}).string();
    // The last case left the name of a missing form in the block, which would be refused again.
    block.FormFile.clear();
    EXPECT_TRUE(PrintJobRun(block));
}

TEST_F(PrintJob, ALoopThatFindsItsFileGoneReportsFailure) {
    struct Vanishing : PrintJobUi {
        std::string file;
        bool runPrintDialog(QPrinter&, PrintDialogRange&) override { return true; }
        void runPrintingDialog(const std::function<void(PrintingProgress&)>& loop) override {
            // The file is still there for the checks before printing and goes just before the loop
            // runs, so the failure has to come out of the loop and reach the result of
            // PrintJobRun.
            fs::remove(file);
            struct P : PrintingProgress {
                void showPage(int) override {}
            } p;
            loop(p);
        }
    } ui;
    ui.file = block.DataFile;
    SetPrintJobUi(&ui);
    EXPECT_FALSE(PrintJobRun(block));
    SetPrintJobUi(nullptr);
}

TEST_F(PrintJob, CurrentPageEntryPrintsThatPageOnly) {
    PrintJobRunPage(block, 2, 0);
    // One of the three data pages reaches the PDF, and the block ends with a copy count of 1.
    EXPECT_EQ(LastJobSheets, 1);
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_EQ(block.Copies, 1);
}

}  // namespace
