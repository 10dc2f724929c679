// Form files read into their field-definition sets, and the form version.
#include "print/formfile.h"
#include "print/k512def.h"
#include "tests/core/scriptedui.h"
#include "tests/print/printtest.h"

#include <gtest/gtest.h>

namespace {

std::string fixture(const char* name) { return std::string(RENDO_SOURCE_DIR) + "/tests/fixtures/print/" + name; }

// Writes a form of the given lines and reads its definitions with offsets 0.
void readForm(const testsupport::TempDir& dir, const std::vector<std::string>& lines, int xs = 0, int ys = 0) {
    printtest::writeCp932Lines(dir.file("f.frm"), lines);
    ASSERT_TRUE(HensuuYomikomi(dir.file("f.frm").string(), xs, ys));
}

}  // namespace

TEST(FormFile, HandWrittenFormReadsIntoItsFieldSets) {
    printtest::ProgramPrintBlock block;
    ASSERT_TRUE(HensuuYomikomi(fixture("seikyu.frm"), 0, 0));
    EXPECT_EQ(LastFieldSet, 2);

    // Set 0: KINGAKU with an empty font, size 0 -> 12, style b -> B, red, no background, right.
    ASSERT_EQ(FindDataField(0, "kingaku"), 1);
    const TDataField& k = DataFields[0][1];
    EXPECT_EQ(k.Name, "KINGAKU");
    EXPECT_EQ(k.X, 100);
    EXPECT_EQ(k.Y, 200);
    EXPECT_EQ(k.FontName, "");
    EXPECT_EQ(k.FontSize, 12);
    EXPECT_EQ(k.Style, "B");
    EXPECT_EQ(k.Color, 0x0000FF);
    EXPECT_EQ(k.BackColor, 1);
    EXPECT_EQ(k.Alignment, 2);
    EXPECT_EQ(k.Width, 0);

    const TDataField& t = DataFields[0][FindDataField(0, "TOKUISAKI")];
    EXPECT_EQ(t.FontName, "ＭＳ ゴシック");
    EXPECT_EQ(t.FontSize, 11);
    EXPECT_EQ(t.BackColor, 0xFFFFFF);
    EXPECT_EQ(t.Alignment, 0);
    EXPECT_EQ(t.Width, 400);
    EXPECT_EQ(t.Once, 1);
    EXPECT_EQ(t.Center, 1);

    // "行間" sets the line pitch in entry 0 and takes no named entry.
    EXPECT_EQ(DataFields[0][0].Width, 45);
    EXPECT_EQ(DataFields[0][3].Name, "");
    EXPECT_EQ(FindDataField(0, "行間"), 0);

    // Two "$" lines of one name keep one entry, marked repeated.
    EXPECT_EQ(TotalFields[0][0].Name, "GOUKEI");
    EXPECT_TRUE(TotalFields[0][0].Repeated);
    EXPECT_EQ(TotalFields[0][1].Name, "SYOUHIZEI");
    EXPECT_FALSE(TotalFields[0][1].Repeated);
    EXPECT_EQ(TotalFields[0][1].Y, 2800);
    EXPECT_EQ(TotalFields[0][2].Name, "");

    // Set 1: the second page's fields and its pitch from a "0" line.
    EXPECT_EQ(FindDataField(1, "HINMEI"), 1);
    EXPECT_EQ(DataFields[1][1].Color, 0xFF0000);
    EXPECT_EQ(DataFields[1][1].BackColor, 1);
    EXPECT_EQ(DataFields[1][2].Name, "SURYO");
    EXPECT_EQ(DataFields[1][2].Alignment, 2);
    EXPECT_EQ(DataFields[1][0].Width, 50);
    EXPECT_EQ(TotalFields[1][0].Name, "SYOKEI");
    EXPECT_EQ(FindDataField(1, "KINGAKU"), 0);
    EXPECT_EQ(FindDataField(1, ""), 0);  // not the first unused entry

    // Set 2: a line that stops after its name reads as if it ended with ";0;".
    EXPECT_EQ(DataFields[2][1].Name, "HIKAE");
    EXPECT_EQ(DataFields[2][1].FontName, "0");
    EXPECT_EQ(DataFields[2][1].FontSize, 12);

    ReadFormVersion(fixture("seikyu.frm"));
    EXPECT_DOUBLE_EQ(FormVersion, 1.2);
}

