/*
 * Puts one cash-book import behind a dialog and shows its log. The constructor builds the controls
 * and hooks the import's callbacks to them, so log entries, captions and progress reach the screen
 * while the import is still running. A run goes through btnOkClick, reached from the OK button,
 * from the timer that showEvent starts, or from RunAutomatic, which needs no visible window.
 * m_running guards that path: while it is set, a second run and closing are both refused. List
 * rows and log entries are appended in the same order, so a selected row finds its full text by
 * position.
 */
#include "cashbook/TCashBookLoaderBox.h"

#include "cashbook/morvanelogexport.h"
#include "controls/ProgressSpinner.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "core/filedialogs.h"
#include "core/messages.h"
#include "core/accrecord.h"
#include "core/systemdef.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

using controls::ProgressSpinner;
using controls::TxPlButton;

TCashBookLoaderBox::TCashBookLoaderBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("CashBookLoaderBox"));
    setWindowTitle(QStringLiteral("現金出納帳の取り込み"));
    // The layout numbers below are in 96 dpi units; at twice that density s(40) stands for 80
    // pixels.
    auto s = [this](int v) { return controls::scaleFrom96(v, this); };
    setFixedSize(s(631), s(466));

    Image1 = new QLabel(this);
    Image1->setGeometry(s(12), s(10), s(40), s(40));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(s(32), s(32)));
    auto label = [&](int y, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setGeometry(s(60), s(y), s(560), s(18));
        return l;
    };
    lblTitle1 = label(10, QStringLiteral("出納帳レコードの更新を行います。"));
    lblTitle2 = label(30, QString());
    lblTitle3 = label(50, QString());
    lblTitle3->setStyleSheet(QStringLiteral("color: red;"));

    ListView1 = new QTreeWidget(this);
    ListView1->setGeometry(s(12), s(76), s(607), s(200));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    // Grid lines between the rows; a selected row keeps the palette's highlight colours.
    ListView1->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-bottom: 1px solid #d0d0d0; }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setGeometry(s(12), s(284), s(607), s(110));
    RichEdit1->setReadOnly(true);
    // The whole text of an entry readable in the box: a line wraps at its width, a path or a
    // file name with no place to break included; the scroll bars come when the text needs them.
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEdit1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    // The progress stands left of the buttons.
    pnlProgress = new QFrame(this);
    pnlProgress->setGeometry(s(12), s(404), s(330), s(50));
    Animate1 = new ProgressSpinner(pnlProgress);
    Animate1->setGeometry(0, s(4), s(40), s(40));
    Label1 = new QLabel(QStringLiteral("データの更新中です…"), pnlProgress);
    Label1->setGeometry(s(48), s(2), s(282), s(18));
    ProgressBar1 = new QProgressBar(pnlProgress);
    ProgressBar1->setGeometry(s(48), s(24), s(278), s(18));
    ProgressBar1->setTextVisible(false);

    auto button = [&](const QString& caption, int x) {
        auto* b = new TxPlButton(this);
        b->CaptionA().setCaption(caption);
        b->setGeometry(s(x), s(420), s(80), s(30));
        return b;
    };
    btnOutput = button(QStringLiteral("ファイル出力"), 350);
    btnOk = button(QStringLiteral("OK"), 450);
    btnCancel = button(QStringLiteral("キャンセル"), 540);
    connect(btnOk, &TxPlButton::clicked, this, &TCashBookLoaderBox::btnOkClick);
    connect(btnCancel, &TxPlButton::clicked, this, &TCashBookLoaderBox::btnCancelClick);
    connect(btnOutput, &TxPlButton::clicked, this, &TCashBookLoaderBox::btnOutputClick);
    // Fires for mouse and keyboard alike, and also when btnOkClick selects the first row after a
    // run.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TCashBookLoaderBox::ListView1SelectItem);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    // AutoStart is tested again at the timeout, because the mode may have changed since the timer
    // was started.
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        if (AutoStart == 1) btnOkClick();
    });

    // The import calls these from inside Run, on the same call stack. They capture this, which is
    // sound because m_import is a member and does not outlive the dialog.
    m_import.OnLabel = [this](const std::string& t) {
        Label1->setText(QString::fromStdString(t));
        // Run does not return to the event loop by itself, so the new caption is painted here.
        // Clicks are delivered here too, which is why the handlers test m_running.
        QApplication::processEvents();
    };
    m_import.OnStep = [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); };
    m_import.OnEntry = [this](const TMorvaneSyoriInfo& e) { addLine(e); };
    m_import.OnClear = [this] {
        // ImportKind is read at the start of the run, since the caller sets it after construction.
        // The range goes first because a progress bar ignores a value outside its range.
        ProgressBar1->setRange(0, m_import.ImportKind <= 1 ? TCashBookImport::ProgressMax : 100);
        ProgressBar1->setValue(0);
        ListView1->clear();
        RichEdit1->clear();
    };

    // Automatic mode is the initial state; a caller that wants the OK button has to call
    // SetAutoStart(0) before showing the dialog.
    SetAutoStart(1);
    pnlProgress->hide();
    Animate1->setActive(false);
    btnOutput->setEnabled(false);
    btnOk->setEnabled(false);
    btnCancel->setEnabled(false);
}

