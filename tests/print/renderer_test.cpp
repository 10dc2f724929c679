// The page renderer and the page operations: positions at device scale, text alignment, page
// counts of form and data, positioning, orientations, paper ratios and page numbering.
#include "print/formfile.h"
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/printdevice.h"
#include "tests/print/printtest.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// The renderer works from global state, so SetUp puts the margins, ratios, page number, paper and
// print block back to known values before each test; otherwise the positions checked would depend
// on which test ran before.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        InitK512Def();
        K512Def = TK512DEF{};
        ImageOutStart();
        PageLeft = PageTop = EvenPageShift = 0;
        // 1000 leaves positions unscaled: 100 units land on device unit 236 at 600 dots per inch.
        VRatio = HRatio = 1000;
        CurPageNo = 1;
        PaperMode = 0;
        SetPrinterPaper(9);
        SetPrinterOrientation(0);
    }
    void TearDown() override { DoneK512Def(); }
    fs::path file(const std::string& name, const std::vector<std::string>& lines) {
        fs::path p = dir.path() / name;
        printtest::writeCp932Lines(p, lines);
        return p;
    }
    // Draws the page onto a white picture at 600 dots per inch, zoom 10.
    QImage draw(const std::vector<std::string>& lines, int w = 700, int h = 400) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        PrintTextFile f;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a picture.
        EXPECT_TRUE(f.open(file("page.txt", lines)));
        QPainter p(&img);
        DrawTarget t{&p, false};
        // Positions are in tenths of a millimetre, 254 to the inch, so 600 / 254.0 is the number
        // of device units in one of them, about 2.36.
        DrawPage("DAT", f, t, 600, 600 / 254.0, 600 / 254.0, 10, false, 0, 0, 0);
        return img;
    }
    static bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }
    // Device units of a position at 600 dots per inch.
    static int rnd600(int v) { return static_cast<int>(std::lround(v * 600 / 254.0)); }
    printtest::DocumentsDir docs;
    testsupport::TempDir dir{"rendo-render"};
};

// The ends 100 and 200 become 236 and 472. The probes sit just inside both ends and four units
// outside them, then six rows above and below the line at 236.
TEST_F(Renderer, LineLandsOnDeviceUnitsAt600DpiAndZoom10) {
    QImage img = draw({"LINE;100;100;200;100;1;0;黒;", "E;"});
    EXPECT_TRUE(dark(img, 237, 236));
    EXPECT_TRUE(dark(img, 350, 236));
    EXPECT_TRUE(dark(img, 471, 236));
    EXPECT_FALSE(dark(img, 232, 236));
    EXPECT_FALSE(dark(img, 476, 236));
    EXPECT_FALSE(dark(img, 350, 230));
    EXPECT_FALSE(dark(img, 350, 242));
}

TEST_F(Renderer, TextAlignmentAndBasePoint) {
    // Gives the first and last column that hold a dark pixel; a blank picture gives the width and
    // -1.
    auto extent = [](const QImage& img) {
        int minX = img.width(), maxX = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
        return std::pair{minX, maxX};
    };
    // x 200 is device 472
    auto right = extent(draw({"TEXT;200;50;ABC;;10;;黒;OFF;RIGHT;0;0;", "E;"}));
    EXPECT_LE(right.second, 473);
    // The lower limit shows that the text ends near its base point; it also fails on a blank
    // picture, where the last column is -1.
    EXPECT_GT(right.second, 440);
    auto centre = extent(draw({"TEXT;200;50;ABC;;10;;黒;OFF;CENTER;0;0;", "E;"}));
    EXPECT_LT(centre.first, 472);
    EXPECT_GT(centre.second, 472);
    auto left = extent(draw({"TEXT;200;50;ABC;;10;;黒;OFF;LEFT;0;0;", "E;"}));
    EXPECT_GE(left.first, 471);
    // a base point shifts every later record of the page
    QImage shifted = draw({"BP;50;0;1;0;黒;", "LINE;100;100;200;100;1;0;黒;", "E;"});
    EXPECT_FALSE(dark(shifted, 240, 236));
    // The base point's 50 units are 118 device units, so the line now starts at 354 and column 240
    // stays white.
    EXPECT_TRUE(dark(shifted, 240 + 118, 236));
}

