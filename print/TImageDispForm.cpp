/*
 * Shows a print data file, laid over its optional form file, as pages on a drawn sheet, and starts
 * printing, printer set-up, margin changes and saving or opening of preview files from there.
 * PreviewRun fills the global block K512Def and the global file names, runs the dialog and returns
 * its CloseCode. FormCreate runs once at the first activation or showing; after that page and zoom
 * changes go through FormResize, which computes the geometry, and a repaint, which reads the files
 * again. FormFileName and DataFileName name what is shown, while K512Def keeps the names of the
 * report itself.
 */
#include "print/TImageDispForm.h"

#include "core/filedialogs.h"
#include "controls/qttranslations.h"
#include "core/messages.h"
#include "platform/text.h"
#include "print/TVDBPrint.h"
#include "print/Tfmyohaku.h"
#include "print/errorlog.h"
#include "print/formfile.h"
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/printdatafile.h"
#include "print/printdevice.h"
#include "print/printhelpers.h"
#include "print/printjob.h"
#include "print/qtprinterplatform.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Rounds to the nearest whole number; in the default rounding mode a half goes to the even
// neighbour, so 95.5 gives 96 and 2.5 gives 2.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

const char* const kNotPrintFileMessage = "[KALTO512]印刷ファイルではありません。";

// An empty name, a folder or a path that cannot be examined counts as no file; the error code
// keeps the check itself from throwing.
bool fileExists(const std::string& f) {
    std::error_code ec;
    return !f.empty() && fs::is_regular_file(fs::path(f), ec);
}

// The fields a caller's block hands the preview.
void copyPreviewFields(const TK512DEF& s) {
    TK512DEF& d = K512Def;
    d.FormFile = s.FormFile;
    d.DataFile = s.DataFile;
    CopyJobSettings(s);
    d.Permit = s.Permit;
}

// Finds the previews by the object name that the constructor sets, so the two names must stay
// equal. Hidden previews are left hidden.
void showAllPreviews() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("ImageDispForm") && w->isVisible()) {
            w->show();
            w->raise();
        }
}

}  // namespace

TImagePaintBox::TImagePaintBox(TImageDispForm* form, QWidget* parent) : QWidget(parent), m_form(form) {
    setAutoFillBackground(false);
    setToolTip(QStringLiteral("印刷可能範囲"));
}

void TImagePaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Saving and opening clear PaintAttached while their dialogs run an event loop, so a paint in
    // that time does not read files that are being exchanged.
    if (!m_form->PaintAttached) return;
    m_form->ImagePaintBoxPaint(p);
}

void TImagePaintBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
        m_form->dragX = e->position().toPoint().x();
        m_form->dragY = e->position().toPoint().y();
        setCursor(Qt::SizeAllCursor);
    }
}

// The start point is not moved along during a drag: the box itself moves with the scrolling, so
// its own coordinates come back to the start point. Grabbed at 100 and now at 80, the bar advances
// by 20, the box shifts left by 20 and the pointer is at 100 again.
void TImagePaintBox::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() != Qt::LeftButton) return;
    QScrollBar* h = m_form->ImagePaintScrollBox->horizontalScrollBar();
    QScrollBar* v = m_form->ImagePaintScrollBox->verticalScrollBar();
    QPoint pos = e->position().toPoint();
    h->setValue(std::max(0, h->value() + m_form->dragX - pos.x()));
    v->setValue(std::max(0, v->value() + m_form->dragY - pos.y()));
}

void TImagePaintBox::mouseReleaseEvent(QMouseEvent*) {
    m_form->dragX = m_form->dragY = 0;
    unsetCursor();
}

namespace {

// Keys of the preview that its widgets would take for themselves (the scroll box pages with
// PageDown) or ignore (a tool button takes Space only): handled before they get them.
class PreviewKeys : public QObject {
public:
    PreviewKeys(QObject* parent, std::function<bool(QObject*, const QKeyEvent&)> handle)
        : QObject(parent), m_handle(std::move(handle)) {}
    // Returning true ends the key press here, before the watched widget sees it. Other event types
    // are passed on without asking the handler, which also makes the cast to QKeyEvent valid.
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::KeyPress && m_handle(watched, static_cast<const QKeyEvent&>(*event));
    }

private:
    std::function<bool(QObject*, const QKeyEvent&)> m_handle;
};

}  // namespace

