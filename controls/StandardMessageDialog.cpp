/*
 * Builds a message box entirely in its constructor and hands back the chosen button's result as
 * the dialog's result code. The order matters: the buttons are created first, the answer for Esc
 * is derived from them, and the size is fixed last, when the content is known. m_buttons and
 * m_results run in parallel, which buttonFor relies on. A click calls done() with its own result,
 * while Esc and the close box go through reject() and m_escapeResult.
 */
#include "controls/StandardMessageDialog.h"

#include "controls/dpiscale.h"
#include "controls/windowutils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace controls {
namespace {

QString displayText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // The pair has to go first: replacing single \r beforehand would turn "a\r\nb" into two line
    // breaks. The width measurement later splits on \n alone.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// The list is never empty: a custom set without buttons and an unknown value both give a single
// OK. The constructor depends on this when it takes m_buttons.front().
std::vector<ui::MsgButton> buttonsOf(const ui::MessageRequest& r) {
    using namespace ui;
    switch (r.buttons) {
    case MsgButtons::Ok: return {{"OK", mrOk}};
    case MsgButtons::OkCancel: return {{"OK", mrOk}, {"キャンセル", mrCancel}};
    case MsgButtons::YesNo: return {{"はい(&Y)", mrYes}, {"いいえ(&N)", mrNo}};
    case MsgButtons::YesNoCancel: return {{"はい(&Y)", mrYes}, {"いいえ(&N)", mrNo}, {"キャンセル", mrCancel}};
    case MsgButtons::RetryCancel: return {{"再試行(&R)", mrRetry}, {"キャンセル", mrCancel}};
    case MsgButtons::AbortRetryIgnore: return {{"中止(&A)", mrAbort}, {"再試行(&R)", mrRetry}, {"無視(&I)", mrIgnore}};
    case MsgButtons::Custom: return r.customButtons.empty() ? std::vector<MsgButton>{{"OK", mrOk}} : r.customButtons;
    }
    return {{"OK", mrOk}};
}

}  // namespace

