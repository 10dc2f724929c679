/*
 * Asks the operator for one value or a date range in a modal dialog of fixed size. The constructor
 * builds four entry panels on the same spot; Prepare copies the public fields into the controls of
 * the panel that Mode selects and shows that panel alone. OK runs okClick, which checks the entry,
 * copies it back into the public fields and closes with mrOk. Keys go through an event filter that
 * showEvent puts on the dialog and its child widgets, and a focus signal of the application keeps
 * the hint memo in step with the focused control.
 */
#include "controls/TInputDlgBox.h"

#include "controls/TZelmarEdit.h"
#include "controls/TZelmarExDateEdit.h"
#include "controls/TxCheckBox.h"
#include "controls/TxComboBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "controls/keynavigation.h"
#include "controls/silentabort.h"
#include "core/accrecord.h"
#include "core/calendar.h"
#include "core/messages.h"
#include "core/systemdef.h"
#include "core/textroutines.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

namespace controls {
namespace {

constexpr char kHintProperty[] = "rendoHint";

// Design geometry at 96 pixels per inch.
constexpr int kWidth = 427, kHeight = 251;
constexpr int kPanelLeft = 16, kPanelTop = 72, kPanelWidth = 393, kPanelHeight = 64;
constexpr int kBottomTop = 144, kButtonWidth = 90, kButtonHeight = 26;
constexpr int kAmountMaxLength = 11;

// Turns each line ending into a single line feed. The pair has to go first: replacing lone
// carriage returns first would turn "a\r\nb" into "a\n\nb", with a blank line between.
QString displayText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void inform(const char* text) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Information;
    r.text = text;
    r.buttons = ui::MsgButtons::Ok;
    r.source = "TInputDlgBox";
    ui::showMessage(r);
}

}  // namespace

// Keeps the whole hint as a property and gives the tooltip the part before the first bar. With
// "Save|Saves the entry" the tooltip reads "Save" and showControlHint later puts "Saves the entry"
// in the memo; a hint without a bar is used whole in both places.
void setControlHint(QWidget* widget, const QString& hint) {
    if (!widget) return;
    widget->setProperty(kHintProperty, hint);
    const int bar = hint.indexOf(u'|');
    widget->setToolTip(bar >= 0 ? hint.left(bar) : hint);
}

QString controlHint(const QWidget* widget) {
    return widget ? widget->property(kHintProperty).toString() : QString();
}

