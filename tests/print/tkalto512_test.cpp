// The print-data writer: the file a report writes, the text preparation, the property rules and
// the hand-over to the preview and print entries.
#include "print/TKalto512.h"
#include "print/delphiformat.h"
#include "print/printdatafile.h"
#include "print/printentries.h"
#include "tests/print/printtest.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;
using printtest::readCp932Lines;

namespace {

// Local calendar date in the form of the header's *DATE line, for example 2024/03/09. Ten
// characters and the terminator fit the 16-byte buffer.
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y/%m/%d", &tm);
    return buf;
}

// Writes what the data-list print writes: per page a right-aligned "PAGE %4d" heading, column
// titles, rules of width 4, a dotted separator in user colour 1 and one text per cell, with a
// page end before every page but the first.
void writeDataList(TKalto512& k, int pages) {
    k.OpenDataFile(true);
    for (int page = 1; page <= pages; ++page) {
        // Ending a page ahead of the next one leaves the last page without an end mark, so n pages
        // give n - 1 "E;" lines. The page counts checked in the first test rest on this.
        if (page > 1) k.EndPage();
        char heading[16];
        // The number is padded to four places, so page 2 reads "PAGE", four blanks and "2".
        std::snprintf(heading, sizeof heading, "PAGE %4d", page);
        // The alignment is deliberately in small letters here: the record must hold it as RIGHT.
        // The "OFF" argument ends up as the field "1".
        k.WriteText(2800, 100, heading, "ＭＳ ゴシック", 9, "", "黒", "OFF", "right", 0);
        k.WriteText(100, 200, "コード", "ＭＳ ゴシック", 9, "B", "黒", "OFF", "LEFT", 0);
        k.WriteText(600, 200, "データ名", "ＭＳ ゴシック", 9, "B", "黒", "OFF", "LEFT", 0);
        k.WriteLine(100, 260, 2800, 260, 4, 0, "黒", false);
        for (int row = 0; row < 2; ++row) {
            int y = 300 + row * 60;
            // Width 6 exercises the padding inside a real record: page 2, row 0 has the value 20,
            // which is written as four blanks and "20".
            k.WriteText(100, y, std::to_string(page * 10 + row), "ＭＳ ゴシック", 9, "", "黒", "OFF", "RIGHT", 6);
            // The text contains ";", the character that ends a field in the file. Written
            // unchanged it would shift the fields behind it.
            k.WriteText(600, y, "株式会社;見本商事", "ＭＳ ゴシック", 9, "", "黒", "OFF", "LEFT", 0);
            // This colour goes in as a decimal number, not as a colour name: 0x808080 is written
            // as 8421504.
            k.WriteLine(100, y + 50, 2800, y + 50, 0, 2, std::to_string(k.UserColor1()), false);
        }
    }
    k.CloseDataFile();
}

}  // namespace