TCashBookLoaderBox::~TCashBookLoaderBox() = default;

// Switches between automatic (1) and manual (other values) mode. The caption set on btnCancel is
// more than a label: btnCancelClick derives the modal result from it. The timer is merely stopped
// and configured here, and showEvent starts it.
void TCashBookLoaderBox::SetAutoStart(std::uint8_t flag) {
    if (flag == 1) {
        btnOk->setEnabled(false);
        btnCancel->setEnabled(false);
        btnOk->hide();
        btnCancel->CaptionA().setCaption(QStringLiteral("閉じる"));
        Timer1->stop();
        Timer1->setInterval(1500);
        AutoStart = 1;
    } else {
        btnOk->setEnabled(true);
        btnCancel->setEnabled(true);
        btnOk->show();
        btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
        Timer1->stop();
        Timer1->setInterval(0);
        AutoStart = 0;
    }
    btnCancel->update();
}

// Sets the columns and the titles for the state before a run. Both showEvent and RunAutomatic call
// it, so it must stay harmless when repeated. A Source other than 0 or 1 keeps the existing titles
// and button positions.
void TCashBookLoaderBox::PrepareView() {
    auto s = [this](int v) { return controls::scaleFrom96(v, this); };
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("ステータス"), QStringLiteral("情報")});
    ListView1->header()->resizeSection(0, s(80));
    ListView1->header()->resizeSection(1, s(500));
    if (m_import.Source == 0) {
        lblTitle1->setText(QStringLiteral("現金出納帳データの取り込みを行います。"));
        lblTitle2->setText(QStringLiteral("この処理を実行することにより、顧問先と現金残高の同期が行われます。"));
    } else if (m_import.Source == 1) {
        lblTitle1->setText(QStringLiteral("データの取り込みを行います。"));
        lblTitle2->setText(QStringLiteral("この処理を実行することにより、送信元とデータの同期が行われます。"));
    } else {
        return;
    }
    lblTitle3->clear();
    btnOk->move(s(450), btnOk->y());
    btnCancel->move(s(540), btnCancel->y());
}

// A result code of 0 counts as aborted, not as success. That is the case when the import returns
// right after clearing its state, with Source 0 and ImportKind 0.
void TCashBookLoaderBox::ShowResultTitles() {
    const bool zero = m_import.Source == 0;
    if (m_import.ResultCode <= 0) {
        lblTitle1->setText(zero ? QStringLiteral("現金出納帳データの取り込みが中止されました。")
                                : QStringLiteral("データの取り込みが中止されました。"));
        lblTitle2->setText(QStringLiteral("下記の情報より、中止された理由を確認して下さい。"));
    } else {
        lblTitle1->setText(zero ? QStringLiteral("現金出納帳データの取り込みを行いました。")
                                : QStringLiteral("データの取り込みを行いました。"));
        lblTitle2->setText(QStringLiteral("下記の情報を確認して下さい。"));
    }
    lblTitle3->clear();
}

void TCashBookLoaderBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PrepareView();
    // Paints the window at once, before the rest of the start-up work delays the event loop.
    repaint();
    if (AutoStart == 1) {
        Timer1->start();
        Animate1->setActive(true);
        pnlProgress->show();
        Label1->setText(QStringLiteral("準備中です…"));
        QApplication::processEvents();
    } else if (ShownAfterFailure == 1 && m_import.ResultCode < 0) {
        // Reached when btnOkClick opens the window after a failed hidden run. PrepareView has just
        // put back the titles of a run still to come, so the result titles must be set again.
        Animate1->setActive(false);
        pnlProgress->hide();
        ShowResultTitles();
        btnCancel->setFocus();
    }
    // Takes one cursor off Qt's override stack, such as a wait cursor set before the window
    // opened; with an empty stack the call does nothing.
    QApplication::restoreOverrideCursor();
}

// Runs the import synchronously for Source 1. The timer is stopped first so that it cannot start a
// second run. After a failure in a hidden window, the call returns once the user has closed the
// dialog.
void TCashBookLoaderBox::RunAutomatic() {
    if (m_import.Source != 1) return;
    Timer1->stop();
    PrepareView();
    if (AutoStart == 1) btnOkClick();
}