TEST_F(Renderer, PageTotalsOfFormAndData) {
    // ComputePageTotals takes no arguments: it reads the two file names from these globals and
    // leaves its results in PreviewPageCount and PreviewPage.
    FormFileName = file("form.txt", {"LINE;0;0;10;10;", "E;", "LINE;0;0;10;10;"}).string();
    DataFileName = file("data.txt", {"*KALTO512*", "TEXT;1;1;a;", "E;", "TEXT;1;1;b;", "E;", "TEXT;1;1;c;"}).string();
    // a two-page form under three data pages: the report is rounded up to four sheets
    EXPECT_EQ(ComputePageTotals(), 1);
    EXPECT_EQ(PreviewPageCount, 4);
    EXPECT_EQ(PreviewPage, 1);
    FormFileName.clear();
    // The third page is counted although no "E;" closes it.
    EXPECT_EQ(CountPages(DataFileName, false), 3);
    // A file that does not exist counts as one page, not as none.
    EXPECT_EQ(CountPages((dir.path() / "missing.txt").string(), false), 1);
}

TEST_F(Renderer, SeekAndOrientations) {
    fs::path d = file("data.txt", {"*KALTO512*", "TEXT;1;1;a;", "E;", "ORIENTATION;1;", "TEXT;1;1;b;", "E;", "TEXT;1;1;c;"});
    PrintTextFile f;
    ASSERT_TRUE(f.open(d));
    EXPECT_TRUE(SeekPage(f, 2, false));
    // After a successful seek the next line read is the first record of the page asked for.
    EXPECT_EQ(f.readLine(), "ORIENTATION;1;");
    // Each seek is to count from the first page, so the file is rewound after the reads before it.
    f.rewind();
    EXPECT_FALSE(SeekPage(f, 5, false));
    f.rewind();
    // With three pages, page 5 falls on page 2 of the second pass.
    EXPECT_TRUE(SeekPage(f, 5, true)) << "wrap counts on from the start";
    // Pages 1 and 3 have no orientation record and come out as 0, so the landscape of page 2 does
    // not carry over to the page after it.
    EXPECT_EQ(ReadOrientations(d.string(), 0), (std::vector<std::string>{"0", "1", "0"}));
}

TEST_F(Renderer, PaperRatios) {
    K512Def.PaperSize = 9;
    K512Def.VRatio = 990;
    K512Def.HRatio = 1010;
    SetPrinterPaper(9);
    UpdatePaperRatio();
    // The printer holds the paper the block was made for, so the block's own ratios are used as
    // they are.
    EXPECT_EQ(VRatio, 990);
    EXPECT_EQ(HRatio, 1010);
    SetPrinterPaper(13);
    UpdatePaperRatio();
    // On another paper the ratios come from the sizes instead: B5 over A4 is 257 / 297 = 0.865 in
    // height and 182 / 210 = 0.867 in width, per thousand. The block's 990 and 1010 play no part,
    // as 865 * 0.99 would give 856.
    EXPECT_EQ(VRatio, 865);
    EXPECT_EQ(HRatio, 867);
    int w = 0, h = 0;
    // The size comes back in whole millimetres, the width first.
    GetPaperSizeMM(12, w, h);
    EXPECT_EQ(w, 250);
    EXPECT_EQ(h, 354);
    EXPECT_EQ(PaperMode, 0);
    SetPrinterPaper(9);
}

TEST_F(Renderer, PageNumbersSkipPagesWithOnlyAnOrientation) {
    K512Def.PageBango.Switch = true;
    K512Def.PageBango.MarkerCount = 2;
    fs::path d = file("data.txt", {"*KALTO512*", "TEXT;1;1;a;", "E;", "ORIENTATION;1;", "E;", "TEXT;1;1;c;"});
    // Passing true also fills PageNoList and NumberedPageCount, which the next two checks read.
    EXPECT_EQ(CountPages(d.string(), true), 3);
    // Page 2 holds nothing but its orientation, so its entry is "0" and it uses up no number: the
    // third page is numbered 2.
    EXPECT_EQ(PageNoList, (std::vector<std::string>{"1", "0", "2"}));
    EXPECT_EQ(NumberedPageCount, 2);
    // a page without an entry is the caller's fault, raised before anything is drawn
    CurPageNo = 7;
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    PrintTextFile f;
    ASSERT_TRUE(f.open(d));
    DrawTarget t{&p, false};
    // The list has three entries and the current page is 7. The numbering is switched on above,
    // which is what makes DrawPage look for an entry.
    EXPECT_THROW(DrawPage("DAT", f, t, 96, 1, 1, 10, false, 0, 0, 0), std::out_of_range);
}

