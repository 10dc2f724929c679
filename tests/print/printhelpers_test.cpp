// Print defaults and the small helpers of the print engine.
#include "print/k512def.h"
#include "print/printhelpers.h"
#include "tests/core/scriptedui.h"

#include <QRect>
#include "tests/print/printtest.h"

#include <gtest/gtest.h>

TEST(PrintDefaults, BlockStartsWithTheEngineDefaults) {
    printtest::ProgramPrintBlock block;
    const TK512DEF& d = K512Def;
    EXPECT_EQ(d.PrinterIndex, -1);
    EXPECT_EQ(d.PaperSize, 0);  // found by name, unlike the writer's 9
    EXPECT_EQ(d.PaperName, "A4");
    EXPECT_EQ(d.VRatio, 1000);
    EXPECT_EQ(d.PaperBin, 7);
    EXPECT_EQ(d.NetColor1, 0xC0C0C0);
    EXPECT_EQ(d.OcrGreen, 0x2CBE00);
    EXPECT_EQ(d.OcrPurple, 0x741A82);
    EXPECT_TRUE(d.PrintFom);
    EXPECT_TRUE(d.ModeSw);
    EXPECT_EQ(d.PrintQuality, -4);
    EXPECT_EQ(d.Duplex, 1);
    EXPECT_EQ(d.PaperLength, 2970);
    EXPECT_EQ(d.PaperWidth, 2100);
    EXPECT_FALSE(d.PageBango.Switch);
    EXPECT_EQ(d.PageBango.Alignment, 2);
    EXPECT_EQ(d.PageBango.FontName, "ＭＳ 明朝");
    EXPECT_EQ(d.PageBango.Format, "(%d/%d)");
    EXPECT_EQ(K512Version, "VCL.2.5");
}

TEST(PrintDefaults, LongPathsAndTitlesAreKeptWhole) {
    // The block holds texts whole: a long form path must not lose its tail.
    std::string longPath = "/srv/帳票/" + std::string(300, 'f') + "/form.frm";
    TK512DEF b;
    b.FormFile = longPath;
    TK512DEF copy = b;
    EXPECT_EQ(copy.FormFile, longPath);
}

TEST(PrintDefaults, InitAndDoneCountNestedStarts) {
    InitK512Def();
    K512Def.Title = "kept";
    InitK512Def();  // a later start changes nothing
    EXPECT_EQ(K512Def.Title, "kept");
    DoneK512Def();
    EXPECT_EQ(K512Version, "VCL.2.5");  // not the last end yet
    // Other tests of this binary started the module too: end every start.
    for (int i = 0; i < 100 && !K512Version.empty(); ++i) DoneK512Def();
    EXPECT_TRUE(K512Version.empty());
    EXPECT_TRUE(K512Def.Title.empty());
    InitK512Def();
    EXPECT_EQ(K512Version, "VCL.2.5");
    EXPECT_EQ(K512Def.PaperName, "A4");
    EXPECT_TRUE(K512Def.Title.empty());
    DoneK512Def();
}

TEST(PrintDefaults, MarkersAreCountedInEitherCase) {
    EXPECT_EQ(CountPageNumberMarkers("(%d/%D)"), 2);
    EXPECT_EQ(CountPageNumberMarkers("- %d -"), 1);
    EXPECT_EQ(CountPageNumberMarkers("page"), 0);
}

TEST(SplitLine, FieldsCommentsAndEmptyLines) {
    std::vector<std::string> f;
    // Four fields, an empty third one, a comment after the fourth.
    EXPECT_EQ(SplitLine("TEXT;10;;abc  // note", ";", f), 3);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], "TEXT");
    EXPECT_EQ(f[2], "");
    EXPECT_EQ(f[3], "abc  ");

    std::vector<std::string> untouched{"old"};
    EXPECT_EQ(SplitLine("// only a comment;a;b", ";", untouched), 0);
    ASSERT_EQ(untouched.size(), 1u);
    EXPECT_EQ(untouched[0], "old");

    EXPECT_EQ(SplitLine(";x", ";", f), 1);
    EXPECT_EQ(f[0], "");
    EXPECT_EQ(SplitLine("no delimiter", ";", f), 0);
    EXPECT_EQ(f[0], "no delimiter");
}

TEST(SplitLine, MoreThanAHundredFieldsAreAllKept) {
    std::string line = "K";
    for (int i = 1; i <= 150; ++i) line += ";" + std::to_string(i);
    std::vector<std::string> f;
    EXPECT_EQ(SplitLine(line, ";", f), 150);
    EXPECT_EQ(f[150], "150");
    EXPECT_EQ(GetLineField(line, ";", 120), "120");
}

TEST(SplitLine, GetLineFieldTrimsAndStopsAtTheLastField) {
    EXPECT_EQ(GetLineField("IMAGE;  a.bmp ;  c.jpg  ", ";", 2), "c.jpg");
    EXPECT_EQ(GetLineField("IMAGE;  a.bmp ;  c.jpg  ", ";", 3), "");
    EXPECT_EQ(GetLineField("IMAGE;x", ";", 0), "IMAGE");
    EXPECT_EQ(GetLineField("", ";", 0), "");
}

TEST(PrintHelpers, SafeStrToFloat) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"1.5", 1.5}, {" 2 ", 2}, {"-0.25", -0.25}, {"+3", 3}, {"abc", 0}, {"", 0},
                          {"1.5x", 0}, {"1e2", 100}})
        EXPECT_DOUBLE_EQ(SafeStrToFloat(c.text), c.value) << c.text;
}

TEST(PrintHelpers, ChartHooksWithoutAChartForm) {
    EXPECT_TRUE(ChartFileOk("/no/such/chart.wmf"));
    EXPECT_FALSE(SaveChartPicture("/tmp/never-written.wmf"));
    PaintChart(nullptr, {}, 0);  // nothing to draw, nothing to fail
}

TEST(PrintHelpers, SpecialFolders) {
    testing_support::ScriptedPresenter ui;
    printtest::DocumentsDir docs;
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), docs.path().string());
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(GetSpecialFolder(0x7777), "");
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, ui::MsgKind::Error);
}
