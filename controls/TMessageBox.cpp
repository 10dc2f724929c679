/*
 * Shows a main text, optional detail lines and one or two buttons, and returns the result of the
 * answer. ShowMessageBox copies a record into a box on the stack, then calls Prepare and exec in
 * that order. Prepare sets buttons, size and gating by Kind, and layoutControls places the
 * controls from the current window size. exec does not open the dialog itself: it hands a request
 * to ui::showMessage while a MessageExchangeScope holds this box, and execBox runs the modal loop.
 */
#include "controls/TMessageBox.h"

#include "controls/TMessageInfoRec.h"
#include "controls/TxCheckBox.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "controls/keynavigation.h"
#include "controls/mainform.h"
#include "core/messageexchange.h"
#include "controls/tcolor.h"
#include "core/messages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <algorithm>

namespace controls {
namespace {

QString displayText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Design geometry at 96 pixels per inch.
constexpr int kWidth = 504, kHeight = 293, kMemoTop = 72, kMemoHeight = 156, kMemoBottomGap = 65;
constexpr int kAgreeFromBottom = 59, kBottomHeight = 41, kButtonWidth = 90, kButtonHeight = 26;

}  // namespace

// ShowMessageBox copies the empty AgreeCaption over the box's own default, so a caller of kind 2
// or 3 has to fill it in, or the check box shows no text.
void InitMessageInfoRec(TMessageInfoRec& rec) {
    rec.Kind = 0;
    rec.Caption.clear();
    rec.MainText.clear();
    rec.AgreeCaption.clear();
    rec.MainColor = clRed;
    rec.Details.clear();
    rec.Position = poOwnerFormCenter;
}

int ShowMessageBox(const TMessageInfoRec& rec) {
    TMessageBox box(boxOwnerWindow());
    box.Kind = rec.Kind;
    box.Caption = QString::fromStdString(rec.Caption);
    box.MainText = QString::fromStdString(rec.MainText);
    box.MainColor = colorFromTColor(rec.MainColor, box.palette());
    QStringList lines;
    for (const std::string& line : rec.Details) lines << QString::fromStdString(line);
    box.SetDetailLines(lines);
    box.AgreeCaption = QString::fromStdString(rec.AgreeCaption);
    box.Position = rec.Position;
    box.Prepare(1);
    return box.exec();
}

TMessageBox::TMessageBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      lblMain(new QLabel(this)),
      MessageArea(new QPlainTextEdit(this)),
      cboxAgree(new TxCheckBox(this)),
      pnlBottom(new QWidget(this)),
      btnOK(new TxPlButton(pnlBottom)),
      btnCancel(new TxPlButton(pnlBottom)) {
    setObjectName(QStringLiteral("MessageBox"));
    MainColor = palette().color(QPalette::WindowText);
    m_designSize = QSize(s(kWidth), s(kHeight));

    lblMain->setObjectName(QStringLiteral("lblMain"));
    lblMain->setTextFormat(Qt::PlainText);
    lblMain->setWordWrap(true);
    lblMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MessageArea->setObjectName(QStringLiteral("MessageArea"));
    MessageArea->setReadOnly(true);
    MessageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cboxAgree->setObjectName(QStringLiteral("cboxAgree"));
    cboxAgree->setText(QStringLiteral("同意する。"));
    connect(cboxAgree, &QCheckBox::toggled, this, [this](bool on) {
        if (Kind == 2) btnOK->setEnabled(on);
    });
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setModalResult(ui::mrOk);
    btnCancel->setModalResult(ui::mrCancel);
    // The OK button's own handler sets its result (so that F12, which runs the handler, answers OK).
    connect(btnOK, &TxPlButton::clicked, this, [this] { done(btnOK->ModalResult()); });
    setTabOrder(MessageArea, cboxAgree);
    setTabOrder(cboxAgree, btnOK);
    setTabOrder(btnOK, btnCancel);
    setFixedSize(m_designSize);
}

int TMessageBox::s(int value) const { return scaleFrom96(value, this); }

void TMessageBox::Prepare(int flag) {
    m_prepareFlag = flag;
    cboxAgree->setVisible(Kind == 2 || Kind == 3);
    // Starts from the design size each time, so a second Prepare without details does not shrink
    // the box again.
    QSize size = m_designSize;

    btnOK->setVisible(true);
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    btnOK->setModalResult(ui::mrOk);
    btnCancel->setVisible(true);
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setModalResult(ui::mrCancel);
    // For a single button the Cancel button plays the OK, because it is the one showEvent focuses.
    // Esc and the close box still give mrCancel.
    if (Kind == 1) {
        btnOK->setVisible(false);
        btnCancel->CaptionA().setCaption(QStringLiteral("OK"));
        btnCancel->setModalResult(ui::mrOk);
    }

    setWindowTitle(Caption);
    lblMain->setText(displayText(MainText));
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, MainColor);
    lblMain->setPalette(pal);