TEST_F(Renderer, FieldSetBeyondTheDefinedSetsDrawsNoFields) {
    ResetFieldSets();
    // an "@" record on a set the engine does not hold is drawn empty, never out of bounds
    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    PrintTextFile f;
    ASSERT_TRUE(f.open(file("p.txt", {"@;NAME;Text;10;;0;", "E;"})));
    QPainter p(&img);
    DrawTarget t{&p, false};
    // The 5 is the field set asked for, which is beyond those held after ResetFieldSets. Other
    // tests pass 0 in this place.
    EXPECT_FALSE(DrawPage("DAT", f, t, 600, 600 / 254.0, 600 / 254.0, 10, false, 5, 0, 0));
    // Painting is finished before the pixels are read.
    p.end();
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_FALSE(dark(img, x, y));
}

// A JPEG whose header declares 60000 x 60000 pixels: a real small picture with its frame
// header's size changed.
fs::path hugeJpeg(const fs::path& dir) {
    fs::path p = dir / "huge.jpg";
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    EXPECT_TRUE(small.save(QString::fromStdString(p.string()), "JPG"));
    std::string bytes = testsupport::readFile(p);
    // FF C0 opens the baseline frame header of a JPEG. After the two marker bytes come two of
    // length and one of precision, so the height is at +5 and the width at +7, each with its high
    // byte first.
    std::size_t sof = bytes.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    for (std::size_t at : {sof + 5, sof + 7}) {
        bytes[at] = static_cast<char>(0xEA);  // 60000 = 0xEA60
        bytes[at + 1] = static_cast<char>(0x60);
    }
    testsupport::writeFile(p, bytes);
    return p;
}

TEST_F(Renderer, APictureTooLargeToDecodeIsLoggedAndThePageGoesOn) {
    fs::path jpg = hugeJpeg(dir.path());
    fs::path page = file("p.txt", {"IMAGE;10;10;200;100;" + jpg.string() + ";0;", "LINE;100;100;200;100;1;0;黒;", "E;"});
    // drawn in a child under an address-space limit, so that a decode that asks for the
    // declared size fails there instead of taking the machine's memory
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        long pages = 0;
        // The first number in statm is the whole size of the process in pages.
        std::ifstream("/proc/self/statm") >> pages;
        rlimit rl{};
        // The limit is what the child already uses plus 1 GiB. The declared picture would need
        // 60000 * 60000 * 3 = 10800000000 bytes, far above that, while the small page image still
        // fits.
        rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1ULL << 30);
        setrlimit(RLIMIT_AS, &rl);
        QImage img(700, 400, QImage::Format_RGB32);
        img.fill(Qt::white);
        PrintTextFile f;
        // _exit ends the child at once, without running the exit handlers and buffers it inherited
        // from the test program. Here 2 means that the page could not be opened and 3 that the
        // line after the picture is not there.
        if (!f.open(page)) _exit(2);
        {
            // The inner block ends the painter before the child reads a pixel.
            QPainter p(&img);
            DrawTarget t{&p, false};
            DrawPage("DAT", f, t, 600, 600 / 254.0, 600 / 254.0, 10, false, 0, 0, 0);
        }
        _exit(dark(img, 350, 236) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child stopped by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the line after the picture is drawn";
    // The log is a file in the shared documents folder, so the parent can read what the child
    // wrote there.
    auto lines = docs.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(jpg.string() + " [BMP]メモリー不足です。 GlobalAlloc[ 10800000000 ]"), std::string::npos)
        << lines[0];
}