// Sets the properties first, writes three pages, then checks the result from the outside in: file
// name, raw bytes, header lines, page marks and finally the records of page 2. The properties must
// be set before the writing starts because their values are copied into the header.
TEST(TKalto512, DataListReportWritesTheFileAsTheReadersExpect) {
    printtest::ProgramPrintBlock block;
    printtest::FakePrinter printer;
    // Declared after the printer, so it is destroyed first, while the fake printer still exists.
    printtest::PrinterScope scope(printer);
    testsupport::TempDir dir;
    TKalto512 k;
    k.setTitle("印刷プレビュー");
    k.setDataFile((dir.path() / "データリスト.TMP").string());
    k.setFormFile("");
    k.setPaperSize(9);
    k.setOrientation(1);
    k.setTopMargin(0);
    k.setLeftMargin(0);
    k.setZoom(10);
    // The three colours are given as numbers and come back in the header as "$" and six
    // hexadecimal digits. The second user colour is left alone and appears as $000000.
    k.setUserColor1(0x808080);
    k.setNetColor1(0xE0E0E0);
    k.setNetColor2(0xA0A0A0);
    k.setPrintFom(false);
    k.setModeSw(false);
    k.setPermit(true);
    writeDataList(k, 3);

    // The temporary name: "~", hexadecimal digits and ".TMP" in the folder of the old name.
    fs::path file = k.DataFile();
    EXPECT_EQ(file.parent_path(), dir.path());
    std::string name = file.filename().string();
    EXPECT_EQ(name.front(), '~');
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
    // The number starts at 1 and the two EndPage calls raise it to 3; closing the file does not
    // count as a page end.
    EXPECT_EQ(k.PageNo(), 3);

    std::string bytes = testsupport::readFile(file);
    // The signature takes 70 bytes, and its CR LF makes up the 72 compared here.
    EXPECT_EQ(bytes.substr(0, 72), std::string(kKaltoSignature) + "\r\n");
    // Searching the raw bytes checks the CP932 encoding and the CR LF line end, which the
    // comparisons of decoded lines below do not show.
    EXPECT_NE(bytes.find(text::toCp932("TEXT;100;200;コード;ＭＳ ゴシック;9;B;黒;1;LEFT;0;0;\r\n")), std::string::npos);

    auto lines = readCp932Lines(file);
    // The order of the lines counts as well as their content. Together with the signature and the
    // end line the header has 26 lines, the number the blank-page test uses as its offset.
    std::vector<std::string> header{
        std::string(kKaltoSignature),
        "*[SETTING]",
        "*PATH=" + dir.path().string(),
        "*VERSION=VCL.2.5",
        "*DATE=" + today(),
        "*TITLE=印刷プレビュー",
        "*FORMFILE=",
        "*PAPERSIZE=9",
        "*OUTPUTPAPER=0",
        "*ORIENTATION=1",
        "*TOPMARGIN=0",
        "*LEFTMARGIN=0",
        "*FORMTOPMARGIN=0",
        "*FORMLEFTMARGIN=0",
        "*NETC1=$E0E0E0",
        "*NETC2=$A0A0A0",
        "*USERC1=$808080",
        "*USERC2=$000000",
        "*FORMPRINT=FALSE",
        "*COPIES=1",
        "*PAGENOSWITCH=FALSE",
        "*PAGENOLEFT=0",
        "*PAGENOTOP=0",
        "*PAGENOALIGNMENT=2",
        "*PAGENOFORMAT=(%d/%d)",
        std::string(kKaltoHeaderEnd),
    };
    // Stops the test if the file is too short, because the range built on the next line would
    // otherwise run past the end of the vector.
    ASSERT_GT(lines.size(), header.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(header.size())), header);

    // Three pages: two page ends, none after the last page.
    int ends = 0;
    for (const auto& l : lines) ends += l == "E;";
    EXPECT_EQ(ends, 2);
    // CountPageEnds yields the number of pages rather than of "E;" lines: two marks plus the
    // unfinished last page make 3.
    EXPECT_EQ(CountPageEnds(lines), 3);
    EXPECT_NE(lines.back(), "E;");

    // The slice runs up to the first line of page 3, so the "E;" that closes page 2 is its last
    // element.
    std::vector<std::string> page2(lines.begin() + static_cast<long>(PageStartLine(lines, 2)),
                                   lines.begin() + static_cast<long>(PageStartLine(lines, 3)));
    // One heading, two column titles and one rule, then two rows of three records, make 10; the
    // page end is the eleventh.
    ASSERT_EQ(page2.size(), 11u);
    EXPECT_EQ(page2[0], "TEXT;2800;100;PAGE    2;ＭＳ ゴシック;9;;黒;1;RIGHT;0;0;");
    EXPECT_EQ(page2[3], "LINE;100;260;2800;260;4;0;黒;");
    // The code cell right-justified to six bytes; the ";" of a text became ":".
    EXPECT_EQ(page2[4], "TEXT;100;300;    20;ＭＳ ゴシック;9;;黒;1;RIGHT;0;0;");
    EXPECT_EQ(page2[5], "TEXT;600;300;株式会社:見本商事;ＭＳ ゴシック;9;;黒;1;LEFT;0;0;");
    // The separator of the first row: y is 300 + 50, the width 0, the style 2 and the colour the
    // decimal form of 0x808080.
    EXPECT_EQ(page2[6], "LINE;100;350;2800;350;0;2;8421504;");
    EXPECT_EQ(page2[10], "E;");
    // The renderer's split gives every field back.
    PrintRecord r = SplitRecord(PrepareRecordLine(page2[4]));
    EXPECT_EQ(r.kind, "TEXT");
    // Twelve items end in ";", and the first is the kind, which leaves 11 fields. The empty font
    // style must survive as a field of its own; if it were dropped, index 7 would give the
    // alignment instead of "1". The leading blanks of the code cell must survive too.
    ASSERT_EQ(r.fields.size(), 11u);
    EXPECT_EQ(r.fields[2], "    20");
    EXPECT_EQ(r.fields[7], "1");
}

