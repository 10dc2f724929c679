// The reading rules of print-data files: signature, header keys, page ends and record splitting.
#include "print/printdatafile.h"
#include "tests/print/printtest.h"

#include <gtest/gtest.h>

TEST(PrintDataFile, SignatureLines) {
    EXPECT_EQ(kKaltoSignature.size(), 70u);
    EXPECT_EQ(kKaltoHeaderEnd.size(), 70u);
    EXPECT_TRUE(IsPrintDataSignature(kKaltoSignature));
    EXPECT_TRUE(IsPrintDataSignature("*KALTO512* anything"));
    EXPECT_FALSE(IsPrintDataSignature("*KALTO51"));
    EXPECT_FALSE(IsPrintDataSignature("*kalto512*"));
}

TEST(PrintDataFile, HeaderKeysByPrefix) {
    std::vector<std::string> lines{std::string(kKaltoSignature), "*PAPERSIZE= 12 ", "*PAPERSIZE=9", "*NETC1=$00C0C0",
                                   "*ORIENTATION=x", "*FORMFILE=/f/帳票.frm", "*topmargin=5"};
    EXPECT_EQ(HeaderInt(lines, "*PAPERSIZE=", 9), 12);  // the first line wins, trimmed
    EXPECT_EQ(HeaderInt(lines, "*NETC1=", 0), 0x00C0C0);
    EXPECT_EQ(HeaderInt(lines, "*ORIENTATION=", 7), 7);
    EXPECT_EQ(HeaderInt(lines, "*OUTPUTPAPER=", 9), 9);
    EXPECT_EQ(HeaderInt(lines, "*TOPMARGIN=", 3), 3);  // case matters
    EXPECT_EQ(HeaderValue(lines, "*FORMFILE="), "/f/帳票.frm");
    EXPECT_EQ(HeaderValue(lines, "*TITLE="), "");
}

TEST(PrintDataFile, PageEndsAndPages) {
    // Only lines beginning "E;" (either case) count; a bare "E" ends a page when drawn but is
    // not counted.
    std::vector<std::string> lines{"TEXT;1;1;a;", "E;", "TEXT;1;1;b;", "e;", "TEXT;1;1;c;", "E", "TEXT;1;1;d;"};
    EXPECT_EQ(CountPageEnds(lines), 3);
    EXPECT_EQ(PageStartLine(lines, 1), 0u);
    EXPECT_EQ(PageStartLine(lines, 2), 2u);
    EXPECT_EQ(PageStartLine(lines, 3), 4u);
    EXPECT_EQ(PageStartLine(lines, 9), lines.size());

    std::size_t pos = 4;
    bool eof = false;
    auto page = ReadPageLines(lines, pos, eof);
    ASSERT_EQ(page.size(), 2u);  // the bare "E" ends the page
    EXPECT_EQ(page[1], "E;");
    EXPECT_FALSE(eof);
    page = ReadPageLines(lines, pos, eof);
    EXPECT_TRUE(eof);
    ASSERT_EQ(page.size(), 1u);

    // A file whose last line is "E;" ends with an empty page.
    std::vector<std::string> trailing{"TEXT;1;1;a;", "E;"};
    EXPECT_EQ(CountPageEnds(trailing), 2);
    pos = 2;
    EXPECT_TRUE(ReadPageLines(trailing, pos, eof).empty());
    EXPECT_TRUE(eof);
}

TEST(PrintDataFile, RecordsAreSplitLikeTheRenderer) {
    // Lower-case kind, no closing ";", a double quote inside the text.
    PrintRecord r = SplitRecord(PrepareRecordLine(R"(text;10;20;say "hi";;12)"));
    EXPECT_EQ(r.kind, "TEXT");
    ASSERT_EQ(r.fields.size(), 5u);
    EXPECT_EQ(r.fields[2], "say hi");
    EXPECT_EQ(r.fields[3], "");
    EXPECT_EQ(r.fields[4], "12");
    EXPECT_EQ(r.field(9), "");
    // Values keep their spaces.
    EXPECT_EQ(SplitRecord("TEXT; 1 ;x;").fields[0], " 1 ");
    EXPECT_EQ(SplitRecord("E;").kind, "E");
    EXPECT_TRUE(SplitRecord("E;").fields.empty());
}

TEST(PrintDataFile, LinesComeFromCp932) {
    testsupport::TempDir dir;
    printtest::writeCp932Lines(dir.file("d.dat"), {std::string(kKaltoSignature), "TEXT;0;0;～－①;"});
    auto lines = ReadPrintFileLines(dir.file("d.dat"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "TEXT;0;0;～－①;");
    // LF-only lines and a last line without a break are read as well.
    testsupport::writeFile(dir.file("lf.dat"), "A;\nB;\r\nC;");
    EXPECT_EQ(ReadPrintFileLines(dir.file("lf.dat")), (std::vector<std::string>{"A;", "B;", "C;"}));
    EXPECT_THROW(ReadPrintFileLines(dir.file("missing.dat")), std::system_error);
}

TEST(PrintDataFile, AFilePastTheBoundIsRefusedBeforeItIsRead) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("big.dat"), std::string(kKaltoSignature) + "\r\n");
    {
        std::filesystem::resize_file(dir.file("big.dat"), kMaxPrintFileBytes + 1);
        PrintTextFile f;
        EXPECT_FALSE(f.open(dir.file("big.dat")));
        EXPECT_TRUE(f.tooLarge());
        EXPECT_TRUE(f.eof());
        try {
            ReadPrintFileLines(dir.file("big.dat"));
            ADD_FAILURE() << "read";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EFBIG) << e.what();
        }
    }
    // at the bound it is read
    std::filesystem::resize_file(dir.file("big.dat"), kMaxPrintFileBytes);
    PrintTextFile f;
    EXPECT_TRUE(f.open(dir.file("big.dat")));
    EXPECT_FALSE(f.tooLarge());
    EXPECT_EQ(f.readLine(), kKaltoSignature);
}