// Builds the widgets and their connections only; whatever depends on the printer or the files
// waits for FormCreate. The report buttons follow the caller's block, the print permission and the
// page button follow K512Def, so K512Def must be filled before.
TImageDispForm::TImageDispForm(const TK512DEF& caller, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImageDispForm"));
    setWindowTitle(QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("SpeedBar"));
    bar->setFixedHeight(30);
    outer->addWidget(bar);
    auto* lay = new QHBoxLayout(bar);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(1);
    // Each call appends to the bar's layout, so the order of the calls below is the order on the
    // screen.
    auto button = [&](const char* name, const char* caption, const char* hint) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromUtf8(name));
        b->setText(QString::fromUtf8(caption));
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoRaise(true);
        b->setMinimumSize(26, 26);
        lay->addWidget(b);
        return b;
    };
    auto panel = [&](const char* name, int w) {
        auto* l = new QLabel(bar);
        l->setObjectName(QString::fromUtf8(name));
        l->setFixedSize(w, 24);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, Qt::white);
        l->setPalette(pal);
        lay->addWidget(l);
        return l;
    };
    // the buttons carry words where the family's carry pictures; the hints are the family's
    CloseButton = button("CloseButton", "閉じる", "プレビューを中止する。");
    PrintButton = button("PrintButton", "印刷", "印刷");
    PrintSetupButton = button("PrintSetupButton", "ﾌﾟﾘﾝﾀ設定", "ﾌﾟﾘﾝﾀ設定");
    SB_MARGIN = button("SB_MARGIN", "余白", "上余白・左余白を設定します");
    ZoomJustButton = button("ZoomJustButton", "全体", "全体を表示する");
    SpeedButton3 = button("SpeedButton3", "1:1", "１００％表示");
    ZoomInButton = button("ZoomInButton", "+", "拡大");
    ZoomOutButton = button("ZoomOutButton", "-", "縮小");
    DispZoom = panel("DispZoom", 47);
    DispZoom->setText(QStringLiteral("100%"));
    PgJump = button("PgJump", "Jmp", "ﾍﾟｰｼﾞ指定");
    PgJump->setStyleSheet(QStringLiteral("color: red; font-size: 12px;"));
    TopPage = button("TopPage", "|<", "先頭ﾍﾟｰｼﾞ");
    PrevPage = button("PrevPage", "<", "前ﾍﾟｰｼﾞ");
    NextPage = button("NextPage", ">", "次ﾍﾟｰｼﾞ");
    LastPage = button("LastPage", ">|", "最終ﾍﾟｰｼﾞ");
    CurrentPage = button("CurrentPage", "この頁を印刷", "現在のページを印刷");
    WherePage = panel("WherePage", 90);
    lay->addSpacing(20);
    PrevPaper = new QPushButton(QStringLiteral("前の帳票"), bar);
    PrevPaper->setFixedSize(80, 26);
    lay->addWidget(PrevPaper);
    NextPaper = new QPushButton(QStringLiteral("次の帳票"), bar);
    NextPaper->setFixedSize(80, 26);
    lay->addWidget(NextPaper);
    ImageOut = button("ImageOut", "保", "ファイルに保存");
    ImageOpen = button("ImageOpen", "読", "ファイルの読込");
    ImageOpenCancel = button("ImageOpenCancel", "取", "ファイルの読込を取り消す");
    // The enabled state of ImageOpenCancel is more than looks: openSaved reads it to tell whether
    // an opened file has already replaced the report.
    for (QToolButton* b : {ImageOut, ImageOpen, ImageOpenCancel}) {
        b->setVisible(false);
        b->setEnabled(false);
    }
    lay->addStretch(1);

    ImagePaintScrollBox = new QScrollArea(this);
    ImagePaintScrollBox->setObjectName(QStringLiteral("ImagePaintScrollBox"));
    ImagePaintScrollBox->setFrameShape(QFrame::NoFrame);
    // FormResize sets the size of the canvas itself; an automatic resize by the scroll area would
    // undo it.
    ImagePaintScrollBox->setWidgetResizable(false);
    auto* canvas = new QWidget;
    // The scroll area takes ownership of the canvas. The sheet lies on the canvas and the paint
    // box on the sheet, so scrolling the canvas moves all of them together.
    ImagePaintScrollBox->setWidget(canvas);
    PaperPanel = new QFrame(canvas);
    PaperPanel->setObjectName(QStringLiteral("PaperPanel"));
    PaperPanel->setFrameShape(QFrame::Box);
    PaperPanel->setLineWidth(2);
    PaperPanel->setAutoFillBackground(true);
    QPalette pal = PaperPanel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    PaperPanel->setPalette(pal);
    ImagePaintBox = new TImagePaintBox(this, PaperPanel);
    ImagePaintBox->setObjectName(QStringLiteral("ImagePaintBox"));
    outer->addWidget(ImagePaintScrollBox, 1);

    // the report buttons come from the caller's block
    if (!caller.PrevPaperButton && !caller.NextPaperButton) {
        PrevPaper->setVisible(false);
        NextPaper->setVisible(false);
    } else {
        PrevPaper->setEnabled(caller.PrevPaperButton);
        NextPaper->setEnabled(caller.NextPaperButton);
    }
    if (!K512Def.Permit) {
        PrintButton->setEnabled(false);
        PrintSetupButton->setEnabled(false);
        CurrentPage->setEnabled(false);
    }
    CurrentPage->setVisible(K512Def.CurrentPage);

    // Binds a click to a method through guarded, so that an exception ends in the log under ctx
    // and does not travel into Qt's event loop.
    auto on = [this](QAbstractButton* b, const char* ctx, void (TImageDispForm::*f)()) {
        connect(b, &QAbstractButton::clicked, this, [=, this] { guarded(ctx, [=, this] { (this->*f)(); }); });
    };
    // CloseCode has to be set before close(), because closing ends exec() and PreviewRun then
    // reads it: 0 for close, -1 for the previous report, 1 for the next.
    connect(CloseButton, &QToolButton::clicked, this, [this] { CloseCode = 0; close(); });
    connect(PrevPaper, &QPushButton::clicked, this, [this] { CloseCode = -1; close(); });
    connect(NextPaper, &QPushButton::clicked, this, [this] { CloseCode = 1; close(); });
    on(PrintButton, "PREVIEW.印刷", &TImageDispForm::PrintButtonClick);
    on(CurrentPage, "PRINT.現在のページ", &TImageDispForm::CurrentPageClick);
    on(PrintSetupButton, "PREVIEW.プリンタ設定", &TImageDispForm::PrintSetupButtonClick);
    on(SB_MARGIN, "PREVIEW.余白設定", &TImageDispForm::SB_MARGINClick);
    on(ZoomJustButton, "PREVIEW.FormResize", &TImageDispForm::ZoomJustButtonClick);
    on(SpeedButton3, "PREVIEW.FormResize", &TImageDispForm::SpeedButton3Click);
    on(ZoomInButton, "PREVIEW.FormResize", &TImageDispForm::ZoomInButtonClick);
    on(ZoomOutButton, "PREVIEW.FormResize", &TImageDispForm::ZoomOutButtonClick);
    on(PgJump, "ImageDispForm.PgJumpClick", &TImageDispForm::PgJumpClick);
    on(TopPage, "PREVIEW.FormResize", &TImageDispForm::Top_PageClick);
    on(PrevPage, "PREVIEW.FormResize", &TImageDispForm::DispPrev);
    on(NextPage, "PREVIEW.FormResize", &TImageDispForm::DispNext);
    on(LastPage, "PREVIEW.FormResize", &TImageDispForm::Bottom_PageClick);
    connect(ImageOut, &QToolButton::clicked, this, [this] { ImageSave_Click(); });
    connect(ImageOpen, &QToolButton::clicked, this, [this] { ImageOpen_Click(); });
    connect(ImageOpenCancel, &QToolButton::clicked, this, [this] { ImageOpenCancel_Click(); });

    // Enter presses a toolbar button as Space does; PageDown, PageUp, Home and End turn the pages.
    auto* keys = new PreviewKeys(this, [this](QObject* watched, const QKeyEvent& k) {
        // The keypad modifier is let through so that the keypad's Enter and paging keys work too;
        // with Shift, Ctrl or Alt the key takes its normal way.
        if (k.modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QToolButton*>(watched);
        if (button && (k.key() == Qt::Key_Return || k.key() == Qt::Key_Enter)) {
            // A disabled button swallows Enter as well, so the key does not reach the dialog's own
            // Enter handling.
            if (button->isEnabled()) button->click();
            return true;
        }
        void (TImageDispForm::*turn)() = k.key() == Qt::Key_PageDown ? &TImageDispForm::DispNext
                                         : k.key() == Qt::Key_PageUp ? &TImageDispForm::DispPrev
                                         : k.key() == Qt::Key_Home   ? &TImageDispForm::Top_PageClick
                                         : k.key() == Qt::Key_End    ? &TImageDispForm::Bottom_PageClick
                                                                     : nullptr;
        if (!turn) return false;
        guarded("PREVIEW.FormKeyDown", [=, this] { (this->*turn)(); });
        return true;
    });
    // A key press goes first to the widget that has the focus, so a filter on the dialog alone
    // would come too late for the scroll box and the buttons.
    installEventFilter(keys);
    ImagePaintScrollBox->installEventFilter(keys);
    for (QToolButton* b : bar->findChildren<QToolButton*>()) b->installEventFilter(keys);
}

