/*
 * Puts up the two dialogs of a print job: the platform's print dialog, which settles page range
 * and collation, and a modal progress dialog that runs the page loop. The loop runs inside a timer
 * event of the progress dialog's own exec, so the window can repaint and Cancel can react when
 * showPage processes events. Cancelling just sets a flag; the dialog closes once the loop has
 * returned.
 */
#include "print/TNowPrintingdlg.h"

#include "controls/qttranslations.h"
#include "core/messages.h"
#include "print/errorlog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

TNowPrintingdlg::TNowPrintingdlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NowPrintingdlg"));
    setWindowTitle(QStringLiteral("印刷"));
    setFixedSize(315, 141);
    QFont f(QStringLiteral("Noto Sans CJK JP"));
    f.setPixelSize(18);
    setFont(f);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(11, 14, 292, 75);
    PrintMessage = new QLabel(QStringLiteral(" 印刷中です。"), panel);
    PrintMessage->setAlignment(Qt::AlignCenter);
    PrintMessage->setWordWrap(true);
    PrintMessage->setGeometry(46, 16, 225, 26);
    PageMessage = new QLabel(panel);
    PageMessage->setAlignment(Qt::AlignCenter);
    PageMessage->setGeometry(72, 45, 168, 18);
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    QFont bf(QStringLiteral("Noto Serif CJK JP"));
    bf.setPixelSize(22);
    CancelButton->setFont(bf);
    CancelButton->setGeometry(111, 104, 97, 31);
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    // Left stopped here, because OnTimer is not set yet; runPrintingDialog starts it.
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { PrintStart(); });
}

void TNowPrintingdlg::showPage(int n) {
    PageMessage->setText(n > 0 ? QStringLiteral("(Page=%1)").arg(n) : QString());
    // let the user reach Cancel while pages are spooled
    QApplication::processEvents();
}

void TNowPrintingdlg::PrintStart() {
    Timer->stop();  // runs once: a second timer event cannot start the loop again
    // A moved-from std::function has an unspecified state, so the member is cleared explicitly; a
    // further PrintStart would then just close the dialog.
    auto loop = std::move(OnTimer);
    OnTimer = nullptr;
    if (loop) loop(*this);
    accept();
}

// When clicked during the loop, this runs nested inside showPage, so printing waits while the
// question is open. Any answer but Yes leaves PrintCancel as it was.
void TNowPrintingdlg::CancelButtonClick() {
    ui::MessageRequest q;
    q.kind = ui::MsgKind::Confirmation;
    q.text = "印刷を中止しますか？";
    q.buttons = ui::MsgButtons::YesNo;
    if (ui::showMessage(q) == ui::mrYes) PrintCancel = 1;
}

// A cancelled dialog returns false with range untouched.
bool WidgetPrintJobUi::runPrintDialog(QPrinter& printer, PrintDialogRange& range) {
    controls::InstallQtJapaneseTranslations();  // Qt's own dialog, in every program that prints
    QPrintDialog dlg(&printer, QApplication::activeWindow());
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setMinMax(range.minPage, range.maxPage);
    dlg.setFromTo(range.minPage, range.maxPage);
    if (dlg.exec() != QDialog::Accepted) return false;
    range.pageRange = dlg.printRange() == QAbstractPrintDialog::PageRange;
    if (range.pageRange) {
        range.fromPage = printer.fromPage();
        range.toPage = printer.toPage();
    } else {
        // Without a page range only the start is reset; toPage keeps the caller's value.
        range.fromPage = 1;
    }
    range.collate = printer.collateCopies();
    return true;
}

void WidgetPrintJobUi::runPrintingDialog(const std::function<void(PrintingProgress&)>& pageLoop) {
    TNowPrintingdlg dlg(QApplication::activeWindow());
    dlg.OnTimer = pageLoop;
    // Must come before exec, which blocks until PrintStart accepts the dialog.
    dlg.Timer->start();
    dlg.exec();
}