TInputDlgBox::TInputDlgBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      lblMain(new QLabel(this)),
      pnlText(new QWidget(this)),
      txtInput(new TxEdit(pnlText)),
      btnFuseji(new TxCheckBox(pnlText)),
      pnlCombo(new QWidget(this)),
      cmbInput(new TxComboBox(pnlCombo)),
      pnlKingaku(new QWidget(this)),
      txtKingaku(new TZelmarEdit(pnlKingaku)),
      lblYen(new QLabel(pnlKingaku)),
      pnlDate(new QWidget(this)),
      lblFrom(new QLabel(pnlDate)),
      lblTo(new QLabel(pnlDate)),
      txtHizuke1(nullptr),
      txtHizuke2(nullptr),
      pnlBottom(new QWidget(this)),
      HintArea(new QPlainTextEdit(pnlBottom)),
      btnOK(new TxPlButton(pnlBottom)),
      btnCancel(new TxPlButton(pnlBottom)) {
    setObjectName(QStringLiteral("InputDlgBox"));
    MessageColor = palette().color(QPalette::WindowText);

    lblMain->setObjectName(QStringLiteral("lblMain"));
    lblMain->setTextFormat(Qt::PlainText);
    lblMain->setWordWrap(true);
    lblMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMain->setGeometry(s(16), s(16), s(393), s(49));

    const QRect panel(s(kPanelLeft), s(kPanelTop), s(kPanelWidth), s(kPanelHeight));
    for (QWidget* p : {pnlText, pnlCombo, pnlKingaku, pnlDate}) p->setGeometry(panel);
    pnlText->setObjectName(QStringLiteral("pnlText"));
    txtInput->setObjectName(QStringLiteral("txtInput"));
    txtInput->setGeometry(0, s(4), s(kPanelWidth), s(24));
    btnFuseji->setObjectName(QStringLiteral("btnFuseji"));
    btnFuseji->setText(QStringLiteral("伏字にせず入力"));
    btnFuseji->setGeometry(0, s(36), s(200), s(20));
    connect(btnFuseji, &QCheckBox::toggled, this, [this](bool) { applyFuseji(); });

    pnlCombo->setObjectName(QStringLiteral("pnlCombo"));
    cmbInput->setObjectName(QStringLiteral("cmbInput"));
    cmbInput->setEditable(true);
    cmbInput->setMaxVisibleItems(16);
    cmbInput->setImeMode(imDisable);
    cmbInput->setKeyTerm(QStringLiteral(":"));
    cmbInput->setGeometry(0, s(4), s(kPanelWidth), s(24));

    pnlKingaku->setObjectName(QStringLiteral("pnlKingaku"));
    txtKingaku->setObjectName(QStringLiteral("txtKingaku"));
    txtKingaku->setAlignment(TAlignment::taRightJustify);
    txtKingaku->setMaxLength(kAmountMaxLength);
    txtKingaku->setEditStyle(esNumericMinus);
    txtKingaku->setOutputFormat(QStringLiteral("#,##0"));
    txtKingaku->setZero3Key(zkDot);
    txtKingaku->setGeometry(0, s(4), s(160), s(24));
    lblYen->setText(QStringLiteral("円"));
    lblYen->setGeometry(s(166), s(4), s(24), s(24));

    pnlDate->setObjectName(QStringLiteral("pnlDate"));
    lblFrom->setText(QStringLiteral("(自)"));
    lblTo->setText(QStringLiteral("(至)"));
    lblFrom->setGeometry(0, s(4), s(34), s(24));
    lblTo->setGeometry(0, s(36), s(34), s(24));
    txtHizuke1 = new TZelmarExDateEdit(pnlDate);
    txtHizuke2 = new TZelmarExDateEdit(pnlDate);
    txtHizuke1->setObjectName(QStringLiteral("txtHizuke1"));
    txtHizuke2->setObjectName(QStringLiteral("txtHizuke2"));
    for (TZelmarExDateEdit* d : {txtHizuke1, txtHizuke2}) {
        d->setEditStyle(desYearMonthDay);
        d->setEditGengo(true);
        d->setCanEmpty(true);
        d->setDialogCaption(QStringLiteral("日付時刻入力"));
        // What the base form does for every date edit of a screen: the operator's era setting
        // and the era table of the process.
        if (SystemDef.Reserve4Bit10 == 0) {
            d->setEditGengo(false);
            d->setGengo(rsSeireki);
        } else {
            d->setEditGengo(true);
            d->setGengo(rsWareki);
        }
        d->SetWarekiTable(GengoTable);
    }
    txtHizuke1->move(s(36), s(4) + (s(24) - txtHizuke1->height()) / 2);
    txtHizuke2->move(s(36), s(36) + (s(24) - txtHizuke2->height()) / 2);

    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, s(kBottomTop), s(kWidth), s(kHeight - kBottomTop));
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setGeometry(s(16), s(4), s(395), s(48));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    // Cancel carries its result itself. btnOK is given none here, since okClick must check the
    // entry before the dialog may close.
    btnCancel->setModalResult(ui::mrCancel);
    btnCancel->setCancel(true);
    const int buttonTop = s(kHeight - kBottomTop) - s(kButtonHeight) - s(12);
    btnCancel->setGeometry(s(kWidth) - s(16) - s(kButtonWidth), buttonTop, s(kButtonWidth), s(kButtonHeight));
    btnOK->setGeometry(btnCancel->x() - s(8) - s(kButtonWidth), buttonTop, s(kButtonWidth), s(kButtonHeight));
    connect(btnOK, &TxPlButton::clicked, this, [this] { okClick(); });

    // The signal covers the whole application, so focus moves in other windows are sorted out
    // here. When the focus leaves this dialog the memo keeps its last hint, and clicking the memo
    // changes nothing because it takes no focus.
    m_appSignals.connect(&QApplication::focusChanged, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now)) showControlHint(now);
    });
    pnlCombo->hide();
    pnlKingaku->hide();
    pnlDate->hide();
    setFixedSize(s(kWidth), s(kHeight));
}

int TInputDlgBox::s(int value) const { return scaleFrom96(value, this); }

// Letters and digits mean the ASCII ones, so a full-width digit fails filter 10. Enter (13) passes
// ahead of the switch. Backspace (8) has to be named in filters 10 to 30, while filter 40 passes
// it because it is not in the forbidden list.
bool TInputDlgBox::filterAccepts(int filter, QChar ch) {
    const ushort c = ch.unicode();
    if (c == 13) return true;
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    switch (filter) {
    case 10: return digit || c == '-' || c == '.' || c == 8;
    case 20: return letter || c == 8;
    case 30: return letter || digit || c == 8;
    case 40: return !QStringLiteral("\"*,/:;<>?\\|").contains(ch);
    default: return true;
    }
}