TImageDispForm::~TImageDispForm() = default;

// Logs what derives from std::exception and returns normally; steps of body after the throw are
// skipped, so a body that must restore state has to do so itself.
void TImageDispForm::guarded(const char* context, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        WriteErrorLog(context, e.what());
    }
}

bool TImageDispForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && !m_created) {
        // Set before the call, so that events arising inside FormCreate, or a later activation, do
        // not run it a second time. A failed run is not repeated either.
        m_created = true;
        guarded("PREVIEW.FormCreate", [this] { FormCreate(); });
    }
    if (e->type() == QEvent::WindowDeactivate) guarded("PREVIEW.FormDeactivate", [] { showAllPreviews(); });
    return QDialog::event(e);
}

void TImageDispForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Pixels per tenth of a millimetre, an inch being 254 of them: 96 dpi gives about 0.378. The
    // painting passes both factors to DrawPage.
    XS = logicalDpiX() / 254.0;
    YS = logicalDpiY() / 254.0;
    if (!FormFileName.empty()) {
        ReadFormVersion(FormFileName);
        HensuuYomikomi(FormFileName, 0, 0);
    }
    // the set-up runs at the first activation; an offscreen window may never be activated
    if (!m_created) {
        m_created = true;
        guarded("PREVIEW.FormCreate", [this] { FormCreate(); });
    }
}