// Widths count CP932 bytes, not characters. LEFT and an empty alignment pad and cut at the right
// end, RIGHT does both at the left end, CENTER leaves a short text as it is, and width 0 switches
// padding and cutting off. The ";" is replaced even at width 0.
TEST(TKalto512, TextPadding) {
    printtest::ProgramPrintBlock block;
    struct Case {
        const char* text;
        const char* alignment;
        int width;
        const char* expected;
    };
    // The double-byte cases show that a cut result need not fill the width. Cutting a six-byte
    // text to 3 from the left keeps one whole character, 2 bytes. Cutting from the right leaves
    // half a character in front, which is replaced by a blank, so the result is again 3 bytes
    // long.
    for (const Case& c : {
             Case{"abc", "RIGHT", 5, "  abc"},
             {"abc", "LEFT", 5, "abc  "},
             {"abc", "", 5, "abc  "},
             {"abc", "CENTER", 5, "abc"},
             {"abc", "RIGHT", 0, "abc"},
             {"abcdef", "LEFT", 4, "abcd"},
             {"abcdef", "RIGHT", 4, "cdef"},
             {"あいう", "LEFT", 4, "あい"},
             {"あいう", "LEFT", 3, "あ"},     // the cut would split "い": one byte fewer
             {"あいう", "RIGHT", 3, " う"},   // nor is half of "い" kept at the left edge
             {"aあ", "LEFT", 2, "a"},
             {"a;b", "LEFT", 0, "a:b"},
             {"ｱｲｳ", "RIGHT", 4, " ｱｲｳ"},   // half-width kana are one byte each
         })
        EXPECT_EQ(TKalto512::PrepareText(c.text, c.alignment, c.width), c.expected)
            << c.text << " " << c.alignment << " " << c.width;
    // Padding stops above 126 bytes; cutting does not.
    EXPECT_EQ(TKalto512::PrepareText("abc", "LEFT", 126), "abc" + std::string(123, ' '));
    // One byte above the padding limit the text comes back unchanged instead of being padded to
    // the limit.
    EXPECT_EQ(TKalto512::PrepareText("abc", "LEFT", 127), "abc");
    EXPECT_EQ(TKalto512::PrepareText(std::string(200, 'x'), "LEFT", 150), std::string(150, 'x'));
}

// Shows how the setters treat values out of range. They raise nothing, but they do not all react
// alike: several keep the previous value, while the ratios and the colour mode fall back to a
// fixed one. A caller therefore has to read the property back to know what took effect.
TEST(TKalto512, PropertyRules) {
    printtest::ProgramPrintBlock block;
    printtest::FakePrinter printer;
    printtest::PrinterScope scope(printer);
    TKalto512 k;
    EXPECT_EQ(k.PaperSize(), 9);
    EXPECT_EQ(k.PrintQuality(), 0);
    EXPECT_EQ(k.Duplex(), 0);
    EXPECT_FALSE(k.ModeSw());
    EXPECT_TRUE(k.DelFile());
    // Both values lie just outside the range and are ignored, so the initial 1 stays; 99 is the
    // highest number accepted.
    k.setCopie(0);
    k.setCopie(100);
    EXPECT_EQ(k.Copie(), 1);
    k.setCopie(99);
    EXPECT_EQ(k.Copie(), 99);
    // 4 and 21 are ignored and leave the 10; 20 is still accepted.
    k.setZoom(4);
    k.setZoom(21);
    EXPECT_EQ(k.Zoom(), 10);
    k.setZoom(20);
    EXPECT_EQ(k.Zoom(), 20);
    struct Ratio {
        int set, got;
    };
    // Small values from -50 to 50 are offsets from 1000, so 20 gives 1020 and -50 gives 950, while
    // 1040 is taken as it stands. Other values give 1000 and not the previous ratio: 500 comes
    // right after 1040 and still yields 1000.
    for (const Ratio& r : {Ratio{20, 1020}, {1040, 1040}, {500, 1000}, {-50, 950}, {50, 1050}, {51, 1000}, {949, 1000}}) {
        k.setVRATIO(r.set);
        k.setHRATIO(r.set);
        EXPECT_EQ(k.VRATIO(), r.got) << r.set;
        EXPECT_EQ(k.HRATIO(), r.got) << r.set;
    }
    k.setColorMode(2);
    EXPECT_EQ(k.ColorMode(), 2);
    // An unknown mode resets the property to 0; it does not keep the 2 set before.
    k.setColorMode(3);
    EXPECT_EQ(k.ColorMode(), 0);
    k.setDuplex(2);
    // Although 0 is the initial value, it cannot be set again: the 2 remains.
    k.setDuplex(0);
    EXPECT_EQ(k.Duplex(), 2);
    k.setScale(49);
    k.setScale(151);
    EXPECT_EQ(k.Scale(), 100);
    k.setPrintQuality(-5);
    // Of these three values -2 alone is taken. Neither -5 before it nor 0 after it has an effect.
    k.setPrintQuality(-2);
    k.setPrintQuality(0);
    EXPECT_EQ(k.PrintQuality(), -2);
    k.setCollate(2);
    EXPECT_EQ(k.Collate(), 0);
    k.setOrientation(1);
    k.setOrientation(2);
    EXPECT_EQ(k.Orientation(), 1);
    k.setPageBangoAlignment(TAlignment::taCenter);
    EXPECT_EQ(k.PageBangoAlignment(), TAlignment::taCenter);
    k.setPageBangoAlignment(TAlignment::taLeftJustify);
    EXPECT_EQ(k.PageBangoAlignment(), TAlignment::taLeftJustify);
}

