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
#include <functional>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <algorithm>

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

namespace {

// Bytes of a file that is no print file: the same every run.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

}  // namespace

// Crafted files chosen for opening: each is refused whole, with the message where it is no print
// file that can be read, and the report stays shown with all its settings; a good file opened
// afterwards and cancelled brings the report back with its own settings.
TEST_F(Preview, ACraftedFileIsRefusedWholeAndTheReportStaysShown) {
    const std::string sig = "*KALTO512*************************************************************\r\n";
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + randomBytes(200, 1);
    const std::string notSjis = "TEXT;1;1;\x82;\r\nE;\r\n";
    struct Case {
        const char* name;
        std::string data;               // the chosen file; a form line is added where form is set
        std::optional<std::string> form;  // the bytes of the form it names
        bool message;                   // "[KALTO512]印刷ファイルではありません。"
        std::uintmax_t dataSize = 0, formSize = 0;  // sizes the files are extended to (holes)
    };
    const std::vector<Case> cases = {
        {"empty", "", {}, true},
        {"cut signature", "*KALTO5", {}, true},
        {"PNG", png, {}, true},
        {"ZIP", std::string("PK\x03\x04", 4) + randomBytes(100, 2), {}, true},
        {"UTF-16", std::string("\xFF\xFE*\0K\0A\0L\0T\0O\0" "5\0" "1\0" "2\0*\0", 22), {}, true},
        {"random", randomBytes(4096, 3), {}, true},
        {"signature, then bytes that are not Shift_JIS", sig + notSjis, {}, true},
        {"a form of random bytes", sig, randomBytes(4096, 4), true},
        {"a picture named as the form", sig, png, true},
        {"a form with bytes that are not Shift_JIS late", sig, "LINE;0;0;1;1;\r\nE;\r\n" + notSjis, true},
        {"missing", "", {}, false},
        {"a form that is missing", sig, {}, false},
        {"a data file past the bound", sig, {}, true, kMaxPrintFileBytes + 1, 0},
        {"a form past the bound", sig, "LINE;0;0;1;1;\r\n", true, 0, kMaxPrintFileBytes + 1},
    };
    const fs::path goodForm = write("good.kxF", {"LINE;0;0;10;10;1;0;黒;", "E;", "LINE;0;0;10;10;1;0;黒;"});
    const fs::path good = write("good.kx0", {"*KALTO512*", "*FORMFILE=" + goodForm.string(), "*PAPERSIZE=12",
                                             "TEXT;100;100;a;", "E;", "TEXT;100;100;b;"});
    K512Def.FormFile.clear();
    TImageDispForm f(K512Def);
    f.resize(1000, 800);
    f.show();
    f.FormCreate();
    auto expectReport = [&] {
        EXPECT_EQ(DataFileName, data.string());
        EXPECT_EQ(FormFileName, "");
        EXPECT_EQ(K512Def.PaperSize, 9);
        EXPECT_EQ(PreviewPageCount, 3);
        EXPECT_EQ(f.WherePage->text(), "2/3");
        EXPECT_FALSE(f.ImageOpenCancel->isEnabled());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path chosen = dir.path() / "chosen.kx0";
        const fs::path form = dir.path() / "chosen.kxF";
        fs::remove(chosen);
        fs::remove(form);
        if (std::string(c.name) != "missing") {
            std::string bytes = c.data;
            if (c.data == sig) bytes += "*FORMFILE=" + form.string() + "\r\n*PAPERSIZE=12\r\nTEXT;1;1;x;\r\n";
            testsupport::writeFile(chosen, bytes);
        }
        if (c.form) testsupport::writeFile(form, *c.form);
        if (c.dataSize) fs::resize_file(chosen, c.dataSize);
        if (c.formSize) fs::resize_file(form, c.formSize);
        f.gotoPage(2);
        quiet.texts.clear();
        fs::remove(docs.logPath());
        f.ImageOpen_Click(chosen.string());
        EXPECT_EQ(quiet.texts, c.message ? std::vector<std::string>{"[KALTO512]印刷ファイルではありません。"}
                                         : std::vector<std::string>{});
        expectReport();
        // the report paints without a fault
        QPixmap pm(f.ImagePaintBox->size());
        QPainter p(&pm);
        f.ImagePaintBoxPaint(p);
        p.end();
        if (fs::exists(docs.logPath())) {
            for (const std::string& l : docs.logLines()) EXPECT_EQ(l.find("ImageBoxPaint"), std::string::npos) << l;
        }
        f.ImageOpen_Click(good.string());
        EXPECT_EQ(K512Def.PaperSize, 12);
        EXPECT_EQ(DataFileName, good.string());
        EXPECT_TRUE(f.ImageOpenCancel->isEnabled());
        f.ImageOpenCancel_Click();
        f.gotoPage(2);
        expectReport();
    }
}