// Each resize lays the sheet out again, but the zoom is fitted here only until it succeeds once
// after FormCreate. From then on m_fitted protects the zoom the user has chosen, while a window
// still too small is tried again at its next size.
void TImageDispForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    guarded("PREVIEW.FormResize", [this] {
        FormResize();
        // the maximized window has its size only once it is laid out: the first size that
        // holds a whole sheet fits the zoom again
        if (m_created && !m_fitted && isVisible() && fitZoom()) m_fitted = true;
    });
}

void TImageDispForm::refreshWherePage() {
    WherePage->setText(QStringLiteral("%1/%2").arg(PreviewPage).arg(PreviewPageCount));
}

// PreviewZoom counts tenths of full size, so 8 is shown as "80%". The new geometry comes before
// the repaint, which draws into the resized box.
void TImageDispForm::zoomDisp() {
    DispZoom->setText(QStringLiteral("%1%").arg(PreviewZoom * 10));
    FormResize();
    ImagePaintBox->update();
}

// Tries zooms from 200% down to 50% and takes the first at which the whole sheet fits the
// viewport. For 210 x 297 mm at 96 dpi and a viewport of 1900 x 950, 9 needs a height of 1010 and
// fails, 8 needs 898 and is taken. When not even 5 fits, the zoom stays as it was and the result
// is false.
bool TImageDispForm::fitZoom() {
    int w = 0, h = 0;
    GetPaperSizeMM(PrinterPaper(), w, h);
    if (PrinterOrientation() == 1) std::swap(w, h);
    const double ppi = logicalDpiX();
    QSize box = ImagePaintScrollBox->viewport()->size();
    for (int n = 20; n >= 5; --n) {
        if (box.width() >= rnd(ppi * w / 25.4 * n / 10) + 15 && box.height() >= rnd(n / 10.0 * ppi * h / 25.4) + PaperPanel->y()) {
            PreviewZoom = n;
            zoomDisp();
            return true;
        }
    }
    return false;
}

void TImageDispForm::FormCreate() {
    // The answer for a window closed by other means than the buttons: 0 when the report buttons
    // are shown, otherwise 1. isVisibleTo asks about the button's own state, even while the dialog
    // is not yet on the screen.
    CloseCode = PrevPaper->isVisibleTo(this) ? 0 : 1;
    PreviewZoom = K512Def.Zoom;
    DispZoom->setText(QStringLiteral("%1%").arg(PreviewZoom * 10));
    // The totals come before the page display that shows them. The first layout uses the block's
    // zoom, which fitZoom then replaces if the sheet fits.
    ComputePageTotals();
    FormResize();
    refreshWherePage();
    fitZoom();
    Margins = std::make_unique<Tfmyohaku>(this);
    // The list must be read before ApplyPageOrientation, which looks up the current page in it and
    // may turn the paper.
    Orientations = ReadOrientations(DataFileName, K512Def.Orientation);
    ApplyPageOrientation();
}

// Computes the pixel geometry of sheet, canvas and paint box from paper, orientation and zoom, and
// with it the page offsets used in drawing. Call it after a change of any of these or of the
// margins; it does not ask for a repaint itself.
void TImageDispForm::FormResize() {
    ImagePaintScrollBox->horizontalScrollBar()->setValue(0);
    ImagePaintScrollBox->verticalScrollBar()->setValue(0);
    int w = 0, h = 0;
    GetPaperSizeMM(PrinterPaper(), w, h);
    if (VdbPrinter) VdbPrinter->ResetUserPaperSize();
    double pw = 0, ph = 0;
    PrintableSizeMM(pw, ph);
    const double ppi = logicalDpiX();
    const double z = PreviewZoom / 10.0;
    int panelW, panelH;
    if (PaperMode == 0) {
        if (PrinterOrientation() == 1) {
            std::swap(w, h);
            // The sheet size is turned for landscape without a test, the printable size only while
            // it is still upright, so that a size already given in landscape is not turned back.
            if (pw < ph) std::swap(pw, ph);
        }
        panelW = rnd(ppi * w / 25.4 * z);
        panelH = rnd(ppi * h / 25.4 * z);
    } else {
        // In the other paper modes the panel shows the printable area with 5 mm around it on each
        // side, not the real sheet.
        panelW = rnd((pw + 10) / 25.4 * ppi * z) + 2;
        panelH = rnd((ph + 10) / 25.4 * ppi * z) + 2;
    }
    // Centres the sheet but keeps at least 15 pixels at the left. A window 1000 wide and a panel
    // of 794 give 95.5, rounded to 96; a sheet wider than the window starts at 15 and is reached
    // by scrolling.
    int left = rnd((width() - panelW - 15) / 2.0);
    if (left < 16) left = 15;
    PaperPanel->setGeometry(left, 0, panelW, panelH);
    // At least as wide as the viewport, with room to the right of the sheet and below it.
    ImagePaintScrollBox->widget()->resize(std::max(left + panelW + 15, ImagePaintScrollBox->viewport()->width()),
                                          panelH + 22);
    int boxW = rnd(pw / 25.4 * ppi * z) + 2;
    int boxH = rnd(ph / 25.4 * ppi * z) + 2;
    // The printable area sits in the middle of the panel, which takes the unprintable borders as
    // equal on opposite sides.
    ImagePaintBox->setGeometry(rnd((panelW - boxW) / 2.0), rnd((panelH - boxH) / 2.0), boxW, boxH);
    // Drawing starts at the edge of the printable area, so the unprintable border is taken off the
    // margin. The border is rounded to whole millimetres and turned into tenths: a sheet of 210
    // with 200 printable gives 50, and a left margin of 30 then yields -20.
    PageLeft = K512Def.LeftMargin - rnd((w - pw) / 2) * 10;
    PageTop = K512Def.TopMargin - rnd((h - ph) / 2) * 10;
    EvenPageShift = K512Def.EvenPageShift;
}