// A format is kept if it has one or two plain %d markers, in capital or small letters. Widths,
// precisions, other conversions, a third marker or no marker at all bring back the default
// "(%d/%d)" and switch page numbers off.
TEST(TKalto512, PageNumberFormats) {
    printtest::ProgramPrintBlock block;
    TKalto512 k;
    struct Case {
        const char* format;
        bool kept;
        int markers;
    };
    // In the case with %0:d the index leads back to the first argument, so two placeholders need
    // one value and the marker count is 1. The long index in the case before it does not fit an
    // int and makes the format invalid.
    for (const Case& c : {Case{"- %d -", true, 1}, {"%d / %D", true, 2}, {"%3d頁", false, 2}, {"頁", false, 2},
                          {"%d-%d-%d", false, 2}, {"[%.3d]", false, 2}, {"%s %d", false, 2},
                          {"%d %99999999999:d", false, 2}, {"%d %0:d", true, 1}, {"%d %f", false, 2}}) {
        // Switched on again for each case, so that a false afterwards can come from the format
        // setter alone.
        k.setPageBango(true);
        k.setPageBangoFormat(c.format);
        EXPECT_EQ(k.PageBangoFormat(), c.kept ? std::string(c.format) : std::string("(%d/%d)")) << c.format;
        EXPECT_EQ(k.PageBango(), c.kept) << c.format;
        // A rejected format reports 2 because the count belongs to the default that replaced it.
        EXPECT_EQ(k.PageBangoMarkers(), c.markers) << c.format;
    }
}

// The formatter takes more than the property does: widths, left alignment, precision and %x work
// here although the property turns some of them down.
TEST(TKalto512, PageNumberTextFormatting) {
    printtest::ProgramPrintBlock block;
    // An empty result means an invalid format or too few arguments; it is turned into a visible
    // text so that both outcomes compare as strings.
    auto fmt = [](const char* f, std::vector<int> args) { return FormatIntegers(f, args).value_or("<invalid>"); };
    EXPECT_EQ(fmt("(%d/%d)", {3, 12}), "(3/12)");
    EXPECT_EQ(fmt("[%3d]", {7}), "[  7]");
    EXPECT_EQ(fmt("[%-3d]", {7}), "[7  ]");
    // A precision fills with zeros, where the width in the cases above fills with blanks.
    EXPECT_EQ(fmt("%.3d頁", {7}), "007頁");
    EXPECT_EQ(fmt("%x %%", {31}), "1F %");
    EXPECT_EQ(fmt("%d %d", {1}), "<invalid>");
    // A single "%" at the end is an unfinished marker and makes the whole format invalid.
    EXPECT_EQ(fmt("%d%", {1}), "<invalid>");
}