TEST(FormFile, PageEndsMakeTheSets) {
    testsupport::TempDir dir;
    readForm(dir, {"&;1;1;A;", "BOX;1;1;2;2;"});
    EXPECT_EQ(LastFieldSet, 0);
    readForm(dir, {"&;1;1;A;", "E;", "&;1;1;B;", "E;", "&;1;1;C;"});
    EXPECT_EQ(LastFieldSet, 2);
    EXPECT_EQ(FindDataField(2, "C"), 1);
    // Closing the last page with "E;" counts one more set, which stays empty.
    readForm(dir, {"&;1;1;A;", "E;", "&;1;1;B;", "e;"});
    EXPECT_EQ(LastFieldSet, 2);
    EXPECT_EQ(DataFields[2][1].Name, "");
    // After the fifth "E" nothing more is read.
    readForm(dir, {"E;", "E;", "E;", "E;", "&;1;1;LAST;", "E;", "&;1;1;AFTER;"});
    EXPECT_EQ(LastFieldSet, 5);
    EXPECT_EQ(FindDataField(4, "LAST"), 1);
    for (int s = 0; s < kFieldSets; ++s) EXPECT_EQ(FindDataField(s, "AFTER"), 0);
}

TEST(FormFile, OffsetsCommentsAndUnknownKinds) {
    testsupport::TempDir dir;
    readForm(dir, {"* &;1;1;COMMENT;", "TEXT;1;1;x;", "&;100;200;name;", "$;10;20;tot;", "$;5;5;;", "XYZ;1;"}, 30, -40);
    EXPECT_EQ(FindDataField(0, "COMMENT"), 0);
    EXPECT_EQ(DataFields[0][1].X, 130);
    EXPECT_EQ(DataFields[0][1].Y, 160);
    EXPECT_EQ(TotalFields[0][0].X, 40);
    EXPECT_EQ(TotalFields[0][0].Y, -20);
    EXPECT_EQ(TotalFields[0][1].Name, "");  // an empty total name adds nothing
    EXPECT_EQ(DataFields[0][1].FontSize, 12);
    // A second definition of a name adds an entry; the first is found.
    readForm(dir, {"&;1;1;DUP;", "&;2;2;DUP;"});
    EXPECT_EQ(FindDataField(0, "dup"), 1);
    EXPECT_EQ(DataFields[0][2].Name, "DUP");
}

TEST(FormFile, FieldsBeyondTheHundredthAreFoundAndReset) {
    testsupport::TempDir dir;
    std::vector<std::string> lines;
    for (int i = 1; i <= 205; ++i) lines.push_back("&;" + std::to_string(i) + ";0;F" + std::to_string(i) + ";");
    lines.push_back("&;0;0;行間;;;;;;;30;");  // too late: the named entries are used up
    readForm(dir, lines);
    EXPECT_EQ(FindDataField(0, "F100"), 100);
    EXPECT_EQ(FindDataField(0, "F101"), 101);
    EXPECT_EQ(FindDataField(0, "F199"), 199);
    EXPECT_EQ(DataFields[0][199].X, 199);
    EXPECT_EQ(FindDataField(0, "F200"), 0);  // a set holds 199 named fields
    EXPECT_EQ(DataFields[0][0].Width, 0);
    EXPECT_EQ(DataFields[0][200].Name, "");

    DataFields[0][150].Count = 3;
    DataFields[0][199].Count = 1;
    ResetFieldCounts(0);
    EXPECT_EQ(DataFields[0][150].Count, 0);
    EXPECT_EQ(DataFields[0][199].Count, 0);

    // A later reading (a sub-form) replaces every set.
    readForm(dir, {"&;1;1;ONLY;"});
    EXPECT_EQ(FindDataField(0, "F150"), 0);
    EXPECT_EQ(DataFields[0][150].Name, "");
    EXPECT_EQ(DataFields[0][150].FontName, "ＭＳ 明朝");
    EXPECT_EQ(DataFields[0][150].FontSize, 10);
}