void TImageDispForm::ImagePaintBoxPaint(QPainter& painter) {
    // A paint that comes in while another is under way draws nothing and clears the flag.
    if (PaintBusy) {
        PaintBusy = false;
        return;
    }
    PaintBusy = true;
    try {
        PrintTextFile form, data;
        // A form that is not named or cannot be opened is no error here: the data is then drawn
        // alone.
        const bool withForm = !FormFileName.empty() && OpenPrintFile(form, FormFileName);
        if (DataFileName.empty()) {
            // The early returns clear the flag themselves because they skip the reset at the end;
            // it is cleared before the message, whose event loop may bring further paints.
            PaintBusy = false;
            ui::showError("印刷ファイルの指定がありません。");
            return;
        }
        if (!fileExists(DataFileName) || !data.open(DataFileName)) {
            PaintBusy = false;
            ui::showError("\"" + DataFileName + "\"が見つかりません。");
            return;
        }
        QRect r = ImagePaintBox->rect();
        // The order is the layering: white ground, dotted border of the printable area, then the
        // form and the data over it.
        painter.fillRect(r, Qt::white);
        QPen frame(Qt::blue, 0, Qt::DotLine);
        painter.setPen(frame);
        painter.drawRect(0, 0, r.width() - 1, r.height() - 1);
        painter.setPen(QPen(Qt::black, 0, Qt::SolidLine));
        const int dpi = logicalDpiX();
        const bool even = PreviewPage % 2 == 0;
        SheetLog sheet;
        // Both drawing passes share this target and its one sheet record.
        DrawTarget target{&painter, false, &sheet};
        if (withForm && SeekPage(form, PreviewPage, true))
            DrawPage("FOM", form, target, dpi, XS, YS, PreviewZoom, even, 0, 0, 0);
        data.rewind();
        // The field sets are used in rotation by page: with LastFieldSet 2, pages 1, 2, 3 and 4
        // take sets 0, 1, 2 and 0. With LastFieldSet 0 each page takes set 0.
        if (SeekPage(data, PreviewPage, false))
            DrawPage("DAT", data, target, dpi, XS, YS, PreviewZoom, even, (PreviewPage - 1) % (LastFieldSet + 1), 0, 0);
    } catch (const std::exception& e) {
        WriteErrorLog("PREVIEW.ImageBoxPaint", e.what());
    }
    // also after a failure, so that the next paint draws again
    PaintBusy = false;
}

// Turns the printer's paper to the orientation listed for the current page, "1" being 1 and
// anything else 0. A page beyond the list keeps the present orientation, and the layout is redone
// only on a real change.
void TImageDispForm::ApplyPageOrientation() {
    std::size_t i = static_cast<std::size_t>(PreviewPage - 1);
    if (i < Orientations.size()) {
        int o = Orientations[i] == "1" ? 1 : 0;
        if (o != PrinterOrientation()) {
            SetPrinterOrientation(o);
            FormResize();
        }
    }
}

// The common way to another page: it keeps PreviewPage and CurPageNo equal. A number outside 1 to
// PreviewPageCount leaves the page but still refreshes the view, so callers need not check the
// range.
void TImageDispForm::gotoPage(int page) {
    if (page >= 1 && page <= PreviewPageCount) {
        PreviewPage = page;
        CurPageNo = page;
    }
    ApplyPageOrientation();
    ImagePaintBox->update();
    refreshWherePage();
}

void TImageDispForm::ZoomInButtonClick() {
    // The zoom stays between 5 and 20, the same range that fitZoom searches and PreviewRun
    // accepts.
    if (PreviewZoom < 20) ++PreviewZoom;
    zoomDisp();
}

void TImageDispForm::ZoomOutButtonClick() {
    if (PreviewZoom > 5) --PreviewZoom;
    zoomDisp();
}

void TImageDispForm::SpeedButton3Click() {
    PreviewZoom = 10;
    zoomDisp();
}

void TImageDispForm::ZoomJustButtonClick() { fitZoom(); }

void TImageDispForm::Top_PageClick() { gotoPage(1); }