TEST_F(Renderer, ATextTakesItsOwnFontAfterOtherTextsAndAForm) {
    // The last text drawn alone is what it must look like after texts and a form in other fonts.
    const std::string last = "TEXT;20;200;ABC;;20;B;黒;OFF;LEFT;0;0;";
    const fs::path form = dir.path() / "small.txt";
    printtest::writeCp932Lines(form, {"TEXT;0;0;xyz;;6;I;黒;OFF;LEFT;0;0;", "E;"});
    // Compares rows 400 to 799 alone. The last text starts at 200 units, device row 472, while the
    // texts at 0 with 20 points are about 167 rows high and stay above the cut.
    auto lower = [](const QImage& img) { return img.copy(0, 400, img.width(), 400); };
    const QImage alone = lower(draw({last, "E;"}, 700, 800));
    ASSERT_FALSE(alone.isNull());
    // Each page leaves another font behind before the last text: a smaller one without bold, the
    // same size without bold, bold in another size, and a form's small italic.
    const std::vector<std::vector<std::string>> pages = {
        {"TEXT;20;0;ABC;;20;B;黒;OFF;LEFT;0;0;", "TEXT;100;0;x;;6;;黒;OFF;LEFT;0;0;", last, "E;"},
        {"TEXT;20;0;ABC;;20;;黒;OFF;LEFT;0;0;", last, "E;"},
        {"TEXT;20;0;ABC;;8;B;黒;OFF;LEFT;0;0;", last, "E;"},
        {"TEXT;20;0;ABC;;20;B;黒;OFF;LEFT;0;0;", "FORM;" + form.string() + ";FALSE;0;0;", last, "E;"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page[1]);
        EXPECT_EQ(lower(draw(page, 700, 800)), alone);
    }
}

TEST_F(Renderer, FormsThatNameThemselvesOrNestTooDeepAreRefused) {
    struct Case {
        const char* name;
        int chain;        // forms f0 -> f1 -> ... -> f<chain-1>
        int backTo;       // the last form names this one again (-1: none)
        const char* log;  // the text of the one log line
    };
    // A form that names itself and one that comes back through another are refused as still being
    // drawn. The last two cases lie on either side of the depth limit, and the one at the limit
    // must leave no log.
    const Case cases[] = {
        {"itself", 1, 0, "は描画中の帳票のため描画しません。"},
        {"through another", 2, 0, "は描画中の帳票のため描画しません。"},
        {"too deep", kMaxFormDepth + 2, -1, "段を超えるため描画しません。"},
        {"as deep as allowed", kMaxFormDepth, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no form file of a longer chain is left for the next
        // one.
        testsupport::TempDir forms{"rendo-forms"};
        auto name = [&](int i) { return (forms.path() / ("f" + std::to_string(i) + ".txt")).string(); };
        // Every form draws a line and then names the next one; the last names backTo if there is
        // one. A chain of 2 with backTo 0 gives f0, f1 and f0 again.
        for (int i = 0; i < c.chain; ++i) {
            std::vector<std::string> lines{"LINE;0;0;10;10;1;0;黒;"};
            if (i + 1 < c.chain) lines.push_back("FORM;" + name(i + 1) + ";FALSE;0;0;");
            else if (c.backTo >= 0) lines.push_back("FORM;" + name(c.backTo) + ";FALSE;0;0;");
            lines.push_back("E;");
            printtest::writeCp932Lines(name(i), lines);
        }
        // Removed for each case, so that the single line expected below belongs to this case.
        fs::remove(docs.logPath());
        QImage img = draw({"FORM;" + name(0) + ";FALSE;0;0;", "LINE;100;100;200;100;1;0;黒;", "E;"});
        EXPECT_TRUE(dark(img, 350, 236)) << "the page goes on after the form";
        if (!c.log) {
            EXPECT_FALSE(fs::exists(docs.logPath()));
            continue;
        }
        auto lines = docs.logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("ImageOut.(FORM):"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.log), std::string::npos) << lines[0];
    }
}

}  // namespace

namespace {

// What the child of a bounded draw answers.
enum ChildAnswer { kSameAsWithout = 0, kDrewSomething = 3, kCannotOpen = 2 };

}  // namespace