TEST(FormFile, TotalFieldsRepeatAndLimit) {
    testsupport::TempDir dir;
    std::vector<std::string> lines;
    for (int i = 0; i < 160; ++i) lines.push_back("$;0;0;T" + std::to_string(i) + ";");
    lines.push_back("$;9;9;T150;");  // a repeat far down the set adds nothing
    for (int i = 160; i < 210; ++i) lines.push_back("$;0;0;T" + std::to_string(i) + ";");
    readForm(dir, lines);
    EXPECT_TRUE(TotalFields[0][150].Repeated);
    EXPECT_EQ(TotalFields[0][150].X, 0);
    EXPECT_EQ(TotalFields[0][160].Name, "T160");
    EXPECT_EQ(TotalFields[0][199].Name, "T199");
    EXPECT_EQ(TotalFields[0][200].Name, "");  // a set holds 200 total fields
}

TEST(FormFile, MissingFormLeavesEmptySetsWithoutAMessage) {
    testing_support::ScriptedPresenter ui;
    testsupport::TempDir dir;
    readForm(dir, {"&;1;1;A;", "E;", "&;1;1;B;"});
    EXPECT_TRUE(HensuuYomikomi(dir.file("nothing.frm").string(), 0, 0));
    EXPECT_EQ(LastFieldSet, 0);
    EXPECT_EQ(FindDataField(0, "A"), 0);
    EXPECT_TRUE(ui.shown.empty());
}

TEST(FormFile, UnreadableFormIsLoggedAndRaised) {
    printtest::DocumentsDir docs;
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("bad.frm"), "&;1;1;A;\r\n&;1;1;\x81\x20;\r\n");
    EXPECT_THROW(HensuuYomikomi(dir.file("bad.frm").string(), 0, 0), text::ConversionError);
    auto lines = docs.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("  ImageOut.HensuuYomikomi:"), std::string::npos);
}

TEST(FormFile, VersionLine) {
    testing_support::ScriptedPresenter ui;
    testsupport::TempDir dir;
    auto version = [&](const std::vector<std::string>& lines) {
        printtest::writeCp932Lines(dir.file("v.frm"), lines);
        ReadFormVersion(dir.file("v.frm").string());
        return FormVersion;
    };
    EXPECT_DOUBLE_EQ(version({R"(*VER="1.5" // 第2版)"}), 1.5);
    EXPECT_DOUBLE_EQ(version({"*VER=1.5"}), 0.5);
    EXPECT_DOUBLE_EQ(version({"*VER=1.5", R"(*VER=" 2.25 ")"}), 2.25);
    EXPECT_DOUBLE_EQ(version({R"(*VER="abc")", R"(*VER="0")", R"(VER="3")"}), 3.0);
    EXPECT_DOUBLE_EQ(version({R"(*ver="4")"}), 0.5);  // "VER" in upper case only
    EXPECT_DOUBLE_EQ(version({R"(// *VER="4")"}), 0.5);
    EXPECT_TRUE(ui.shown.empty());

    ReadFormVersion(dir.file("missing.frm").string());
    EXPECT_DOUBLE_EQ(FormVersion, 0.5);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "<" + dir.file("missing.frm").string() + "> が見つかりません。");
    ReadFormVersion("");
    EXPECT_EQ(ui.shown.size(), 1u);  // an empty name shows nothing
}

TEST(FormFile, FieldCursorSplitting) {
    std::string line = "text;a;;b";
    EXPECT_EQ(ReadKind(line), "TEXT");
    EXPECT_EQ(ReadField(line), "a");
    EXPECT_EQ(ReadField(line), "");
    EXPECT_EQ(ReadField(line), "b");
    EXPECT_EQ(ReadField(line), "");
    EXPECT_EQ(FieldCursor, line.size());
    EXPECT_EQ(ReadKind("VER=\"1\""), "VER=\"1\"");
    EXPECT_EQ(ReadField("a\"b\"c", '"'), "");  // the cursor is at the end of the previous line
    EXPECT_EQ(ReadKind("a\"b\"c"), "A\"B\"C");
}