// On the first page only the page display is renewed; there is no wrap to the last one.
void TImageDispForm::DispPrev() {
    if (PreviewPageCount > 1 && PreviewPage > 1) {
        NextPage->setEnabled(true);
        gotoPage(PreviewPage - 1);
    } else {
        refreshWherePage();
    }
}

void TImageDispForm::DispNext() {
    if (PreviewPageCount > 1 && PreviewPage < PreviewPageCount) {
        PrevPage->setEnabled(true);
        gotoPage(PreviewPage + 1);
    } else {
        refreshWherePage();
    }
}

void TImageDispForm::Bottom_PageClick() { gotoPage(PreviewPageCount); }

void TImageDispForm::PgJumpClick() {
    bool ok = false;
    QString answer = QInputDialog::getText(this, QStringLiteral("ページ指定"), QStringLiteral("表示したいページ番号を入力してください"),
                                           QLineEdit::Normal, QStringLiteral("1"), &ok);
    if (ok) {
        bool num = false;
        int n = answer.trimmed().toInt(&num);
        // Text that is no number leads to page 1, whereas a number out of range, such as 99 of 5
        // pages, is ignored by gotoPage.
        gotoPage(num ? n : 1);
    }
    showAllPreviews();
}

// Prints the files on show by lending their names to K512Def for the length of the job. The job
// runs on the same globals as the preview, so names, dialog flag, orientation and page are noted
// before and put back after it.
void TImageDispForm::PrintButtonClick() {
    if (!K512Def.Permit) return;
    std::string form = K512Def.FormFile, data = K512Def.DataFile;
    int orientation = PrinterOrientation();
    int page = PreviewPage;
    bool prnDlg = K512Def.PrnDlg;
    try {
        K512Def.FormFile = FormFileName;
        K512Def.DataFile = DataFileName;
        K512Def.PrnDlg = true;
        // The screen zoom lives in PreviewZoom, so the view keeps its size although the block is
        // set to 10.
        K512Def.Zoom = 10;
        if (!UsingPdfPrinter()) K512Def.PrinterIndex = printerPlatform().printerIndex();
        UpdatePaperRatio();
        PrintJobRun(K512Def);
    } catch (const std::exception& e) {
        // The failure is only logged, so that the restoring below runs after a failed job too.
        WriteErrorLog("PRINT.開始", e.what());
    }
    PreviewPage = CurPageNo = page;
    refreshWherePage();
    K512Def.FormFile = form;
    K512Def.DataFile = data;
    K512Def.PrnDlg = prnDlg;
    SetPrinterOrientation(orientation);
    FormFileName = form;
    DataFileName = data;
    ComputePageTotals();
    // Set once more because the totals were computed in between: whatever that leaves in the page
    // numbers, the user stays on the page that was shown.
    PreviewPage = CurPageNo = page;
    refreshWherePage();
    FormResize();
    ImagePaintBox->update();
}

// Prints only the page on show, in the orientation the printer has at the moment, which
// ApplyPageOrientation has set for this page.
void TImageDispForm::CurrentPageClick() {
    if (!K512Def.Permit) return;
    std::string form = K512Def.FormFile, data = K512Def.DataFile;
    int page = PreviewPage;
    K512Def.FormFile = FormFileName;
    K512Def.DataFile = DataFileName;
    K512Def.Zoom = 10;
    if (!UsingPdfPrinter()) K512Def.PrinterIndex = printerPlatform().printerIndex();
    UpdatePaperRatio();
    PrintJobRunPage(K512Def, page, PrinterOrientation());
    CurPageNo = page;
    K512Def.FormFile = form;
    K512Def.DataFile = data;
    FormResize();
}

void TImageDispForm::PrintSetupButtonClick() {
    // Qt's own dialog speaks Japanese in every program that shows the preview
    controls::InstallQtJapaneseTranslations();
    QPageSetupDialog dlg(&JobPrinter(), this);
    if (dlg.exec() == QDialog::Accepted) {
        // The dialog changes the QPrinter directly, so an accepted choice has to be carried over
        // to the platform object. With another kind of platform the cast gives null and nothing is
        // carried over.
        if (auto* qt = dynamic_cast<QtPrinterPlatform*>(&printerPlatform())) qt->syncFromPrinter();
    }
    // Paper and orientation may be different now, and the sheet is laid out from them.
    UpdatePaperRatio();
    FormResize();
}