// Acts on txtInput alone, not on the combo box or the amount. The handler reads m_charFilter at
// each call and overwrites a refused character with the null character through the reference.
void TInputDlgBox::SetCharFilter(int filter) {
    m_charFilter = filter;
    if (filter == 0) {
        txtInput->OnKeyPress = nullptr;
        return;
    }
    txtInput->OnKeyPress = [this](QObject*, QChar& ch) {
        if (!filterAccepts(m_charFilter, ch)) ch = QChar();
    };
}

// Call it after the fields are set and before the dialog is shown: the fields are copied once, so
// a later change to Value or Items does not appear in the controls. The flag is stored and changes
// nothing here.
void TInputDlgBox::Prepare(int flag) {
    m_prepareFlag = flag;
    setWindowTitle(Caption);
    lblMain->setText(displayText(Message));
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, MessageColor);
    lblMain->setPalette(pal);

    const TImeMode ime = ImeMode <= imHanguel ? static_cast<TImeMode>(ImeMode) : imDontCare;
    // A Mode such as 7 or -1 becomes text here and in okClick, and entryOfMode falls back to
    // txtInput; the three must agree so that the same control is shown, focused and read.
    const int mode = Mode >= 0 && Mode <= 4 ? Mode : 0;
    pnlText->setVisible(mode == 0 || mode == 1);
    pnlCombo->setVisible(mode == 2);
    pnlKingaku->setVisible(mode == 3);
    pnlDate->setVisible(mode == 4);

    if (mode == 2) {
        cmbInput->clear();
        cmbInput->addItems(Items);
        // An item is chosen by the operator, not by filling the list.
        cmbInput->setCurrentIndex(-1);
        // Comes after the index is reset, because setting it to -1 clears the edit text of an
        // editable combo box.
        cmbInput->setEditText(Value);
        setControlHint(cmbInput, HintText);
        cmbInput->lineEdit()->setMaxLength(MaxLength > 0 ? MaxLength : 32767);
        cmbInput->setImeMode(ime);
    } else if (mode == 3) {
        txtKingaku->setMaxLength(0);
        txtKingaku->setText(Value);
        // The amount keeps its own limit of 11 when the caller sets none.
        txtKingaku->setMaxLength(MaxLength > 0 ? MaxLength : kAmountMaxLength);
        setControlHint(txtKingaku, HintText);
        txtKingaku->setImeMode(imDisable);
    } else if (mode == 4) {
        const Date mins[2] = {Date1Min, Date2Min}, maxs[2] = {Date1Max, Date2Max}, values[2] = {Date1, Date2};
        TZelmarExDateEdit* edits[2] = {txtHizuke1, txtHizuke2};
        for (int i = 0; i < 2; ++i) {
            edits[i]->setEditGengo(true);
            edits[i]->setGengo(rsWareki);
            // The limits go in before the value, so the date is not set against the range of an
            // earlier Prepare.
            edits[i]->setMinDate(mins[i]);
            edits[i]->setMaxDate(maxs[i]);
            edits[i]->setDateTime(values[i]);
            setControlHint(edits[i], HintText);
        }
    } else {
        txtInput->setText(Value);
        setControlHint(txtInput, HintText);
        txtInput->setMaxLength(MaxLength > 0 ? MaxLength : 32767);
        txtInput->setImeMode(ime);
        // Removes the masking an earlier password entry may have left; mode 1 sets it again below
        // as the check box says.
        txtInput->setPasswordChar(QChar());
        btnFuseji->setVisible(false);
        if (mode == 1) {
            Required = true;
            btnFuseji->setVisible(true);
            applyFuseji();
        }
    }
    if (m_charFilter != 0) SetCharFilter(m_charFilter);

    setControlHint(btnFuseji, QStringLiteral("パスワードを伏字にせず入力します。|チェックを入れるとパスワードを伏字にしないで入力が行えます。"));
    setControlHint(btnOK, QStringLiteral("内容を確定します。|内容を確定します。"));
    setControlHint(btnCancel, QStringLiteral("画面を閉じます。|画面を閉じます。"));
}

void TInputDlgBox::applyFuseji() {
    if (Mode != 1) return;
    txtInput->setPasswordChar(btnFuseji->isChecked() ? QChar() : QChar(u'*'));
}

QWidget* TInputDlgBox::entryOfMode() const {
    switch (Mode) {
    case 2: return cmbInput;
    case 3: return txtKingaku;
    case 4: return txtHizuke1;
    default: return txtInput;
    }
}