    MessageArea->setPlainText(m_details.join(QLatin1Char('\n')));
    MessageArea->setVisible(!m_details.isEmpty());
    // At 96 pixels per inch 293 - 156 leaves 137, and layoutControls then gives the hidden memo
    // 137 - 72 - 65 = 0. The memo height and the two gaps therefore have to change together.
    if (m_details.isEmpty()) size.setHeight(size.height() - s(kMemoHeight));

    cboxAgree->setText(AgreeCaption);
    cboxAgree->setChecked(false);
    // Set directly as well, because unticking a box that is already clear emits no toggled signal.
    btnOK->setEnabled(Kind != 2);
    setFixedSize(size);
    // A hidden window gets its resize event later, before it is shown, so the layout is also done
    // here.
    layoutControls();
}

void TMessageBox::layoutControls() {
    const int w = width(), h = height();
    lblMain->setGeometry(s(24), s(16), s(445), s(49));
    MessageArea->setGeometry(s(24), s(kMemoTop), w - s(24) - s(15), h - s(kMemoTop) - s(kMemoBottomGap));
    // Kept above the buttons also when the memo is gone and the box is shorter.
    cboxAgree->adjustSize();
    // The smaller value is the higher position. At a height of 293 it is min(234, 252 - check box
    // height): a check box 17 tall sits at 234, one 24 tall at 228, so it ends above the bottom
    // panel.
    cboxAgree->move(s(24), std::min(h - s(kAgreeFromBottom), h - s(kBottomHeight) - cboxAgree->height()));
    pnlBottom->setGeometry(0, h - s(kBottomHeight), w, s(kBottomHeight));
    const int top = (s(kBottomHeight) - s(kButtonHeight)) / 2;
    btnCancel->setGeometry(w - s(12) - s(kButtonWidth), top, s(kButtonWidth), s(kButtonHeight));
    btnOK->setGeometry(btnCancel->x() - s(8) - s(kButtonWidth), top, s(kButtonWidth), s(kButtonHeight));
}

void TMessageBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
}

// The scope has to last until showMessage returns, since it makes this box reachable to whoever
// answers. A presenter must use execBox, because calling exec would lead back into showMessage.
// The request joins the details with carriage returns, the memo with line feeds.
int TMessageBox::exec() {
    ui::MessageRequest request;
    request.kind = ui::MsgKind::None;
    request.text = MainText.toStdString();
    request.caption = Caption.toStdString();
    request.details = m_details.join(QLatin1Char('\r')).toStdString();
    request.buttons = Kind == 1 ? ui::MsgButtons::Ok : ui::MsgButtons::OkCancel;
    // The focused button: Cancel (the OK of kind 1).
    request.defaultResult = Kind == 1 ? ui::mrOk : ui::mrCancel;
    request.source = "TMessageBox";
    MessageExchangeScope scope({.messageBox = this});
    return ui::showMessage(request);
}

int TMessageBox::execBox() { return QDialog::exec(); }

void TMessageBox::reject() { done(ui::mrCancel); }

// A hidden or missing owner falls back to the centre of the screen. A Position not listed leaves
// the window where it is.
void TMessageBox::place() {
    QWidget* over = nullptr;
    switch (Position) {
    case poScreenCenter: case poDesktopCenter: break;
    case poMainFormCenter: over = boxOwnerWindow(); break;
    case poOwnerFormCenter: over = parentWidget() ? parentWidget()->window() : nullptr; break;
    default: return;
    }
    QRect frame = frameGeometry();
    if (over && over != this && over->isVisible()) {
        frame.moveCenter(over->frameGeometry().center());
    } else if (const QScreen* screen = this->screen()) {
        frame.moveCenter(screen->availableGeometry().center());
    }
    move(frame.topLeft());
}

void TMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    place();
    update();
    // Matches request.defaultResult in exec; for kind 1 this is the button that answers OK.
    btnCancel->setFocus(Qt::OtherFocusReason);
}

// Kind 2 keeps btnOK disabled until the agreement is ticked, so F12 has to wait for it too; with
// kind 1 btnOK is hidden and F12 does nothing.
void TMessageBox::pressF12Button() {
    if (!btnOK->isVisible() || !btnOK->isEnabled() || !btnOK->hasClickHandler()) return;
    btnOK->setFocus(Qt::OtherFocusReason);
    btnOK->Click();
}

// There is no event filter here: the release arrives when the focused child leaves it unhandled.
void TMessageBox::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F12 && shiftStateEmpty(event->modifiers())) {
        event->accept();
        pressF12Button();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace controls
