// The preview window: zoom limits, page moves, a paint that fails, and saved preview files.
#include "core/messages.h"
#include "print/TImageDispForm.h"
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/previewfiles.h"
#include "print/printdevice.h"
#include "tests/controls/support.h"
#include "tests/print/printtest.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPageSetupDialog>
#include <QToolButton>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct Quiet : ui::MessagePresenter {
    std::vector<std::string> texts;
    Quiet() { ui::setMessagePresenter(this); }
    ~Quiet() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        texts.push_back(r.text);
        return ui::mrOk;
    }
};

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        InitK512Def();
        K512Def = TK512DEF{};
        K512Def.PaperSize = 9;
        ImageOutStart();
        SetPrinterOrientation(0);
        SetPrinterPaper(9);
        data = write("data.txt", {"*KALTO512*", "TEXT;100;100;one;", "E;", "TEXT;100;100;two;", "E;", "TEXT;100;100;three;"});
        K512Def.DataFile = data.string();
        FormFileName.clear();
        DataFileName = data.string();
    }
    void TearDown() override { DoneK512Def(); }
    fs::path write(const std::string& name, const std::vector<std::string>& lines) {
        fs::path p = dir.path() / name;
        printtest::writeCp932Lines(p, lines);
        return p;
    }
    printtest::DocumentsDir docs;
    testsupport::TempDir dir{"rendo-preview"};
    Quiet quiet;
    fs::path data;
};

TEST_F(Preview, ZoomStaysWithin5And20AndPagesMove) {
    TImageDispForm f(K512Def);
    f.resize(1000, 800);
    f.show();
    f.FormCreate();
    EXPECT_EQ(PreviewPageCount, 3);
    for (int i = 0; i < 30; ++i) f.ZoomInButtonClick();
    EXPECT_EQ(PreviewZoom, 20);
    EXPECT_EQ(f.DispZoom->text(), "200%");
    for (int i = 0; i < 30; ++i) f.ZoomOutButtonClick();
    EXPECT_EQ(PreviewZoom, 5);
    f.SpeedButton3Click();
    EXPECT_EQ(PreviewZoom, 10);
    f.DispPrev();
    EXPECT_EQ(f.WherePage->text(), "1/3");
    f.Bottom_PageClick();
    f.DispNext();
    EXPECT_EQ(f.WherePage->text(), "3/3");
    EXPECT_EQ(CurPageNo, 3);
    f.gotoPage(0);
    f.gotoPage(4);
    EXPECT_EQ(PreviewPage, 3);
    f.DispPrev();
    EXPECT_EQ(f.WherePage->text(), "2/3");
    // painting the shown page draws on the sheet
    QPixmap pm(f.ImagePaintBox->size());
    pm.fill(Qt::white);
    QPainter p(&pm);
    f.ImagePaintBoxPaint(p);
    EXPECT_FALSE(PaintBusy);
    f.close();
}