TEST(TKalto512, HeaderOncePerFileAndBlankPageMark) {
    printtest::ProgramPrintBlock block;
    testsupport::TempDir dir;
    TKalto512 k;
    k.setDataFile(dir.file("p.dat").string());
    // With this setting a page that ends without any record gets a tiny white box before its "E;".
    // Page 1 is left empty here to bring that about.
    k.setBlankPage(1);
    k.OpenDataFile(false);
    // Asking for the header explicitly must not lead to a second one, neither here nor after the
    // page end.
    k.WriteHeader();
    k.EndPage();
    k.WriteBox(1, 2, 3, 4, 5, 6, "赤", "UCOLOR1", 7);
    // The last argument turns the record kind from LINE into ELINE; the fields stay the same.
    k.WriteLine(1, 2, 3, 4, 5, 0, "40", true);
    k.CloseDataFile();
    auto lines = readCp932Lines(dir.file("p.dat"));
    int signatures = 0;
    for (const auto& l : lines) signatures += l == kKaltoSignature;
    EXPECT_EQ(signatures, 1);
    // 26 header lines, then the blank-page box, the page end, the box and the line.
    ASSERT_EQ(lines.size(), 26u + 4u);
    EXPECT_EQ(lines[26], "BOX;100;100;101;101;0;0;黒;白;1;");
    EXPECT_EQ(lines[27], "E;");
    EXPECT_EQ(lines[28], "BOX;1;2;3;4;5;6;赤;UCOLOR1;7;");
    EXPECT_EQ(lines[29], "ELINE;1;2;3;4;5;0;40;");
    EXPECT_EQ(k.PageNo(), 2);
}

// A report replaces the file of that name when it closes without an error. After a failed write
// the component stays in the failed state until CloseDataFile, which drops the new report without
// raising.
TEST(TKalto512, AFailedWriteKeepsThePreviousFile) {
    printtest::ProgramPrintBlock block;
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("old.dat"), "previous report\r\n");
    TKalto512 k;
    k.setDataFile(dir.file("old.dat").string());
    EXPECT_THROW(k.WriteText(0, 0, "x", "", 10, "", "黒", "OFF", "LEFT", 0), EInOutError);  // not open
    k.OpenDataFile(false);
    // A good record goes first, so a partly written report is what has to be discarded.
    k.WriteText(0, 0, "fine", "", 10, "", "黒", "OFF", "LEFT", 0);
    // A character that CP932 cannot hold is an error at the boundary, not a silent "?".
    EXPECT_THROW(k.WriteText(0, 0, "emoji 😀", "", 10, "", "黒", "OFF", "LEFT", 0), EInOutError);
    // Even a call that needs no conversion fails now, because the earlier error still stands.
    EXPECT_THROW(k.EndPage(), EInOutError);
    k.CloseDataFile();
    EXPECT_EQ(testsupport::readFile(dir.file("old.dat")), "previous report\r\n");
    // So does a padded text that CP932 cannot hold.
    k.OpenDataFile(false);
    // Width 8 sends the character through the padding step, which must not hide the conversion
    // error.
    EXPECT_THROW(k.WriteText(0, 0, "😀", "", 10, "", "黒", "OFF", "LEFT", 8), EInOutError);
    k.CloseDataFile();
    EXPECT_EQ(testsupport::readFile(dir.file("old.dat")), "previous report\r\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left behind

    // The next report on the same component writes normally.
    k.OpenDataFile(false);
    // Opening again has cleared the error, so this report does replace the old content.
    k.WriteText(0, 0, "新しい", "", 10, "", "黒", "OFF", "LEFT", 0);
    k.CloseDataFile();
    EXPECT_EQ(readCp932Lines(dir.file("old.dat")).back(), "TEXT;0;0;新しい;;10;;黒;1;LEFT;0;0;");
}

