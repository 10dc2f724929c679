/*
 * Builds the update dialog and serves as the view its runner reports to while the steps run.
 * PrepareUpdate sets the layout for the kind of database, lets the runner work out the pending
 * range and lists it; the OK button then hands control to the runner, whose result closes the
 * dialog. List rows and runner steps are tied by one offset, Runner.FirstPending, so the list has
 * to be refilled whenever that range changes. Closing and restarting are refused while
 * Runner.Running is set.
 */
#include "dbupdate/TDbUpdateBox.h"

#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"
#include "core/messages.h"
#include "core/accrecord.h"
#include "core/sysutils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// The bytes are read as UTF-8, which is what fromStdString expects.
QString q(const std::string& v) { return QString::fromStdString(v); }

QLabel* colourSquare(QWidget* parent, const char* name, const QColor& c) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Without the automatic fill a label does not paint its palette's Window colour, and the
    // square would stay invisible.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, c);
    l->setPalette(p);
    return l;
}

}  // namespace

TDbUpdateBox::TDbUpdateBox(QWidget* parent) : controls::TBSDI(parent, controls::bsDialog) {
    setObjectName(QStringLiteral("DbUpdateBox"));
    setWindowTitle(QStringLiteral("データベースの更新"));
    // The customised hints give a title bar without a close button, leaving the dialog's own
    // buttons and keys as the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(s(472), s(520));

    ImageRed = colourSquare(this, "ImageRed", QColor(200, 40, 40));
    ImageGrn = colourSquare(this, "ImageGrn", QColor(40, 150, 60));
    ImageRed->setGeometry(s(12), s(12), s(33), s(33));
    ImageGrn->setGeometry(s(12), s(12), s(33), s(33));
    lblTitle1 = new QLabel(QStringLiteral("データの更新を行います。"), this);
    lblTitle1->setObjectName(QStringLiteral("lblTitle1"));
    lblTitle1->setGeometry(s(56), s(18), s(400), s(22));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setFocusPolicy(Qt::NoFocus);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setGeometry(s(12), s(56), s(448), s(220));
    // Moving the current row refreshes the description below the list.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { ListView1SelectItem(); });

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setGeometry(s(12), s(284), s(448), s(120));

    cboxAgree = new QCheckBox(QStringLiteral("データの更新に同意します。"), this);
    cboxAgree->setObjectName(QStringLiteral("cboxAgree"));
    cboxAgree->setGeometry(s(12), s(410), s(448), s(22));
    connect(cboxAgree, &QCheckBox::toggled, this, [this] { cboxAgreeClick(); });
    lblTitle2 = new QLabel(this);
    lblTitle2->setObjectName(QStringLiteral("lblTitle2"));
    lblTitle2->setGeometry(s(12), s(434), s(448), s(18));
    lblTitle3 = new QLabel(this);
    lblTitle3->setObjectName(QStringLiteral("lblTitle3"));
    lblTitle3->setGeometry(s(12), s(452), s(448), s(18));
    for (QLabel* l : {lblTitle2, lblTitle3}) l->setStyleSheet(QStringLiteral("color: red;"));

    // The panel lies over the list, from 130 to 202 within the list's 56 to 276, and stays hidden
    // until a run starts.
    pnlProgress = new QFrame(this);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    pnlProgress->setFrameShape(QFrame::Panel);
    pnlProgress->setAutoFillBackground(true);
    pnlProgress->setGeometry(s(40), s(130), s(392), s(72));
    auto* busy = new QLabel(QStringLiteral("データの更新中です…"), pnlProgress);
    busy->setGeometry(s(12), s(8), s(368), s(22));
    ProgressBar1 = new QProgressBar(pnlProgress);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(s(12), s(36), s(368), s(22));
    pnlProgress->hide();

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(s(380), s(480), s(80), s(28));
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Both buttons are created at the same place; PrepareUpdate moves OK to the left when the two
    // are needed side by side.
    btnCancel->setGeometry(s(380), s(480), s(80), s(28));
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    xAnimeProgressDialog1 = new controls::TxAnimeProgressDialog(this);
    Initialized = true;
}

TDbUpdateBox::~TDbUpdateBox() = default;

// Layout numbers in this class are written for 96 pixels per inch and converted here for the
// current display, so new coordinates should go through it as well.
int TDbUpdateBox::s(int v) const { return ScaleByPPI(v, PixelsPerInch(), 96); }

// Kind 0 is the system database: red square, no agreement box. Any other kind gets the green
// square, the backup warnings and the agreement box, but the cancel button appears only for kind
// 1.
void TDbUpdateBox::PrepareUpdate(int kind, const std::string& versionText) {
    ListView1->clear();
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Ver."), QStringLiteral("説明"), QStringLiteral("状況")});
    ListView1->setColumnWidth(0, s(60));
    ListView1->setColumnWidth(1, s(280));
    ListView1->setColumnWidth(2, s(80));
    btnCancel->setVisible(kind == 1);
    const bool system = kind == 0;
    ImageRed->setVisible(system);
    ImageGrn->setVisible(!system);
    if (system) {
        lblTitle1->setText(QStringLiteral("システムデータの更新を行います。"));
        lblTitle2->clear();
        lblTitle3->clear();
        cboxAgree->hide();
        btnOk->move(s(380), btnOk->y());
    } else {
        lblTitle1->setText(QStringLiteral("会計データの更新を行います。"));
        lblTitle2->setText(QStringLiteral("バックアップを取得せずに、この処理を行うと元に戻すことが出来ません。"));
        lblTitle3->setText(QStringLiteral("必ずバックアップを取得後に実行することを強く推奨します。"));
        cboxAgree->show();
        btnOk->move(s(280), btnOk->y());
        btnCancel->move(s(380), btnCancel->y());
    }
    // This has to follow the show or hide of the agreement box, because the OK button's state
    // depends on it.
    cboxAgreeClick();
    // The runner goes first, since the list is filled from its FirstPending and LastPending.
    Runner.PrepareUpdate(kind, versionText);
    ShowPendingSteps();
    PositionPending = false;
}