// Carries the entry back to the public fields. They are written after the checks have passed and
// done comes last, so a refused text or combo entry leaves the old Value in place.
void TInputDlgBox::okClick() {
    runHandler("TInputDlgBox.btnOKClick", [this] {
        const int mode = Mode >= 0 && Mode <= 4 ? Mode : 0;
        if (mode == 2) {
            // The test for emptiness works on a trimmed copy, whereas Value receives the text as
            // it stands, with any spaces around it.
            if (Required && TrimZenSpace(cmbInput->currentText().toStdString()).empty()) {
                inform("入力または選択してから[OK]ボタンを押して下さい。");
                cmbInput->setFocus(Qt::OtherFocusReason);
                return;
            }
            Value = cmbInput->currentText();
        } else if (mode == 3) {
            // A blank amount counts as zero instead of being refused, so Required has no effect in
            // this mode.
            if (txtKingaku->text().trimmed().isEmpty()) txtKingaku->setText(QStringLiteral("0"));
            Value = txtKingaku->text();
        } else if (mode == 4) {
            // Neither Required nor the order of the two dates is checked here, so a caller that
            // depends on them has to test the result.
            Date1 = txtHizuke1->DateTime();
            Date2 = txtHizuke2->DateTime();
        } else {
            if (Required && TrimZenSpace(txtInput->text().toStdString()).empty()) {
                inform("入力してから[OK]ボタンを押して下さい。");
                txtInput->setFocus(Qt::OtherFocusReason);
                return;
            }
            Value = txtInput->text();
        }
        done(ui::mrOk);
    });
}

// QDialog's own version would give 0. Its close event also arrives here, so Esc and the close box
// give the same result as the Cancel button.
void TInputDlgBox::reject() { done(ui::mrCancel); }

// The filters go on here and not in the constructor, so that child widgets created in the meantime
// are covered too. Showing the box again does not double them, as Qt keeps one entry per filter
// object.
void TInputDlgBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Key preview: the dialog sees Esc and F12 before its controls do.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    installEventFilter(this);
    if (QWidget* over = parentWidget() ? parentWidget()->window() : nullptr; over && over->isVisible()) {
        QRect frame = frameGeometry();
        frame.moveCenter(over->frameGeometry().center());
        move(frame.topLeft());
    }
    if (QWidget* entry = entryOfMode()) entry->setFocus(Qt::OtherFocusReason);
}

// Accepting the press keeps it from QDialog, which would reject at once, before the release that
// eventFilter waits for.
void TInputDlgBox::keyPressEvent(QKeyEvent* event) {
    // Esc closes on its release (see eventFilter), as the base form does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Moves the focus first, so the entry gets its focus-out event before okClick reads it. F12 does
// nothing if the button is hidden, disabled or without a handler.
void TInputDlgBox::pressF12Button() {
    if (!btnOK->isVisible() || !btnOK->isEnabled() || !btnOK->hasClickHandler()) return;
    btnOK->setFocus(Qt::OtherFocusReason);
    btnOK->Click();
}

// Closing by Esc takes both a press and a release in this dialog. The press sets m_escPressed and
// travels on; a release without it, such as that of an Esc whose press closed a drop-down list,
// does not close the box. Auto-repeated keys are left to the normal handling.
bool TInputDlgBox::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys of a drop-down list belong to the list.
    if (w && w->window() == this && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (!ke->isAutoRepeat() && shiftStateEmpty(ke->modifiers())) {
            if (ke->key() == Qt::Key_Escape) {
                if (event->type() == QEvent::KeyPress) {
                    m_escPressed = true;
                } else if (m_escPressed) {
                    m_escPressed = false;
                    reject();
                    // Ends the event here, so that it does not climb to the parent widgets, which
                    // carry the same filter.
                    return true;
                }
            } else if (ke->key() == Qt::Key_F12 && event->type() == QEvent::KeyRelease) {
                pressF12Button();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Climbs from the focused widget to the nearest one with a hint, because the focus may sit on an
// inner part of a control. Without a match below the dialog the memo is emptied. The split is at
// the first bar, so "A|B|C" shows "B|C".
void TInputDlgBox::showControlHint(QWidget* focused) {
    for (QWidget* w = focused; w && w != this; w = w->parentWidget()) {
        if (w->property(kHintProperty).isValid()) {
            const QString hint = controlHint(w);
            const int bar = hint.indexOf(u'|');
            HintArea->setPlainText(bar >= 0 ? hint.mid(bar + 1) : hint);
            return;
        }
    }
    HintArea->clear();
}

}  // namespace controls