void TCashBookLoaderBox::addLine(const TMorvaneSyoriInfo& e) {
    // Constructing the item with the tree as parent appends it at the end, which keeps the row
    // number equal to the index in m_import.Log. Sorting the list would break that match.
    auto* item = new QTreeWidgetItem(ListView1);
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_MessageBoxCritical};
    // Kind 3 takes icons[2], the critical sign; a kind outside 1 to 3 gets no icon instead of an
    // index outside the array.
    if (e.Kind >= 1 && e.Kind <= 3) item->setIcon(0, style()->standardIcon(icons[e.Kind - 1]));
    item->setText(0, QString::fromStdString(MorvaneKindCaption(e.Kind)));
    item->setText(1, QString::fromStdString(e.Text));
    item->setText(2, QString());
}

void TCashBookLoaderBox::btnOkClick() {
    // Events are processed during the run, so a second call can arrive before the first has
    // returned.
    if (m_running) return;
    m_running = true;
    setResult(0);
    // From here on closing yields mrOk, in manual mode as well, because the caption decides the
    // result.
    btnCancel->CaptionA().setCaption(QStringLiteral("閉じる"));
    btnCancel->setEnabled(false);
    btnOk->setEnabled(false);
    Animate1->setActive(true);
    pnlProgress->show();
    try {
        m_import.Run();
    } catch (const std::exception& e) {
        // The run reports its own failures; anything else still ends the run here.
        m_import.Current.Kind = 3;
        m_import.Current.Code = -100;
        m_import.Current.Text = std::string("取り込み処理を中止しました。 原因: ") + e.what();
        // Appends the entry to log and list and recomputes the result code, which ShowResultTitles
        // reads below.
        m_import.AddLogEntry();
    }
    // Selecting the first row triggers ListView1SelectItem, which fills the text box below the
    // list.
    if (ListView1->topLevelItemCount() > 0) ListView1->setCurrentItem(ListView1->topLevelItem(0));
    // Must be cleared before exec below, since showEvent would otherwise start the timer and run
    // the import again.
    AutoStart = 0;
    ShowResultTitles();
    Animate1->setActive(false);
    pnlProgress->hide();
    btnOutput->setEnabled(ListView1->topLevelItemCount() > 0);
    btnCancel->setEnabled(true);
    m_running = false;
    if (isVisible()) {
        btnCancel->setFocus();
    } else if (m_import.ResultCode < 0) {
        // Set before exec because showEvent reads it. exec blocks until the dialog is closed,
        // which works because m_running is already false.
        ShownAfterFailure = 1;
        exec();
    }
}

// mrOk means the dialog was closed with the caption 閉じる, also after a failed run; the outcome
// itself comes from GetResultCode.
void TCashBookLoaderBox::btnCancelClick() {
    if (m_running) return;
    done(btnCancel->CaptionA().Caption() == QStringLiteral("閉じる") ? mrOk : mrCancel);
}

void TCashBookLoaderBox::reject() {
    // Esc and the window's close are the close button while it may be used.
    if (m_running || !btnCancel->isEnabled()) return;
    btnCancelClick();
}

void TCashBookLoaderBox::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open during a run. Otherwise QDialog's handler calls
    // reject, which ends in btnCancelClick and its modal result.
    if (m_running || !btnCancel->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Writes the whole log, not just the selected row. Cancelling the chooser or failing the path
// check ends without a file.
void TCashBookLoaderBox::btnOutputClick() {
    try {
        TSaveDialog d;
        d.Title = "ファイル出力";
        d.Filter = "ＣＳＶシート(*.csv)|*.CSV|テキストファイル(*.txt)|*.TXT";
        d.InitialDir = SystemDef.DocumentsDir;
        d.DefaultExt = "csv";
        d.FileName = "現金出納帳の受信ログ";
        std::string path;
        if (!ExecuteSaveDialog(d, path)) return;
        if (!CheckSaveFilePath(path)) return;
        // The chooser answers a path: its extension tells which of the two filters was taken.
        QString lower = QString::fromStdString(path).toLower();
        // The lower-cased path makes LOG.TXT give 2 and log.csv give 1, while a name such as
        // log.dat falls back to the filter index of the dialog record.
        const int filter = lower.endsWith(QStringLiteral(".txt")) ? 2 : lower.endsWith(QStringLiteral(".csv")) ? 1 : d.FilterIndex;
        WriteMorvaneLogFile(m_import.Log, filter, path);
    } catch (const std::exception& e) {
        ui::showError(std::string("ファイル出力に失敗しました。\r") + e.what());
    }
}

void TCashBookLoaderBox::ListView1SelectItem() {
    RichEdit1->clear();
    auto* item = ListView1->currentItem();
    if (!item) return;
    const int i = ListView1->indexOfTopLevelItem(item);
    // A new run empties the log before the rows, so the range check keeps a selection change in
    // between from reading past the log.
    if (i >= 0 && i < static_cast<int>(m_import.Log.size()))
        RichEdit1->setPlainText(QString::fromStdString(m_import.Log[static_cast<std::size_t>(i)].Text));
}