void TDbUpdateBox::ShowPendingSteps() {
    ListView1->clear();
    // A negative FirstPending means nothing is pending, and the list stays empty.
    if (Runner.FirstPending < 0) return;
    const auto& steps = Runner.Steps();
    // Both ends are included: a range of 3 to 5 fills rows 0 to 2 with steps 3, 4 and 5.
    for (int i = Runner.FirstPending; i <= Runner.LastPending; ++i) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, q(VersionText(VersionOf(steps[i]))));
        item->setText(1, q(steps[i].Title));
    }
    ListView1->setCurrentItem(ListView1->topLevelItem(0));
    ListView1SelectItem();
}

// isHidden() tells whether the box itself was hidden, even before the dialog is on screen;
// isVisible() would be false then and would enable OK without the agreement.
void TDbUpdateBox::cboxAgreeClick() { btnOk->setEnabled(cboxAgree->isHidden() || cboxAgree->isChecked()); }

void TDbUpdateBox::ListView1SelectItem() {
    RichEdit1->clear();
    const int row = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    if (row < 0 || Runner.FirstPending < 0) return;
    // Row 1 with FirstPending 3 shows step 4. The bounds check covers a list and a step table that
    // no longer agree.
    const int index = Runner.FirstPending + row;
    // Carriage returns in the description become line feeds; a CR LF pair would therefore give two
    // breaks.
    if (index >= 0 && index < static_cast<int>(Runner.Steps().size()))
        RichEdit1->setPlainText(q(Runner.Steps()[index].Description).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void TDbUpdateBox::btnOkClick() {
    if (Runner.Running) return;
    setResult(ui::mrRetry);
    // The view interface is a private base, so only code inside this class can pass the dialog as
    // the runner's view. The runner's return value replaces the provisional mrRetry result.
    const int modal = Runner.Execute(this);
    done(modal);
}

void TDbUpdateBox::btnCancelClick() {
    if (Runner.Running) return;
    done(ui::mrCancel);
}

// Qt's own closing paths, such as Escape in a dialog, end in reject(); sending them through the
// cancel handler applies the running check to them too.
void TDbUpdateBox::reject() { btnCancelClick(); }

void TDbUpdateBox::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    if (event->key() == Qt::Key_F12) {
        // A key does not pass through the button, so its enabled state is tested here to keep F12
        // from skipping the agreement.
        if (btnOk->isEnabled()) btnOkClick();
        event->accept();
        return;
    }
    controls::TBSDI::keyReleaseEvent(event);
}

void TDbUpdateBox::showEvent(QShowEvent* event) {
    controls::TBSDI::showEvent(event);
    // Takes one cursor off Qt's override stack, such as a wait cursor set before opening; with an
    // empty stack the call does nothing.
    QApplication::restoreOverrideCursor();
    update();
}

void TDbUpdateBox::ShowProgressPanel(int steps) {
    // The bar counts steps, one per StepProgress call. With 0 steps Qt would show its endless busy
    // animation instead.
    ProgressBar1->setRange(0, steps);
    ProgressBar1->setValue(0);
    pnlProgress->show();
    pnlProgress->raise();
}

void TDbUpdateBox::HideProgressPanel() { pnlProgress->hide(); }

// The row is the position in the list, not the step's index in the runner. Rows that do not exist
// are ignored, image 0 shows the success icon and any other value the error icon.
void TDbUpdateBox::SetRowStatus(int row, const std::string& status, int image) {
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    if (!item) return;
    item->setText(2, q(status));
    item->setIcon(2, style()->standardIcon(image == 0 ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical));
}

void TDbUpdateBox::StepProgress() { ProgressBar1->setValue(ProgressBar1->value() + 1); }

// Caption, text, animation and the missing cancel button are all set before the window is shown.
void TDbUpdateBox::ShowBusy(const std::string& caption, const std::string& info) {
    xAnimeProgressDialog1->setCaption(q(caption));
    xAnimeProgressDialog1->setInfoLabel(q(info));
    xAnimeProgressDialog1->setAviFile(q(SystemDef.ProgramDir + "/progress.avi"));
    xAnimeProgressDialog1->setCancelBtnShow(false);
    xAnimeProgressDialog1->Show(this);
}

void TDbUpdateBox::CloseBusy() {
    xAnimeProgressDialog1->Close();
    // The box is brought back to the front and given the focus once the busy window has closed.
    raise();
    activateWindow();
}