// Crafted records with numbers or texts beyond any page: each is logged, nothing of it is drawn
// and the page goes on; records at the bounds are drawn and end. Each page is drawn in a child
// under an alarm, so that a record that would loop for ever ends its child, not the test run.
TEST_F(Renderer, RecordsBeyondTheirBoundsAreLoggedAndNotDrawn) {
    // The largest 32-bit number still reads as a number, so the record reaches the bounds check
    // with it instead of a default.
    const std::string big = "2147483647";
    // One letter past the longest text that is drawn: 16385 against 16384.
    const std::string tooLong(16 * 1024 + 1, 'a');
    const std::string longest(16 * 1024, 'a');
    const fs::path form = file("sub.txt", {"LINE;0;0;100;100;1;0;黒;", "E;"});
    const fs::path picture = dir.path() / "pic.bmp";
    // A real picture file, so the IMAGE case is refused for its width and not for a missing file.
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(picture.string()));
    struct Case {
        std::string record;
        const char* kind;                          // the kind of the one log line; nullptr: drawn
        std::function<void(TDataField&)> define;   // the data field "N" of set 0, for "@"
    };
    // The cases with nullptr show values that are still accepted, such as a font size of 1200,
    // positions of 100000 and a text of 16384 letters.
    const Case cases[] = {
        {"SLINE;100;100;200;" + big + ";", "SLINE", {}},
        {"SLINE;100;100;200;2;1;0;黒;;" + big + ";", "SLINE", {}},
        {"SLINE;" + big + ";100;200;2;", "SLINE", {}},
        {"SLINE;100;100;200;1000;1;0;黒;;1;", nullptr, {}},
        {"LINE;0;0;" + big + ";10;1;0;黒;", "LINE", {}},
        {"ELINE;0;0;10;10;" + big + ";1;黒;", "ELINE", {}},
        {"BOX;-" + big + ";0;10;10;1;0;黒;", "BOX", {}},
        {"LINEB;" + big + ";0;", "LINEB", {}},
        {"BP;0;" + big + ";1;0;黒;", "BP", {}},
        {"RRECT;0;0;10;10;" + big + ";5;1;0;黒;白;0;", "RRECT", {}},
        {"FRECT;0;0;" + big + ";" + big + ";黄;2;", "FRECT", {}},
        {"FRECT;0;0;" + big + ";10;黄;1;", "FRECT", {}},
        {"CIRCLE;0;0;10;10;" + big + ";0;黒;白;0;", "CIRCLE", {}},
        {"MARUMOJI;50;50;" + big + ";A;;10;;黒;", "MARUMOJI", {}},
        {"MARUMOJI;50;50;20;A;;" + big + ";;黒;", "MARUMOJI", {}},
        {"TEXT;10;10;A;;" + big + ";;黒;OFF;LEFT;0;0;", "TEXT", {}},
        {"TEXT;10;" + big + ";A;;10;;黒;OFF;LEFT;0;0;", "TEXT", {}},
        {"TEXT;10;10;A;;1200;;黒;OFF;LEFT;0;0;", nullptr, {}},
        {"UTEXT;10;10;AB;;10;;黒;OFF;LEFT;" + big + ";0;", "UTEXT", {}},
        {"VTEXT;10;10;ABC;;10;;黒;OFF;LEFT;" + big + ";0;", "VTEXT", {}},
        {"NTEXT;10;10;" + tooLong + ";;10;", "NTEXT", {}},
        {"VTEXT;10;10;" + longest + ";;10;;黒;OFF;LEFT;100000;0;", nullptr, {}},
        {"MEMO;0;0;" + big + ";100;A;0;;10;;黒;", "MEMO", {}},
        {"MEMO;0;0;100;100;" + tooLong + ";0;;10;;黒;", "MEMO", {}},
        {"MEMO;0;0;100;100;A;0;;-" + big + ";;黒;", "MEMO", {}},
        {"MEMO;0;0;100000;100000;" + longest + ";0;;10;;黒;", nullptr, {}},
        {"IMAGE;0;0;" + big + ";10;" + picture.string() + ";0;", "IMAGE", {}},
        {"CHART;c;0;0;" + big + ";10;0;", "CHART", {}},
        {"FORM;" + form.string() + ";FALSE;" + big + ";0;", "FORM", {}},
        {"LEFTMARGIN;" + big + ";", "LEFTMARGIN", {}},
        {"TOPMARGIN;-" + big + ";", "TOPMARGIN", {}},
        {"@;N;A;" + big + ";;0;", "@", {}},
        {"@;N;A;10;;-" + big + ";", "@", {}},
        {"@;N;A;0;;0;", "@", [&](TDataField& f) { f.FontSize = 2147483647; }},
        {"@;N;A;0;;0;", "@", [&](TDataField& f) { f.X = 2147483647; }},
        {"@;N;AB;0;;0;", "@", [&](TDataField& f) { f.Width = 2147483647; }},
    };
    // The line that has to appear after a refused record. Drawn alone, it is also the picture that
    // the page is compared with.
    const std::vector<std::string> after{"LINE;100;100;200;100;1;0;黒;", "E;"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.substr(0, 80));
        std::vector<std::string> page{c.record};
        page.insert(page.end(), after.begin(), after.end());
        const fs::path with = file("with.txt", page), without = file("without.txt", after);
        fs::remove(docs.logPath());
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Covers both drawings. When the alarm fires it ends the child by signal, which the
            // parent sees as a child that did not exit.
            alarm(30);
            // The field sets are changed in the child's own memory, so a huge value set by define
            // does not reach the next case or the parent.
            ResetFieldSets();
            DataFields[0][1].Name = "N";
            if (c.define) c.define(DataFields[0][1]);
            auto drawn = [](const fs::path& p) {
                QImage img(700, 400, QImage::Format_RGB32);
                img.fill(Qt::white);
                PrintTextFile f;
                if (!f.open(p)) _exit(kCannotOpen);
                QPainter painter(&img);
                DrawTarget t{&painter, false};
                DrawPage("DAT", f, t, 600, 600 / 254.0, 600 / 254.0, 10, false, 0, 0, 0);
                return img;
            };
            // The page with the record must match the page without it pixel for pixel, which shows
            // both that nothing of the record was drawn and that the line after it was.
            _exit(drawn(with) == drawn(without) ? kSameAsWithout : kDrewSomething);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // A record at the bounds may draw, so its exit code is not compared; it is enough that the
        // child ended and wrote no log.
        if (!c.kind) {
            EXPECT_FALSE(fs::exists(docs.logPath())) << docs.logLines().front();
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), kSameAsWithout) << "nothing of the record is drawn, the line after it is";
        auto lines = docs.logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("ImageOut.(" + std::string(c.kind) + "):"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("が範囲を超えるため描画しません。"), std::string::npos) << lines[0];
    }
}