// PageDown, PageUp, Home and End turn the pages wherever the focus is in the window (the page
// box would scroll with them); the toolbar's buttons take Enter as well as Space.
TEST_F(Preview, PageKeysTurnThePagesAndToolbarButtonsTakeEnterAndSpace) {
    TImageDispForm f(K512Def);
    f.resize(1000, 800);
    f.show();
    f.FormCreate();
    ASSERT_EQ(f.WherePage->text(), "1/3");
    struct Case {
        QWidget* focus;
        int key;
        const char* where;
    };
    const std::vector<Case> cases = {
        {f.ImagePaintScrollBox, Qt::Key_PageDown, "2/3"}, {f.ImagePaintScrollBox, Qt::Key_PageDown, "3/3"},
        {f.ImagePaintScrollBox, Qt::Key_PageDown, "3/3"}, {f.ImagePaintScrollBox, Qt::Key_PageUp, "2/3"},
        {f.ImagePaintScrollBox, Qt::Key_Home, "1/3"},     {f.ZoomInButton, Qt::Key_End, "3/3"},
        {f.PrevPage, Qt::Key_Return, "2/3"},              {f.PrevPage, Qt::Key_Space, "1/3"},
        {f.LastPage, Qt::Key_Enter, "3/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus->objectName().toStdString() + " " + std::to_string(c.key));
        QTest::keyClick(c.focus, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(f.WherePage->text(), c.where);
    }
    f.close();
}

TEST_F(Preview, AFailedPaintClearsItsBusyFlag) {
    TImageDispForm f(K512Def);
    DataFileName = (dir.path() / "gone.txt").string();
    QPixmap pm(100, 100);
    QPainter p(&pm);
    f.ImagePaintBoxPaint(p);
    EXPECT_FALSE(PaintBusy);
    ASSERT_FALSE(quiet.texts.empty());
    EXPECT_NE(quiet.texts.back().find("が見つかりません。"), std::string::npos);
}

TEST_F(Preview, SavedPreviewFilesPointAtTheirCopies) {
    fs::path out = dir.path() / "saved";
    fs::create_directories(out);
    fs::path form = write("form.txt", {"LINE;0;0;1;1;"});
    fs::path sub = write("sub.txt", {"LINE;0;0;1;1;"});
    fs::path logo = dir.path() / "logo.bmp";
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(logo.string()));
    fs::path d = write("report.txt", {"*KALTO512*", "*FORMFILE=" + form.string(), "*PAPERSIZE=12", "*ORIENTATION=1",
                                      "FORM;" + sub.string() + ";TRUE;10;20;", "FORM;" + sub.string() + ";FALSE;;;",
                                      "IMAGE;1;2;3;4;" + logo.string() + ";1;", "IMAGE;1;2;3;4;" +
                                      (dir.path() / "none.bmp").string() + ";0;",
                                      "CHART;c;1;2;3;4;0;", "CHART;c;5;6;7;8;0;"});
    SavePreviewResult r = SavePreviewFiles(d.string(), form.string(), out.string(), "N");
    EXPECT_TRUE(fs::exists(out / "N.kx0"));
    EXPECT_TRUE(fs::exists(out / "N.kxF"));
    EXPECT_TRUE(fs::exists(out / "N_FORMAT-1.kxF"));
    EXPECT_TRUE(fs::exists(out / "N_FORMAT-2.kxF"));
    EXPECT_TRUE(fs::exists(out / "N_logo.bmp"));
    EXPECT_EQ(r.copyErrors.size(), 2u) << "the missing picture and the chart are reported";
    auto lines = printtest::readCp932Lines(out / "N.kx0");
    EXPECT_EQ(lines[1], "*FORMFILE=" + (out / "N").string() + ".kxF");
    EXPECT_EQ(lines[4], "FORM;" + (out / "N_FORMAT-1.kxF").string() + ";TRUE;10;20;");
    EXPECT_EQ(lines[6], "IMAGE;1;2;3;4;" + (out / "N_logo.bmp").string() + ";0;");
    EXPECT_EQ(lines[8], "IMAGE;1;2;3;4;" + (out / "N_CHART.WMF").string() + ";0;");
    EXPECT_EQ(lines[9], "CHART;c;5;6;7;8;0;") << "only the first chart";
    SavedPreviewSettings s;
    ASSERT_EQ(ReadSavedPreview((out / "N.kx0").string(), s), OpenPreviewCheck::Ok);
    EXPECT_EQ(s.paperSize, 12);
    EXPECT_EQ(s.orientation, 1);
    // without a form
    SavePreviewFiles(d.string(), "", out.string(), "M");
    EXPECT_EQ(printtest::readCp932Lines(out / "M.kx0")[1], "*FORMFILE=");
    EXPECT_FALSE(fs::exists(out / "M.kxF"));
    write("bad.kx0", {"*kalto512*"});
    EXPECT_EQ(ReadSavedPreview((dir.path() / "bad.kx0").string(), s), OpenPreviewCheck::NotPrintData);
}

TEST_F(Preview, ToolbarButtonsSayWhatTheyDo) {
    TImageDispForm f(K512Def);
    const std::pair<QToolButton*, const char*> buttons[] = {
        {f.CloseButton, "閉じる"}, {f.PrintButton, "印刷"},   {f.PrintSetupButton, "ﾌﾟﾘﾝﾀ設定"},
        {f.SB_MARGIN, "余白"},     {f.ZoomJustButton, "全体"}, {f.CurrentPage, "この頁を印刷"},
    };
    for (const auto& [b, caption] : buttons) EXPECT_EQ(b->text(), QString::fromUtf8(caption)) << b->objectName().toStdString();
    EXPECT_EQ(f.PgJump->text(), "Jmp") << "the page jump keeps its caption";
    EXPECT_EQ(f.PgJump->toolTip(), "ﾍﾟｰｼﾞ指定");
}

TEST_F(Preview, PrinterSetUpSpeaksJapanese) {
    TImageDispForm f(K512Def);
    QStringList texts;
    controls_test::whenModal([&](QDialog* d) {
        EXPECT_NE(qobject_cast<QPageSetupDialog*>(d), nullptr);
        for (auto* g : d->findChildren<QGroupBox*>()) texts << g->title();
        for (auto* l : d->findChildren<QLabel*>()) texts << l->text();
        for (auto* b : d->findChildren<QAbstractButton*>()) texts << b->text();
        d->reject();
    });
    f.PrintSetupButtonClick();
    ASSERT_FALSE(texts.isEmpty());
    for (const char* english : {"Orientation", "Paper", "Margins", "Portrait", "Landscape", "Cancel", "Page size:"})
        EXPECT_FALSE(texts.contains(QString::fromUtf8(english))) << english << " in " << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("キャンセル")) || texts.join(QString()).contains(QStringLiteral("用紙")))
        << texts.join('|').toStdString();
}

// By hand, under a real display: the preview of a two-page report with a tint, open until it is
// closed (at most two minutes), to be driven with the keyboard.
TEST_F(Preview, DISABLED_LookAtThePreview) {
    const fs::path d = write("look.txt", {"*KALTO512*", "TEXT;200;200;会計期間の一覧;;14;;黒;OFF;LEFT;0;0;",
                                          "LINE;200;300;1800;300;5;0;黒;", "FRECT;180;180;1000;290;黄;2;", "E;",
                                          "TEXT;200;200;二頁目;;14;;黒;OFF;LEFT;0;0;"});
    K512Def.DataFile = d.string();
    K512Def.Title = "印刷プレビュー";
    QTimer::singleShot(120000, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<QDialog*>(w); dlg && dlg->isVisible()) dlg->reject();
    });
    PreviewRun(K512Def);
}

}  // namespace
