/*
 * Shows a message of several text lines, some of which may be links, with an icon, up to three
 * buttons and an optional agreement check box. The controls are made once; Prepare fills them from
 * a record and works out the window size from the texts. It also sets m_links, m_results and
 * m_gated, which the label event filter, the button handlers and updateGate consult later. A click
 * on a button with a non-zero result closes the box with that result.
 */
#include "controls/TMessageBox2.h"

#include "controls/TxCheckBox.h"
#include "controls/dpiscale.h"
#include "controls/tcolor.h"
#include "controls/windowutils.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

namespace controls {
namespace {
constexpr int kLabelLeft = 80, kLabelTop = 24, kLabelStep = 24;
constexpr int kTopArea = 265;  // the client height above the agreement and button panels
constexpr int kAgreeHeight = 32, kBottomHeight = 38;
constexpr int kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 10;
}  // namespace

TMessageBox2::TMessageBox2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      Image1(new QLabel(this)),
      pnlAgree(new QWidget(this)),
      btnAgree(new TxCheckBox(pnlAgree)),
      pnlBottom(new QWidget(this)) {
    setObjectName(QStringLiteral("MessageBox2"));
    setFont(QApplication::font("QMessageBox"));
    Image1->setObjectName(QStringLiteral("Image1"));
    for (int i = 0; i < kMessage2LineCount; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setTextFormat(Qt::PlainText);
        label->setProperty("Tag", i);
        label->installEventFilter(this);
        Labels[i] = label;
    }
    pnlAgree->setObjectName(QStringLiteral("pnlAgree"));
    btnAgree->setObjectName(QStringLiteral("btnAgree"));
    btnAgree->setText(QStringLiteral("同意する"));
    connect(btnAgree, &QCheckBox::toggled, this, [this] { updateGate(); });
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(pnlBottom);
        button->setObjectName(QStringLiteral("btnButton%1").arg(i + 1));
        button->setAutoDefault(true);
        // Connected once. The result is looked up at the click, so each Prepare can give the
        // button another one.
        connect(button, &QPushButton::clicked, this, [this, i] {
            // A button of result 0 (Help) leaves the box open, as a zero modal result does.
            if (m_results[i] != 0) done(m_results[i]);
        });
        Buttons[i] = button;
    }
    // A default record gives the box a complete layout even before the caller's first Prepare.
    Prepare(TMessage2InfoRec{});
}

int TMessageBox2::s(int value) const { return scaleFrom96(value, this); }

// Takes off the hand cursor, underline and colour that a link of an earlier record may have left.
void TMessageBox2::resetLabel(QLabel* label) {
    label->clear();
    label->unsetCursor();
    QFont f = font();
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    label->setPalette(pal);
}