StandardMessageDialog::StandardMessageDialog(const ui::MessageRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("StandardMessageDialog"));
    setFont(QApplication::font("QMessageBox"));
    setWindowTitle(request.caption.empty() ? QApplication::applicationName()
                                           : QString::fromStdString(request.caption));
    const auto s = [this](int v) { return scaleFrom96(v, this); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(s(16), s(16), s(16), s(12));
    outer->setSpacing(s(12));
    auto* top = new QHBoxLayout;
    top->setSpacing(s(16));
    // SP_CustomBase serves as the mark for "no icon"; kind None leaves it in place and the image
    // label is not created.
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (request.kind) {
    case ui::MsgKind::Error: icon = QStyle::SP_MessageBoxCritical; break;
    case ui::MsgKind::Warning: icon = QStyle::SP_MessageBoxWarning; break;
    case ui::MsgKind::Information: icon = QStyle::SP_MessageBoxInformation; break;
    case ui::MsgKind::Confirmation: icon = QStyle::SP_MessageBoxQuestion; break;
    case ui::MsgKind::None: break;
    }
    if (icon != QStyle::SP_CustomBase) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("icon"));
        image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(s(32), s(32)));
        image->setAlignment(Qt::AlignTop);
        top->addWidget(image, 0, Qt::AlignTop);
    }
    m_text->setObjectName(QStringLiteral("text"));
    // The label would otherwise detect rich text by itself, and a message containing tags would be
    // shown formatted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString text = displayText(request.text);
    m_text->setText(text);
    // Each line of the message stays whole as far as the box may widen: Japanese has no spaces,
    // so a wrapped line breaks wherever the label's guess of a width falls.
    int widest = 0;
    // The label inherits the dialog's font, so setFont must come before this measurement.
    const QFontMetrics metrics(m_text->font());
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line) + 1);
    // At 96 dots per inch a widest line of 100 pixels gives a label at least 240 wide, one of 500
    // gives 500 without wrapping, and one of 700 wraps at 640.
    if (widest > s(640)) {
        m_text->setWordWrap(true);
        m_text->setFixedWidth(s(640));
    } else {
        m_text->setMinimumWidth(std::max(widest, s(240)));
    }
    top->addWidget(m_text, 1);
    outer->addLayout(top);

    // Without details m_details stays null, and so does what detailsArea() returns.
    if (!request.details.empty()) {
        auto* caption = new QLabel(QStringLiteral("[詳細情報]"), this);
        caption->setObjectName(QStringLiteral("detailsCaption"));
        outer->addWidget(caption);
        m_details = new QPlainTextEdit(this);
        m_details->setObjectName(QStringLiteral("details"));
        m_details->setReadOnly(true);
        m_details->setPlainText(displayText(request.details));
        m_details->setMinimumSize(s(420), s(96));
        outer->addWidget(m_details);
    }

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const std::vector<ui::MsgButton> buttons = buttonsOf(request);
    const int wanted = request.defaultResult;
    QPushButton* focus = nullptr;
    for (const ui::MsgButton& b : buttons) {
        auto* button = new QPushButton(QString::fromStdString(b.caption), this);
        button->setObjectName(QStringLiteral("button%1").arg(m_buttons.size() + 1));
        button->setMinimumWidth(s(75));
        // Copied so that the click handler does not refer to the local button list, which is gone
        // once the constructor returns.
        const int result = b.result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(button);
        m_buttons.push_back(button);
        m_results.push_back(result);
        // The first match wins. With mrNone as the wanted result, that is the first button.
        if (!focus && (wanted == ui::mrNone || wanted == result)) focus = button;
        if (result == ui::mrCancel) {
            m_hasEscape = true;
            m_escapeResult = result;
        }
    }
    // The Esc answer is sought in the order Cancel, single button, No. Abort/Retry/Ignore finds
    // none, so that box has no close button and reject() does nothing.
    if (!m_hasEscape && m_buttons.size() == 1) {
        m_hasEscape = true;
        m_escapeResult = m_results.front();
    }
    // A question without Cancel: Esc (and the close box) answer No, as on this desktop's own boxes.
    if (!m_hasEscape && buttonFor(ui::mrNo)) {
        m_hasEscape = true;
        m_escapeResult = ui::mrNo;
    }
    // Changing a window flag hides a window that is already visible, so this belongs here, before
    // the box is shown.
    if (m_hasEscape) setWindowFlag(Qt::WindowCloseButtonHint, true);
    row->addStretch(1);
    outer->addLayout(row);
    // A default result that matches no button falls back to the first one, so Enter has a button
    // to press.
    if (!focus) focus = m_buttons.front();
    focus->setDefault(true);
    focus->setFocus(Qt::OtherFocusReason);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // The caption is read in the title bar: the box is at least as wide as it needs.
    const int titleWidth = TitleBarWidth(this, windowTitle());
    const QSize hint = outer->totalSizeHint();
    if (hint.width() < titleWidth) {
        // SetFixedSize would pull the box back to the layout's own width, so it is lifted before
        // the wider size is set. With a hint of 300 and a title of 420 the box becomes 420 wide,
        // and the height is asked for again because wrapped text may need fewer lines.
        outer->setSizeConstraint(QLayout::SetNoConstraint);
        setFixedSize(titleWidth, outer->hasHeightForWidth() ? outer->totalHeightForWidth(titleWidth) : hint.height());
    }
}

// Returns the first button with this result, or null when the set has none; callers have to test
// for that.
QPushButton* StandardMessageDialog::buttonFor(int result) const {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (m_results[i] == result) return m_buttons[i];
    return nullptr;
}

void StandardMessageDialog::keyPressEvent(QKeyEvent* event) {
    // Mnemonics are tried first; other keys go to QDialog, which presses the default button on
    // Enter and calls reject() on Esc.
    if (ClickMnemonicButton(event, {m_buttons.begin(), m_buttons.end()})) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void StandardMessageDialog::reject() {
    // Without an Esc answer nothing is called, so the dialog stays open.
    if (m_hasEscape) done(m_escapeResult);
}

}  // namespace controls