void TImageDispForm::SB_MARGINClick() {
    try {
        Margins->setTopMargin(K512Def.TopMargin);
        Margins->setLeftMargin(K512Def.LeftMargin);
        // The ratios can be edited only while the printer's paper is the report's own. Otherwise
        // their group is hidden, the dialog is 100 pixels lower and the stored ratios stay
        // untouched.
        const bool same = PrinterPaper() == K512Def.PaperSize;
        Margins->GroupBox3->setVisible(same);
        Margins->resize(235, same ? 320 : 220);
        if (same) {
            Margins->setVertRatio(K512Def.VRatio);
            Margins->setHorzRatio(K512Def.HRatio);
        }
        if (Margins->exec() == QDialog::Accepted) {
            K512Def.TopMargin = Margins->TopMargin();
            K512Def.LeftMargin = Margins->LeftMargin();
            if (same) {
                // An entry of 0 is stored as 1000, so this dialog does not put a zero ratio into
                // the block.
                K512Def.VRatio = Margins->VertRatio() == 0 ? 1000 : Margins->VertRatio();
                K512Def.HRatio = Margins->HorzRatio() == 0 ? 1000 : Margins->HorzRatio();
            }
        }
    } catch (const std::exception& e) {
        WriteErrorLog("PREVIEW.余白設定", e.what());
    }
    showAllPreviews();
    UpdatePaperRatio();
    // FormResize turns the new margins into PageLeft and PageTop, so it must run before the
    // repaint.
    FormResize();
    ImagePaintBox->update();
}

void TImageDispForm::ImageSave_Click(const std::string& chosenFile) {
    if (PaintBusy) return;
    // Blocks a second save or opening while the file dialog runs its event loop. Both flags are
    // set back after the catch, so a logged failure does not leave the preview blank.
    PaintBusy = true;
    PaintAttached = false;
    try {
        std::string file = chosenFile;
        if (file.empty()) {
            std::string docs = GetSpecialFolder(CSIDL_PERSONAL);
            QString f = QFileDialog::getSaveFileName(
                this, {}, QString::fromStdString((fs::path(docs) / (fs::path(K512Def.Title).stem().string() + ".kx0")).string()),
                QStringLiteral("印刷（プレビュー）ファイルの保存 (*.kx0)"));
            file = f.toStdString();
        }
        if (!file.empty()) {
            fs::path p(file);
            // Only the folder and the name without its extension are handed on: "/tmp/list.kx0"
            // becomes "/tmp" and "list". A cancelled dialog leaves the name empty and nothing is
            // saved.
            SavePreviewResult r = SavePreviewFiles(DataFileName, FormFileName, p.parent_path().string(), p.stem().string());
            // a copy that failed leaves its record pointing at nothing; like the save's own
            // failure it is an error of the log
            for (const std::string& e : r.copyErrors) WriteErrorLog("PREVIEW.Text作成", e);
        }
    } catch (const std::exception& e) {
        WriteErrorLog("PREVIEW.Text作成", e.what());
    }
    FormResize();
    PaintAttached = true;
    PaintBusy = false;
    ImagePaintBox->update();
}

void TImageDispForm::ImageOpen_Click(const std::string& chosenFile) {
    if (PaintBusy) return;
    PaintBusy = true;
    PaintAttached = false;
    try {
        std::string file = chosenFile;
        if (file.empty())
            file = QFileDialog::getOpenFileName(this, {}, QString::fromStdString(GetSpecialFolder(CSIDL_PERSONAL)),
                                                QStringLiteral("印刷（プレビュー）ファイルの読込 (*.kx0)"))
                       .toStdString();
        if (!file.empty()) {
            SavedPreviewSettings s;
            std::string why;
            // The file is checked before anything on show is changed, so a refused file leaves the
            // preview as it is. Results other than the two refusals and Ok end without a message
            // here.
            const OpenPreviewCheck c = ReadSavedPreview(file, s, &why);
            if (c == OpenPreviewCheck::NotPrintData || c == OpenPreviewCheck::FormUnreadable) {
                WriteErrorLog("PREVIEW.Text読込", why);
                ui::showError(kNotPrintFileMessage);
            } else if (c == OpenPreviewCheck::Ok) {
                openSaved(file, s);
            }
        }
    } catch (const std::exception& e) {
        WriteErrorLog("PREVIEW.Text読込", e.what());
    }
    FormResize();
    PaintAttached = true;
    PaintBusy = false;
    ImagePaintBox->update();
}

// Reads everything again that depends on the shown files. FormFileName, DataFileName and K512Def
// must already hold the new values, since K512Def.Orientation goes into the list of orientations.
void TImageDispForm::renewShownFiles() {
    ComputePageTotals();
    refreshWherePage();
    ReadFormVersion(FormFileName);
    HensuuYomikomi(FormFileName, 0, 0);
    Orientations = ReadOrientations(DataFileName, K512Def.Orientation);
    ApplyPageOrientation();
}

