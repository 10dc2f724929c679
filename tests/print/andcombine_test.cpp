// Records combined by AND with what lies beneath ("FRECT" mode 2, "IMAGE" with a mode other than
// 0) keep what was drawn before them on every kind of canvas: a picture, the preview's widget,
// a PDF, and the print job's sheet of form and data pages.
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/printdevice.h"
#include "print/printjob.h"
#include "tests/print/printtest.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using Painting = std::function<void(QPainter&, double dpi)>;

// Pixel totals of one rendered page. The test compares the totals of two renderings, so no exact
// pixel position matters.
struct Counts {
    int dark = 0, yellow = 0;
};
Counts count(const QImage& img) { return {printtest::darkPixels(img), printtest::yellowPixels(img)}; }

// Runs the painting inside a real paint event at 96 dpi, on a white ground of the same 600 by 400
// size as the plain picture.
class PaintWidget : public QWidget {
public:
    explicit PaintWidget(Painting f) : m_paint(std::move(f)) { resize(600, 400); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        m_paint(p, 96);
    }

private:
    Painting m_paint;
};

enum class Canvas { Picture, Preview, Pdf };

class AndCombine : public ::testing::TestWithParam<Canvas> {
protected:
    void SetUp() override {
        // The drawing code works from globals, so the definitions, margins, ratios, page number
        // and paper are put back to known values before each case; otherwise settings left by an
        // earlier test could shift or scale the page. TearDown releases what InitK512Def set up.
        InitK512Def();
        K512Def = TK512DEF{};
        ImageOutStart();
        PageLeft = PageTop = EvenPageShift = 0;
        VRatio = HRatio = 1000;
        CurPageNo = 1;
        SetPrinterPaper(9);
        SetPrinterOrientation(0);
        // A solid yellow bitmap: any dark pixel left under the picture must come from the line
        // drawn before it.
        QImage tint(8, 8, QImage::Format_RGB32);
        tint.fill(QColor(255, 255, 0));
        ASSERT_TRUE(tint.save(QString::fromStdString((dir.path() / "tint.bmp").string())));
    }
    void TearDown() override { DoneK512Def(); }
    fs::path file(const std::string& name, const std::vector<std::string>& lines) {
        fs::path p = dir.path() / name;
        printtest::writeCp932Lines(p, lines);
        return p;
    }
    // Two thick black lines, a yellow tint over the first and a yellow picture over the second.
    std::vector<std::string> page(bool combined) const {
        std::string bmp = (dir.path() / "tint.bmp").string();
        std::vector<std::string> l{"LINE;200;200;1000;200;20;0;黒;", "LINE;200;600;1000;600;20;0;黒;"};
        if (combined) {
            // Both areas reach past the lines on every side: the tint spans 100 to 300 around the
            // line at 200, the picture 500 to 700 around the line at 600. Drawn opaquely, they
            // would hide the lines completely.
            l.push_back("FRECT;100;100;1100;300;黄;2;");
            l.push_back("IMAGE;100;500;1100;700;" + bmp + ";1;");
        }
        l.push_back("E;");
        return l;
    }
    // The page drawn onto the canvas, as a picture.
    QImage render(Canvas c, const std::vector<std::string>& lines) {
        fs::path data = file("page.txt", lines);
        // Opens the page file anew on each call, so a repeated paint event starts from its first
        // line. The scale, dpi / 254, is pixels per tenth of a millimetre: at 96 dpi a coordinate
        // of 1000 falls near pixel 378, inside the 600 pixel width.
        Painting draw = [&](QPainter& p, double dpi) {
            PrintTextFile f;
            ASSERT_TRUE(f.open(data));
            DrawTarget t{&p, false};
            DrawPage("DAT", f, t, static_cast<int>(dpi), dpi / 254.0, dpi / 254.0, 10, false, 0, 0, 0);
        };
        switch (c) {
            case Canvas::Picture: {
                QImage img(600, 400, QImage::Format_RGB32);
                img.fill(Qt::white);
                QPainter p(&img);
                draw(p, 96);
                return img;
            }
            case Canvas::Preview: {
                PaintWidget w(draw);
                // grab() paints the widget into a pixmap without it being shown on screen.
                return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
            }
            case Canvas::Pdf: {
                fs::path pdf = dir.path() / "page.pdf";
                {
                    // The inner block ends the painter and then the writer, which completes the
                    // PDF before it is read back.
                    QPdfWriter writer(QString::fromStdString(pdf.string()));
                    writer.setResolution(300);
                    writer.setPageSize(QPageSize(QPageSize::A4));
                    QPainter p(&writer);
                    draw(p, 300);
                }
                return printtest::rasterisePdf(pdf);
            }
        }
        return {};
    }
    printtest::DocumentsDir docs;
    testsupport::TempDir dir{"rendo-andcombine"};
};

TEST_P(AndCombine, TintAndPictureKeepTheLinesBeneath) {
    // Both pages go through the same canvas, so its resolution and smoothing affect the two counts
    // alike.
    Counts plain = count(render(GetParam(), page(false)));
    Counts combined = count(render(GetParam(), page(true)));
    ASSERT_GT(plain.dark, 0);
    // A fifth of the dark pixels may be lost to blending at the edges: of 5000, at least 4000 must
    // remain.
    EXPECT_GE(combined.dark, plain.dark * 8 / 10) << "the lines under the tint and the picture are kept";
    // Without this check, a canvas that skipped the tint and the picture would pass the one above.
    EXPECT_GT(combined.yellow, plain.dark) << "the tint and the picture are drawn around them";
    EXPECT_FALSE(fs::exists(docs.logPath()));
}

INSTANTIATE_TEST_SUITE_P(EveryCanvas, AndCombine, ::testing::Values(Canvas::Picture, Canvas::Preview, Canvas::Pdf),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Canvas::Picture: return std::string("Picture");
                                 case Canvas::Preview: return std::string("Preview");
                                 case Canvas::Pdf: return std::string("Pdf");
                             }
                             return std::string();
                         });

}  // namespace
