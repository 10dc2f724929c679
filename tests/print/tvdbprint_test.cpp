// Printer device settings, paper numbers and the print error log.
#include "print/TKalto512.h"
#include "print/TVDBPrint.h"
#include "print/errorlog.h"
#include "print/k512def.h"
#include "tests/print/printtest.h"
#include "tests/support/childprocess.h"
#include "tests/support/plantedname.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Two-digit date and time groups, then two blanks, then the message as the one capture group.
const std::regex kLogLine(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d  (.*))");

// Cuts off the time stamp, which differs from run to run. A line of another shape comes back
// inside a marker text, so the failing comparison shows the line itself.
std::string logMessage(const std::string& line) {
    std::smatch m;
    return std::regex_match(line, m, kLogLine) ? m[1].str() : "<bad line: " + line + ">";
}
}  // namespace

TEST(PaperNumbers, MapBothWays) {
    struct Case {
        int number;
        QPageSize::PageSizeId id;
    };
    // One table serves both directions, so a number and its page size have to lead back to each
    // other.
    for (const Case& c : {Case{9, QPageSize::A4}, {8, QPageSize::A3}, {11, QPageSize::A5}, {12, QPageSize::JisB4},
                          {13, QPageSize::JisB5}, {1, QPageSize::Letter}, {5, QPageSize::Legal}}) {
        EXPECT_EQ(pageSizeIdOfPaperNumber(c.number), c.id) << c.number;
        EXPECT_EQ(paperNumberOfPageSizeId(c.id), c.number) << c.number;
    }
    // The fallbacks differ by direction: an unknown number gives Custom, while Custom gives 0, not
    // the number it may have come from.
    EXPECT_EQ(pageSizeIdOfPaperNumber(4711), QPageSize::Custom);
    EXPECT_EQ(paperNumberOfPageSizeId(QPageSize::Custom), 0);
}

TEST(TVDBPrint, CreateSelectsTheDefaultPrinterWithGraphicFonts) {
    printtest::DocumentsDir docs;
    printtest::FakePrinter printer;
    // Index and font option start at values the constructor has to change; otherwise the checks
    // below would pass without it doing anything.
    printer.index = 1;
    printer.mode.TTOption = DMTT_DOWNLOAD;
    TVDBPrint v(printer);
    EXPECT_FALSE(v.NoPrinter);
    EXPECT_EQ(printer.index, 0);
    EXPECT_EQ(printer.mode.TTOption, DMTT_BITMAP);
    EXPECT_FALSE(std::filesystem::exists(docs.logPath()));
    // The graphic fonts are a starting value; a later call may choose differently.
    v.SetTTOption(DMTT_DOWNLOAD);
    EXPECT_EQ(printer.mode.TTOption, DMTT_DOWNLOAD);
}

// The arguments are name, length, width and the number to return when nothing fits. Sizes are in
// tenths of a millimetre, so A4 is 2970 by 2100.
TEST(TVDBPrint, PaperNumberByNameThenBySize) {
    printtest::DocumentsDir docs;
    printtest::FakePrinter printer;
    TVDBPrint v(printer);
    // The name wins over the size.
    EXPECT_EQ(v.GetPaperNumber("A4", 4200, 2970, 7), 9);
    // The small letter misses the name, so the size decides: 4200 by 2970 is A3, number 8.
    EXPECT_EQ(v.GetPaperNumber("a4", 4200, 2970, 7), 8);  // names compare exactly
    EXPECT_EQ(v.GetPaperNumber("", 2970, 2100, 7), 9);
    // Within 0.9 mm, strictly: 2960 x 2100 misses A4 (2970 is not below 2970) and finds the
    // driver's own 2969 x 2101 paper.
    EXPECT_EQ(v.GetPaperNumber("", 2960, 2100, 7), 258);
    // 2950 is 19 away from the nearest length, 2969, so the fallback 7 is returned.
    EXPECT_EQ(v.GetPaperNumber("", 2950, 2100, 7), 7);
    // The name finds nothing, and a size with a zero in it is not searched, so the fallback is the
    // answer here and in the next line.
    EXPECT_EQ(v.GetPaperNumber("Letter", 0, 2100, 7), 7);
    EXPECT_EQ(v.GetPaperNumber("", 2970, 0, 7), 7);
}