// A saved file whose form changes between the opening's check and its second part (another
// program rewrites it, a file server fails to read it again) fails part-way: the chosen file, its
// form and its settings are already switched when the form cannot be read. The report comes back
// whole, with its settings and its page, and the message is shown once; the cancel has nothing
// to bring back. (The opening's check reads the form whole, so no file that stays as it is fails
// there.)
TEST_F(Preview, AnOpeningThatFailsPartWayShowsTheReportAgainWhole) {
    const fs::path form = write("changing.kxF", {"LINE;0;0;10;10;1;0;黒;", "E;", "LINE;0;0;10;10;1;0;黒;"});
    const fs::path chosen = write("changing.kx0", {"*KALTO512*", "*FORMFILE=" + form.string(), "*PAPERSIZE=12",
                                                   "*ORIENTATION=1", "TEXT;100;100;a;", "E;", "TEXT;100;100;b;"});
    const std::string formText = testsupport::readFile(form);
    struct Case {
        const char* name;
        std::function<void()> change;  // what happens to the form after the check
    };
    const std::vector<Case> cases = {
        {"bytes that are not Shift_JIS", [&] { testsupport::writeFile(form, "LINE;0;0;1;1;\r\nTEXT;1;1;\x82;\r\nE;\r\n"); }},
        {"past the bound", [&] { fs::resize_file(form, kMaxPrintFileBytes + 1); }},
    };
    K512Def.FormFile.clear();
    TImageDispForm f(K512Def);
    f.resize(1000, 800);
    f.show();
    f.FormCreate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(form, formText);
        SavedPreviewSettings s;
        ASSERT_EQ(ReadSavedPreview(chosen.string(), s), OpenPreviewCheck::Ok);
        EXPECT_EQ(s.paperSize, 12);
        c.change();
        f.gotoPage(2);
        quiet.texts.clear();
        EXPECT_ANY_THROW(f.openSaved(chosen.string(), s));
        EXPECT_EQ(quiet.texts, std::vector<std::string>{"[KALTO512]印刷ファイルではありません。"});
        EXPECT_EQ(DataFileName, data.string());
        EXPECT_EQ(FormFileName, "");
        EXPECT_EQ(K512Def.PaperSize, 9);
        EXPECT_EQ(K512Def.Orientation, 0);
        EXPECT_EQ(PreviewPageCount, 3);
        EXPECT_EQ(PreviewPage, 2);
        EXPECT_EQ(f.WherePage->text(), "2/3");
        EXPECT_FALSE(f.ImageOpenCancel->isEnabled());
        QPixmap pm(f.ImagePaintBox->size());
        QPainter p(&pm);
        f.ImagePaintBoxPaint(p);
        p.end();
    }
}

namespace {

// A report with a form, a sub-form and a picture, for saving.
struct SaveSources {
    fs::path form, sub, logo, data;
    explicit SaveSources(const fs::path& dir) {
        form = dir / "form.txt";
        sub = dir / "sub.txt";
        logo = dir / "logo.bmp";
        data = dir / "report.txt";
        printtest::writeCp932Lines(form, {"LINE;0;0;1;1;", "E;"});
        printtest::writeCp932Lines(sub, {"LINE;0;0;2;2;", "E;"});
        testsupport::writeFile(logo, "BM picture bytes");
        printtest::writeCp932Lines(data, {"*KALTO512*", "*FORMFILE=" + form.string(), "FORM;" + sub.string() + ";TRUE;10;20;",
                                          "IMAGE;1;2;3;4;" + logo.string() + ";1;", "TEXT;100;100;one;"});
    }
};

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The names a save as N writes.
const char* const kSavedNames[] = {"N.kx0", "N.kxF", "N_FORMAT-1.kxF", "N_logo.bmp"};

std::vector<std::string> folderNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(Preview, SavedCopiesAreNoWiderThanTheirSources) {
    struct Case {
        mode_t source, copy;
    };
    const Case cases[] = {{0600, 0600}, {0640, 0600}, {0660, 0600}, {0644, 0644}, {0604, 0604}, {0664, 0644}};
    const mode_t oldMask = ::umask(0);
    SaveSources src(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.source);
        for (const fs::path& p : {src.form, src.sub, src.logo, src.data})
            fs::permissions(p, static_cast<fs::perms>(c.source));
        testsupport::TempDir out{"rendo-saved"};
        SavePreviewFiles(src.data.string(), src.form.string(), out.path().string(), "N");
        for (const char* name : kSavedNames) EXPECT_EQ(modeOf(out.path() / name), c.copy) << name;
    }
    ::umask(oldMask);
}