TEST_F(Renderer, ASubFormPastTheBoundIsLoggedAndNotRead) {
    const fs::path big = file("big.txt", {"LINE;0;0;100;100;1;0;黒;", "E;"});
    // Lengthens the valid form to one byte past the limit; the added bytes are zeros. Its records
    // at the start stay readable, so a missing line shows that the file was refused for its size.
    fs::resize_file(big, kMaxPrintFileBytes + 1);
    QImage img = draw({"FORM;" + big.string() + ";TRUE;0;0;", "LINE;100;100;200;100;1;0;黒;", "E;"});
    EXPECT_TRUE(dark(img, 350, 236)) << "the page goes on";
    // The form's line runs from 0,0 to 236,236 on the device and would pass through this point.
    EXPECT_FALSE(dark(img, 20, 20)) << "nothing of the form is drawn";
    auto lines = docs.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(big.string() + ":ファイルが 67108864 バイトを超えるため読み込みません。"), std::string::npos)
        << lines.back();
}

TEST_F(Renderer, AMemoLineIsBrokenIntoPiecesThatFitItsWidth) {
    // 40 letters of 10 points in a box 20 mm wide and 60 mm high, without a frame
    QImage img = draw({"MEMO;0;0;200;600;" + std::string(40, 'W') + ";-1;;10;;黒;", "E;"}, 700, 1600);
    // 200 units are 472 device units, the right edge of the box.
    const int right = rnd600(200);
    int rows = 0;
    bool inRow = false;
    for (int y = 0; y < img.height(); ++y) {
        bool any = false;
        for (int x = 0; x < img.width(); ++x)
            if (dark(img, x, y)) {
                any = true;
                ASSERT_LE(x, right) << "a piece is wider than the box at y " << y;
            }
        // A row of letters begins where a dark pixel row follows a blank one, so the blank gaps
        // between the rows are what keeps them apart in the count.
        if (any && !inRow) ++rows;
        inRow = any;
    }
    EXPECT_GE(rows, 3) << "the line is broken";
    // the same letters fill each piece but the last: the widest row reaches near the right edge
    int widest = 0;
    // Searches each row from the right and stops at the widest column so far, so widest can only
    // grow.
    for (int y = 0; y < img.height(); ++y)
        for (int x = img.width() - 1; x > widest; --x)
            if (dark(img, x, y)) widest = x;
    // A 10 point font is about 83 device units high at 600 dots per inch, so the widest row may
    // fall short of the edge by roughly one letter.
    EXPECT_GT(widest, right - 100);
}