// Switches the preview to a saved file, or leaves it as it was and throws. Only the shown names
// are assigned here; the report's own names in K512Def are what ImageOpenCancel_Click goes back
// to.
void TImageDispForm::openSaved(const std::string& file, const SavedPreviewSettings& s) {
    const SavedPreviewSettings shown = SettingsOfBlock(K512Def);
    const std::string form = FormFileName, data = DataFileName;
    const int page = PreviewPage;
    try {
        DataFileName = file;
        FormFileName = s.formFile;
        ApplySavedPreview(s, K512Def);
        renewShownFiles();
    } catch (const std::exception&) {
        // the opening failed part-way: what was shown comes back whole, on its page
        FormFileName = form;
        DataFileName = data;
        ApplySavedPreview(shown, K512Def);
        try {
            renewShownFiles();
            // The upper limit is at least 1 because clamp needs a range that is not reversed: with
            // a page count of 0 the page becomes 1. The orientation is applied again because it
            // belongs to the restored page.
            PreviewPage = CurPageNo = std::clamp(page, 1, std::max(1, PreviewPageCount));
            ApplyPageOrientation();
            refreshWherePage();
        } catch (const std::exception& e) {
            WriteErrorLog("PREVIEW.Text読込", e.what());
        }
        ui::showError(kNotPrintFileMessage);
        // The caller logs the exception, and the lines below, which arm the cancel button, are not
        // reached.
        throw;
    }
    // the report's own settings are kept from the opening that left the report, so that the
    // cancel brings them back after any number of openings
    if (!ImageOpenCancel->isEnabled()) m_saved = shown;
    ImageOpenCancel->setEnabled(true);
}

void TImageDispForm::ImageOpenCancel_Click() {
    if (PaintBusy) return;
    try {
        ImageOpenCancel->setEnabled(false);
        // Differing form names are the sign that an opened file is on show; with equal names the
        // files and settings are left alone.
        if (FormFileName != K512Def.FormFile) {
            FormFileName = K512Def.FormFile;
            DataFileName = K512Def.DataFile;
            // The settings go back before the files are read again, because that reading uses the
            // block's orientation.
            ApplySavedPreview(m_saved, K512Def);
            renewShownFiles();
        }
        FormResize();
        PaintAttached = true;
        ImagePaintBox->update();
    } catch (const std::exception& e) {
        WriteErrorLog("PREVIEW.読込取消", e.what());
    }
}

// Runs the preview for block and blocks until it is closed. Returns the dialog's CloseCode, or 0
// when it does not get that far: engine not ready, a named file missing, or an exception, which is
// logged.
int PreviewRun(TK512DEF& block) {
    int result = 0;
    if (!EngineReady) return 0;
    try {
        FormFileName = block.FormFile;
        DataFileName = block.DataFile;
        // A caller may pass K512Def itself, which then needs no copying. From here on the adjusted
        // values live in K512Def, not in the caller's block.
        if (&block != &K512Def) copyPreviewFields(block);
        CurPageNo = 1;
        VRatio = HRatio = 0;
        if (!fileExists(DataFileName)) {
            ui::showError("<" + DataFileName + "> が見つかりません。");
            return 0;
        }
        // A form name that is empty or blank means data without a form and is accepted; one that
        // is given must exist.
        if (!text::trim(FormFileName).empty() && !fileExists(FormFileName)) {
            ui::showError("<" + FormFileName + "> が見つかりません。");
            return 0;
        }
        TK512DEF& b = K512Def;
        try {
            if (!UsingPdfPrinter()) printerPlatform().setPrinterIndex(b.PrinterIndex);
        } catch (const std::exception& e) {
            // A printer that cannot be selected does not stop the preview; it goes on with the one
            // in effect.
            WriteErrorLog("PREVIEW.開始", e.what());
        }
        // Values out of range are replaced, not limited to the nearest bound: 120 copies become 1
        // and a zoom of 3 becomes 10.
        if (b.Copies < 1 || b.Copies > 99) b.Copies = 1;
        if (b.Zoom < 5 || b.Zoom > 20) b.Zoom = 10;
        // A paper number of 0 is looked up by name and size; if there is no VdbPrinter, or the
        // lookup gives 0 too, 9 is used.
        if (b.PaperSize == 0) b.PaperSize = VdbPrinter ? VdbPrinter->GetPaperNumber(b.PaperName, b.PaperLength, b.PaperWidth, 9) : 9;
        if (b.PaperSize == 0) b.PaperSize = 9;
        std::unique_ptr<TImageDispForm> form;
        // Creation is tried up to six times, each failure being logged with its number. The sixth
        // exception goes to the outer catch, and the result stays 0.
        for (int attempt = 1; !form; ++attempt) {
            try {
                form = std::make_unique<TImageDispForm>(block, QApplication::activeWindow());
            } catch (const std::exception& e) {
                WriteErrorLog("PREVIEW.CreateForm:" + std::string(e.what()) + "(" + std::to_string(attempt) + ")");
                if (attempt >= 6) throw;
            }
        }
        form->setWindowTitle(QString::fromStdString(text::leftChars(b.Title, 64)));
        // An output paper other than 0 takes precedence over the report's own paper. Paper and
        // orientation are set before the ratio and the layout, which are computed from them.
        SetPrinterPaper(b.OutputPaper != 0 ? b.OutputPaper : b.PaperSize);
        SetPrinterOrientation(b.Orientation);
        if (VdbPrinter) VdbPrinter->SetDevMode(block);
        UpdatePaperRatio();
        form->FormResize();
        form->setWindowState(Qt::WindowMaximized);
        form->exec();
        // The form outlives exec(), so the code left by the button, or by FormCreate, can still be
        // read.
        result = form->CloseCode;
    } catch (const std::exception& e) {
        WriteErrorLog("PREVIEW.開始", e.what());
    }
    return result;
}