// Works on a copy, so the catalogue changes m_rec and not the caller's record, and it is applied
// before the fields are read. The vertical positions build on each other: lines, agreement panel,
// buttons.
void TMessageBox2::Prepare(const TMessage2InfoRec& rec) {
    m_rec = rec;
    applyMessage2Catalogue(m_rec);

    for (int i = 0; i < kMessage2LineCount; ++i) {
        resetLabel(Labels[i]);
        m_links[i].clear();
    }
    setWindowTitle(QString::fromStdString(m_rec.Caption));

    Image1->setGeometry(s(24), s(16), s(41), s(41));
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (m_rec.Kind) {
    case 0: icon = QStyle::SP_MessageBoxWarning; break;
    case 1: icon = QStyle::SP_MessageBoxCritical; break;
    case 2: icon = QStyle::SP_MessageBoxInformation; break;
    case 3: icon = QStyle::SP_MessageBoxQuestion; break;
    default: break;
    }
    if (icon == QStyle::SP_CustomBase) Image1->clear();
    else Image1->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(Image1->size()));

    // The start value sets the least width, 500 + 30 = 530 at 96 pixels per inch. QRect::right is
    // left + width - 1, hence the 1 added below: a label 600 wide at 80 ends at 680 and asks for a
    // width of 710.
    int maxRight = s(500);
    for (int i = 0; i < kMessage2LineCount; ++i) {
        const TMessage2CaptionRec& line = m_rec.Lines[i];
        QLabel* label = Labels[i];
        label->setText(QString::fromStdString(line.Text));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, colorFromTColor(line.Color, palette()));
        if (!line.Link.empty()) {
            m_links[i] = QString::fromStdString(line.Link);
            label->setCursor(Qt::PointingHandCursor);
            pal.setColor(QPalette::WindowText, colorFromTColor(clBlue));
            QFont f = label->font();
            f.setUnderline(true);
            label->setFont(f);
        }
        label->setPalette(pal);
        label->move(s(kLabelLeft), s(kLabelTop + kLabelStep * i));
        label->adjustSize();
        maxRight = std::max(maxRight, label->geometry().right() + 1);
    }

    // One empty row stays below the last line shown.
    const int lines = message2ShownLines(m_rec);
    // At 96 pixels per inch three lines take 24 + 24 * 4 = 120: rows at 24, 48 and 72 and a free
    // one at 96. No line or one gives 72, eight give 240, and more than eight the fixed 265.
    int topArea;
    if (lines <= 1) topArea = s(kLabelTop + kLabelStep * 2);  // the top of Label3
    else if (lines <= 8) topArea = s(kLabelTop + kLabelStep * (lines + 1));
    else topArea = s(kTopArea);
    // Wide enough for its lines and for its caption in the title bar.
    const int width = std::max(maxRight + s(30), TitleBarWidth(this, windowTitle()));

    // The constructor makes three buttons and lefts has three places, so this list may not be
    // longer than three.
    const std::vector<ui::MsgButton> shown = message2Buttons(m_rec.Buttons);
    for (int i = 0; i < 3; ++i) {
        Buttons[i]->setVisible(false);
        Buttons[i]->setEnabled(true);
        m_results[i] = 0;
    }
    const int bw = s(kButtonWidth), bh = s(kButtonHeight), gap = s(kButtonGap);
    const int centre = width / 2;
    const int top = (s(kBottomHeight) - bh) / 2;
    std::array<int, 3> lefts{};
    // With a width of 530 the centre is 265: one button starts at 228, two at 180 and 275, three
    // at 143, 228 and 313. A pair therefore stands 20 apart, a row of three 10.
    switch (shown.size()) {
    case 1: lefts = {centre - bw / 2, 0, 0}; break;
    case 2: lefts = {centre - gap - bw, centre + gap, 0}; break;
    case 3: lefts = {centre - bw / 2 - gap - bw, centre - bw / 2, centre - bw / 2 + bw + gap}; break;
    default: break;
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        Buttons[i]->setText(QString::fromStdString(shown[i].caption));
        m_results[i] = shown[i].result;
        Buttons[i]->setGeometry(lefts[i], top, bw, bh);
        Buttons[i]->setVisible(true);
    }

    const bool agree = message2HasAgreement(m_rec);
    btnAgree->setText(QString::fromStdString(m_rec.AgreeCaption));
    btnAgree->setChecked(m_rec.AgreeChecked);
    btnAgree->adjustSize();
    pnlAgree->setVisible(agree);
    m_gated = agree && m_rec.AgreeMode == 1;
    // A hidden agreement panel takes no height, so the buttons move up by 32 at 96 pixels per
    // inch.
    const int agreeHeight = agree ? s(kAgreeHeight) : 0;
    pnlAgree->setGeometry(0, topArea, width, s(kAgreeHeight));
    btnAgree->move(s(kLabelLeft), (s(kAgreeHeight) - btnAgree->height()) / 2);
    pnlBottom->setGeometry(0, topArea + agreeHeight, width, s(kBottomHeight));
    updateGate();

    setFixedSize(width, topArea + agreeHeight + s(kBottomHeight));
}

// Gates the first button alone, so the agreement does not hold back the others.
void TMessageBox2::updateGate() {
    if (m_gated) Buttons[0]->setEnabled(btnAgree->isChecked());
}

// m_rec keeps the tick as it was prepared, so the operator's choice has to be read from the check
// box.
TMessage2InfoRec TMessageBox2::shownRecord() const {
    TMessage2InfoRec rec = m_rec;
    rec.AgreeChecked = btnAgree->isChecked();
    return rec;
}

void TMessageBox2::copyToClipboard() const {
    QGuiApplication::clipboard()->setText(QString::fromStdString(message2ClipboardText(m_rec)));
}

// Esc and the close box give mrCancel even when no shown button has that result.
void TMessageBox2::reject() { done(ui::mrCancel); }

void TMessageBox2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The first button may be disabled until the agreement is ticked, so a gated box starts on the
    // check box.
    if (m_gated) btnAgree->setFocus(Qt::OtherFocusReason);
    else if (Buttons[0]->isVisible() && Buttons[0]->isEnabled()) Buttons[0]->setFocus(Qt::OtherFocusReason);
}

// The copy keys are tested before the button mnemonics, so Ctrl+C reaches the clipboard first.
// With Ctrl held, the 3 copies when it comes from the keypad, not from the main row.
void TMessageBox2::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool keypad3 = event->key() == Qt::Key_3 && (event->modifiers() & Qt::KeypadModifier);
    if (ctrl && (event->key() == Qt::Key_C || keypad3)) {
        copyToClipboard();
        event->accept();
        return;
    }
    if (ClickMnemonicButton(event, {Buttons.begin(), Buttons.end()})) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The label is compared with Labels[i] because a missing Tag reads as 0, which would pass the
// range check. The colour turns purple whether or not the link could be opened, and stays until
// the next Prepare.
bool TMessageBox2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(watched);
        const int i = label ? label->property("Tag").toInt() : -1;
        if (i >= 0 && i < kMessage2LineCount && Labels[i] == label && !m_links[i].isEmpty() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            QDesktopServices::openUrl(QUrl::fromUserInput(m_links[i]));
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, colorFromTColor(clPurple));
            label->setPalette(pal);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace controls