// The document name is chosen in the order document title, title, fixed default. The same block is
// filled again and again, so each call must overwrite what the previous one left.
TEST(TKalto512, BlockFilledForPreviewAndPrint) {
    printtest::ProgramPrintBlock block;
    TKalto512 k;
    TK512DEF b;
    k.FillBlock(b);
    EXPECT_EQ(b.DocName, "KALTO512-VCL.2.5");
    k.setTitle("残高一覧");
    k.FillBlock(b);
    EXPECT_EQ(b.DocName, "残高一覧");
    k.setDocTitle("文書");
    k.setLeftMargin(50);
    k.setEvenLeftMargin(80);
    k.setCopie(3);
    k.setPageBangoFormat("%d頁");
    k.FillBlock(b);
    EXPECT_EQ(b.DocName, "文書");
    // The shift is the even margin minus the left margin: 80 - 50 = 30.
    EXPECT_EQ(b.EvenPageShift, 30);
    EXPECT_EQ(b.Copies, 3);
    EXPECT_EQ(b.PaperSize, 9);
    EXPECT_FALSE(b.ModeSw);
    EXPECT_EQ(b.PageBango.Format, "%d頁");
    EXPECT_EQ(b.PageBango.MarkerCount, 1);
    // An even margin of 0 means no separate margin, so the shift is 0 and not 0 - 50 = -50.
    k.setEvenLeftMargin(0);
    k.FillBlock(b);
    EXPECT_EQ(b.EvenPageShift, 0);
}

// Replaces both entries with callbacks to see what is handed over. Preview passes the shared
// K512Def and Print a block of its own; the callback's return value becomes PreviewCloseNum, and 1
// makes the call return true.
TEST(TKalto512, PreviewAndPrintHandOverAndCleanUp) {
    printtest::ProgramPrintBlock block;
    printtest::FakePrinter printer;
    printer.index = 1;
    printer.mode.Copies = 4;
    printtest::PrinterScope scope(printer);
    testsupport::TempDir dir;
    TKalto512 k;
    EXPECT_EQ(k.PrinterNum(), 1);
    k.setDataFile(dir.file("list.TMP").string());
    writeDataList(k, 1);
    // A picture beside the data file; the cleanup after the preview has to remove it as well.
    testsupport::writeFile(dir.file("CHART.WMF"), "x");

    TK512DEF seen;
    SetPreviewEntry([&](TK512DEF& b) {
        // Copied, so the checks after Preview has returned still see the block as it was handed
        // over.
        seen = b;
        EXPECT_EQ(&b, &K512Def);
        return 1;  // the user asked for the next report
    });
    k.setPageBango(true);
    EXPECT_TRUE(k.Preview());
    EXPECT_EQ(k.PreviewCloseNum(), 1);
    EXPECT_EQ(seen.DataFile, k.DataFile());
    EXPECT_FALSE(fs::exists(k.DataFile()));
    EXPECT_FALSE(fs::exists(dir.file("CHART.WMF")));
    // Page numbers were switched on just before the call; the preview switches them off for the
    // next report.
    EXPECT_FALSE(k.PageBango());
    EXPECT_EQ(k.Copie(), 4);  // taken back from the printer

    SetPrintJobEntry([&](TK512DEF& b) {
        EXPECT_NE(&b, &K512Def);
        return 0;
    });
    // Without deletion the data file must outlive Print; the new report is needed because the
    // preview removed the first one.
    k.setDelFile(false);
    writeDataList(k, 1);
    EXPECT_FALSE(k.Print());
    EXPECT_EQ(k.PreviewCloseNum(), 0);
    EXPECT_TRUE(fs::exists(k.DataFile()));
    // The entries outlive this test, while the first callback refers to its local variables, so
    // they are taken out before the end.
    SetPreviewEntry(nullptr);
    SetPrintJobEntry(nullptr);
    // Without an installed entry nothing is shown.
    EXPECT_FALSE(k.Preview());
}

TEST(TKalto512, NoPrinterGivesPrinterNumberMinusOne) {
    printtest::ProgramPrintBlock block;
    printtest::FakePrinter printer;
    // The list is emptied before the component exists, so its first look at the printers already
    // finds none.
    printer.names.clear();
    printtest::PrinterScope scope(printer);
    TKalto512 k;
    EXPECT_EQ(k.PrinterNum(), -1);
}

// An unknown or empty name is ignored without an error and the initial font stays.
TEST(TKalto512, OcrFontTakesOnlyInstalledFonts) {
    printtest::ProgramPrintBlock block;
    TKalto512 k;
    std::string initial = k.OcrFontName();
    EXPECT_FALSE(initial.empty());
    k.setOcrFontName("No Such Font 4711");
    EXPECT_EQ(k.OcrFontName(), initial);
    k.setOcrFontName("");
    EXPECT_EQ(k.OcrFontName(), initial);
}