TEST(TVDBPrint, PaperAndUserPaperSize) {
    printtest::DocumentsDir docs;
    printtest::FakePrinter printer;
    TVDBPrint v(printer);
    v.SetPaper(13);
    EXPECT_EQ(v.GetPaper(), 13);
    // Length comes first, then width.
    v.SetUserPaperSize(2500, 1800);
    EXPECT_EQ(printer.mode.PaperLength, 2500);
    EXPECT_EQ(printer.mode.PaperWidth, 1800);
    // In a device mode the Fields bits tell which members count, so the two sizes need their bits
    // set along with the values.
    EXPECT_EQ(printer.mode.Fields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH),
              DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    v.ResetUserPaperSize();
    EXPECT_EQ(printer.mode.PaperLength, 0);
    EXPECT_EQ(printer.mode.PaperWidth, 0);
    // Resetting clears the bits as well as the values; a bit left behind would announce a paper of
    // size 0. The paper size bit stays, so a paper number still counts.
    EXPECT_EQ(printer.mode.Fields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
    EXPECT_NE(printer.mode.Fields & DM_PAPERSIZE, 0u);
}

// Reads the driver's settings into a block and then writes another block back. In the writing
// direction a 0 for colour, duplex or print quality means that the driver's own setting stays.
TEST(TVDBPrint, DeviceModeToAndFromTheBlock) {
    printtest::DocumentsDir docs;
    printtest::FakePrinter printer;
    TVDBPrint v(printer);
    printer.mode.Orientation = DMORIENT_LANDSCAPE;
    printer.mode.PaperLength = 2970;
    printer.mode.PaperWidth = 2100;
    printer.mode.Copies = 3;
    printer.mode.Duplex = DMDUP_VERTICAL;
    printer.mode.DefaultSource = 4;
    printer.mode.YResolution = 600;
    printer.mode.Color = DMCOLOR_MONOCHROME;
    printer.mode.DeviceName = "A very long printer device name that is longer than thirty-two";
    TK512DEF b;
    // Preset to a value that differs from the printer's monochrome, so an unwanted read would
    // show.
    b.ColorMode = 2;
    v.GetDevMode(b);
    // The block has 1 for landscape, whereas duplex and paper bin below keep the driver's numbers.
    EXPECT_EQ(b.Orientation, 1);
    EXPECT_EQ(b.PrinterIndex, 0);
    EXPECT_EQ(b.Copies, 3);
    EXPECT_EQ(b.Duplex, 2);
    EXPECT_EQ(b.PaperBin, 4);
    EXPECT_EQ(b.PrinterYResolution, 600);
    EXPECT_EQ(b.PrinterDevice, printer.mode.DeviceName);  // kept whole
    EXPECT_EQ(b.PrinterForm, "A4");
    EXPECT_EQ(b.PrinterFields, printer.mode.Fields);
    EXPECT_EQ(b.ColorMode, 2);  // the colour is not read

    TK512DEF s;
    s.Scale = 90;
    s.Copies = 2;
    s.Collate = 1;
    s.ColorMode = 0;
    s.Duplex = 0;
    s.PrintQuality = 0;
    // The bit is taken away first, so finding it afterwards proves that SetDevMode sets it
    // together with the value.
    printer.mode.Fields &= ~static_cast<std::uint32_t>(DM_COLLATE);
    // A quality other than 0, so that overwriting it with the block's 0 would be noticed.
    printer.mode.PrintQuality = -3;
    v.SetDevMode(s);
    EXPECT_EQ(printer.mode.Scale, 90);
    EXPECT_EQ(printer.mode.Copies, 2);
    EXPECT_EQ(printer.mode.Collate, 1);
    EXPECT_NE(printer.mode.Fields & DM_COLLATE, 0u);
    EXPECT_EQ(printer.mode.Color, DMCOLOR_MONOCHROME);  // 0: left as the driver had it
    EXPECT_EQ(printer.mode.Duplex, DMDUP_VERTICAL);
    EXPECT_EQ(printer.mode.PrintQuality, -3);
    // The same block with values other than 0: now the three settings must replace what the first
    // call left alone.
    s.ColorMode = 2;
    s.Duplex = 3;
    s.PrintQuality = -1;
    v.SetDevMode(s);
    EXPECT_EQ(printer.mode.Color, DMCOLOR_COLOR);
    EXPECT_EQ(printer.mode.Duplex, DMDUP_HORIZONTAL);
    EXPECT_EQ(printer.mode.PrintQuality, -1);
}

TEST(TVDBPrint, FailuresAreLoggedAndEndTheOperation) {
    printtest::DocumentsDir docs;
    printtest::FakePrinter printer;
    // Created while the driver still works, so the log holds nothing but the four failures below.
    TVDBPrint v(printer);
    printer.failing = true;
    // A failed call returns a usable answer instead of raising: 9 for the paper, the caller's own
    // fallback for the paper number, and a block whose orientation is still 0.
    EXPECT_EQ(v.GetPaper(), 9);
    EXPECT_EQ(v.GetPaperNumber("A4", 0, 0, 5), 5);
    TK512DEF b;
    v.GetDevMode(b);
    EXPECT_EQ(b.Orientation, 0);
    v.SetPaper(8);
    auto lines = docs.logLines();
    // One line for each failed call, in call order, made of the operation's name, a colon and the
    // driver's message.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(logMessage(lines[0]), "Vdb.GetPaper:driver gone");
    EXPECT_EQ(logMessage(lines[1]), "Vdb.GetPaperNumber:driver gone");
    EXPECT_EQ(logMessage(lines[2]), "Vdb.GetDevMode:driver gone");
    EXPECT_EQ(logMessage(lines[3]), "Vdb.SetPaper:driver gone");
}

// Having no printer is a state of its own and not a failure: the calls return at once and log
// nothing until ReportMissingPrinter is called.
TEST(TVDBPrint, NoDefaultPrinterSetsNoPrinterAndAnswersDefaults) {
    printtest::DocumentsDir docs;
    printtest::FakePrinter printer;
    printer.names.clear();
    TVDBPrint v(printer);
    EXPECT_TRUE(v.NoPrinter);
    EXPECT_FALSE(std::filesystem::exists(docs.logPath())) << "the missing printer is reported when printing";
    EXPECT_EQ(v.GetPaper(), 9);
    // Here the answer is 0 and not the fallback 9 passed in, unlike the case of a failing driver.
    EXPECT_EQ(v.GetPaperNumber("A4", 2970, 2100, 9), 0);
    TK512DEF b;
    v.GetDevMode(b);
    v.SetDevMode(b);
    v.SetPaper(8);
    EXPECT_FALSE(std::filesystem::exists(docs.logPath()));  // nothing further touched the driver
    v.ReportMissingPrinter();
    // The second call must add nothing; the log is expected to hold one line.
    v.ReportMissingPrinter();
    auto lines = docs.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(logMessage(lines[0]), "Vdb.Create:デフォルト プリンタが存在しません");
}

TEST(TVDBPrint, QtPrinterWithoutPrintersReportsNoPrinter) {
    // The checks below hold just where Qt finds no default printer, so the test skips itself on
    // other machines.
    if (!QPrinterInfo::defaultPrinterName().isEmpty()) GTEST_SKIP() << "this machine has a default printer";
    printtest::DocumentsDir docs;
    TVDBPrint v;
    EXPECT_TRUE(v.NoPrinter);
    EXPECT_FALSE(std::filesystem::exists(docs.logPath()));
    v.ReportMissingPrinter();
    auto lines = docs.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(logMessage(lines[0]), "Vdb.Create:デフォルト プリンタが存在しません");
    EXPECT_EQ(v.GetPaper(), 9);
    EXPECT_EQ(v.GetPaperNumber("A4", 2970, 2100, 9), 0);
    // The report component must come to the same conclusion through the real printer access,
    // without a fake in between.
    TKalto512 k;
    EXPECT_EQ(k.PrinterNum(), -1);
}

TEST(ErrorLog, LinesAppendInCp932) {
    printtest::DocumentsDir docs;
    EXPECT_TRUE(WriteErrorLog("Vdb.GetPaper", "用紙が読めません"));
    // With a single argument the text is written as it is; with two, a colon joins them.
    EXPECT_TRUE(WriteErrorLog("PRINT.メイン:x"));
    EXPECT_TRUE(WriteErrorLog("ImageOut.(TEXT)", "bad 😀 char"));
    auto lines = docs.logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(logMessage(lines[0]), "Vdb.GetPaper:用紙が読めません");
    EXPECT_EQ(logMessage(lines[1]), "PRINT.メイン:x");
    // A character that CP932 lacks is written as its code point; the line is not lost.
    EXPECT_EQ(logMessage(lines[2]), "ImageOut.(TEXT):bad [U+1F600] char");
    // Date, blank and time take 8 + 1 + 8 = 17 characters, so the two blanks start at offset 17.
    EXPECT_EQ(testsupport::readFile(docs.logPath()).substr(17, 2), "  ");
}

// The log names what failed and where: written by an ordinary user, a new one is that user's
// alone whatever the umask; in a documents folder opened to every user, another user's link is
// not followed into the user's private file and another user's file is not appended to.
TEST(ErrorLog, ANewLogIsItsOwnersAloneAndNothingPlantedIsWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs the superuser";
    using testsupport::PlantedName;
    testsupport::TempDir scratch("rendo-print-plant");
    testsupport::giveToOrdinaryUser(scratch.path().string());
    // Gives each combination a folder of its own, so nothing from one round is found by the next.
    int n = 0;
    for (const PlantedName::Kind kind : PlantedName::kinds()) {
        // Umask 0 removes no permission bits and 022 leaves reading to others, so a log created
        // with the usual 0666 would end up as 0666 or 0644. The mode 0600 expected below must come
        // from the writer itself.
        for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
            SCOPED_TRACE(std::string(PlantedName::describe(kind)) + ", umask " + std::to_string(mask));
            const PlantedName planted(scratch.path() / std::to_string(++n), kErrorLogName, kind);
            // Umask and environment belong to the whole process, so they are changed in a child.
            // Its exit status carries the result: 0 for a written line, 1 for a refused one.
            const auto r = testsupport::runInChild(
                [&] {
                    ::umask(mask);
                    setenv("RENDO_DOCUMENTS_DIR", planted.folder().c_str(), 1);
                    return WriteErrorLog("Vdb.Create", "デフォルト プリンタが存在しません") ? 0 : 1;
                },
                true);
            std::string why;
            EXPECT_TRUE(planted.untouched(&why)) << why;
            if (kind == PlantedName::Kind::Nothing) {
                EXPECT_EQ(r.status, 0) << r.output;
                struct stat st {};
                ASSERT_EQ(::stat(planted.file().c_str(), &st), 0);
                // The mask 07777 takes in the set-id and sticky bits besides the permissions, so
                // none of those may be set either.
                EXPECT_EQ(st.st_mode & 07777, 0600u);
                EXPECT_EQ(st.st_uid, testsupport::ordinaryUid());
            } else {
                EXPECT_EQ(r.status, 1) << "the write fails, quietly";
            }
        }
    }
}

TEST(ErrorLog, AFailedWriteNeverRaises) {
    printtest::DocumentsDir docs;
    // The folder does not exist, so the log cannot be created there. The last argument lets the
    // new value replace one that is already set.
    setenv("RENDO_DOCUMENTS_DIR", (docs.path() / "missing" / "deeper").c_str(), 1);
    EXPECT_FALSE(WriteErrorLog("Vdb.Create", "x"));
    // An operation whose failure cannot be logged still ends quietly.
    printtest::FakePrinter printer;
    // Failing from the start, so the constructor runs into the error too. A driver that fails is
    // still a printer that exists, hence NoPrinter stays false.
    printer.failing = true;
    TVDBPrint v(printer);
    EXPECT_FALSE(v.NoPrinter);
    EXPECT_EQ(v.GetPaper(), 9);
}