TEST_F(Preview, ASaveReplacesLinksAtItsOwnNamesAndWritesNothingThrough) {
    SaveSources src(dir.path());
    for (const char* name : kSavedNames) {
        SCOPED_TRACE(name);
        testsupport::TempDir out{"rendo-saved"};
        const fs::path victim = dir.path() / "victim";
        testsupport::writeFile(victim, "not to be written");
        fs::create_symlink(victim, out.path() / name);
        SavePreviewFiles(src.data.string(), src.form.string(), out.path().string(), "N");
        EXPECT_EQ(testsupport::readFile(victim), "not to be written");
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(out.path() / name)));
        EXPECT_TRUE(fs::is_regular_file(out.path() / name));
    }
}

TEST_F(Preview, ASavedFileSavedAgainUnderItsNameCopiesNothingAndWarnsOfNothing) {
    SaveSources src(dir.path());
    testsupport::TempDir out{"rendo-saved"};
    SavePreviewFiles(src.data.string(), src.form.string(), out.path().string(), "N");
    const fs::path saved = out.path() / "N.kx0";
    const auto first = printtest::readCp932Lines(saved);
    const auto names = folderNames(out.path());
    // opened in the window and saved again under its own name, twice
    TImageDispForm f(K512Def);
    f.ImageOpen_Click(saved.string());
    ASSERT_EQ(DataFileName, saved.string());
    for (int i = 0; i < 2; ++i) f.ImageSave_Click(saved.string());
    EXPECT_EQ(quiet.texts, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(docs.logPath())) << docs.logLines().front();
    EXPECT_EQ(printtest::readCp932Lines(saved), first);
    EXPECT_EQ(folderNames(out.path()), names) << "no picture name grows";
    EXPECT_EQ(testsupport::readFile(out.path() / "N_logo.bmp"), "BM picture bytes");
    EXPECT_EQ(printtest::readCp932Lines(out.path() / "N_FORMAT-1.kxF"), (std::vector<std::string>{"LINE;0;0;2;2;", "E;"}));
}

TEST_F(Preview, ASaveThatFailsIsLoggedAndLeavesNothingBehind) {
    SaveSources src(dir.path());
    struct Case {
        const char* name;
        bool folderExists;
        bool nameIsFolder;
    };
    const Case cases[] = {{"the name is a folder", true, true}, {"the folder does not exist", false, false}};
    TImageDispForm f(K512Def);
    FormFileName = src.form.string();
    DataFileName = src.data.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir parent{"rendo-saved"};
        const fs::path out = parent.path() / "out";
        if (c.folderExists) fs::create_directory(out);
        if (c.nameIsFolder) fs::create_directory(out / "N.kx0");
        const auto before = folderNames(parent.path());
        const auto inside = c.folderExists ? folderNames(out) : std::vector<std::string>{};
        fs::remove(docs.logPath());
        quiet.texts.clear();
        f.ImageSave_Click((out / "N.kx0").string());
        EXPECT_EQ(quiet.texts, std::vector<std::string>{}) << "the error goes to the log";
        EXPECT_EQ(folderNames(parent.path()), before);
        if (c.folderExists) {
            EXPECT_EQ(folderNames(out), inside) << "nothing copied is left";
        }
        auto lines = docs.logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("PREVIEW.Text作成:"), std::string::npos) << lines.back();
    }
}
