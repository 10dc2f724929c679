/*
 * Confirms a deletion or release by requiring a ticked check box and a password equal to the text
 * held in the hidden Label2. The constructor sets the deletion wording, which SetReleaseTexts can
 * replace before the box is shown. While the user types, eventFilter screens the keys and runs the
 * space check when the focus leaves the field; btnOKClick then accepts or refuses through the
 * dialog result.
 */
#include "comm/TfmTusinSettiPas.h"

#include "comm/tusinrun.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "controls/eventguard.h"
#include "core/textroutines.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

// Enter, Ctrl+C, Backspace, Ctrl+V, digits and ASCII letters; every other character is dropped.
bool passwordKeyAllowed(const QString& text) {
    // Keys that produce no text, such as the arrows or Shift alone, must pass or the field could
    // not be navigated.
    if (text.isEmpty()) return true;
    const QChar c = text.at(0);
    if (c == QChar('\r') || c == QChar('\n') || c == QChar(3) || c == QChar(8) || c == QChar(22) || c == QChar('\t'))
        return true;
    // The ranges cover half-width characters only: '7' and 'b' pass, while '-', a space and the
    // full-width 'Ａ' (U+FF21) fall outside all three.
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

}  // namespace

int TfmTusinSettiPas::s(int v) const { return controls::scaleFrom96(v, this); }

TfmTusinSettiPas::TfmTusinSettiPas(QWidget* parent) : TBSDI(parent, controls::bsDialog) {
    setObjectName(QStringLiteral("fmTusinSettiPas"));
    setWindowTitle(QStringLiteral("削除"));
    setFixedSize(s(452), s(242));
    CheckBox1 = new QCheckBox(QStringLiteral("削除処理を実行します"), this);
    CheckBox1->setGeometry(s(40), s(20), s(300), s(22));
    Label16 = new QLabel(QStringLiteral("パスワード:"), this);
    Label16->setGeometry(s(40), s(62), s(90), s(24));
    txtConPasswd = new controls::TxEdit(this);
    txtConPasswd->setObjectName(QStringLiteral("txtConPasswd"));
    // The limit also cuts pasted text, which the key filter does not see character by character.
    txtConPasswd->setMaxLength(6);
    txtConPasswd->setImeMode(controls::imDisable);
    // What is typed is a secret: it is not shown.
    txtConPasswd->setEchoMode(QLineEdit::Password);
    QFont f = txtConPasswd->font();
    f.setPixelSize(s(16));
    txtConPasswd->setFont(f);
    txtConPasswd->setGeometry(s(130), s(60), s(120), s(28));
    // Both the key screening and the check on leaving the field depend on this filter being
    // installed.
    txtConPasswd->installEventFilter(this);
    Label1 = new QLabel(QStringLiteral("例： ABC123"), this);
    Label1->setGeometry(s(260), s(58), s(150), s(16));
    Label3 = new QLabel(QStringLiteral("（英数半角６桁以内）"), this);
    Label3->setGeometry(s(260), s(76), s(170), s(16));
    Label2 = new QLabel(this);
    Label2->hide();
    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    // Keeps the hint out of the Tab order, so the focus moves only between the controls the user
    // works with.
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setPlainText(QStringLiteral("「削除処理を実行します」 にチェックをして、パスワードを入力します。"));
    HintArea->setGeometry(s(16), s(110), s(420), s(70));
    btnOK = new controls::TxPlButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->CaptionA().setCaption(QStringLiteral("ＯＫ"));
    btnOK->setModalResult(1);
    btnOK->setGeometry(s(246), s(198), s(90), s(26));
    ESC = new controls::TxPlButton(this);
    ESC->setObjectName(QStringLiteral("ESC"));
    ESC->CaptionA().setCaption(QStringLiteral("ESC:ｷｬﾝｾﾙ"));
    ESC->setModalResult(2);
    ESC->setGeometry(s(346), s(198), s(90), s(26));
    connect(btnOK, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TfmTusinSettiPas.btnOKClick", [this] { btnOKClick(); }); });
    F12Button = btnOK;
    InitPeriodControls();
    Initialized = true;
}

// Call this before showing the box. The check box caption set here is more than display text:
// btnOKClick reads it back to choose its message.
void TfmTusinSettiPas::SetReleaseTexts() {
    setWindowTitle(QStringLiteral("解除"));
    CheckBox1->setText(QStringLiteral("解除処理を実行します"));
    HintArea->setPlainText(QStringLiteral("「解除処理を実行します」をチェックして、パスワードを入力します。"));
}

void TfmTusinSettiPas::btnOKClick() {
    // The password is judged only once the box is ticked, so an unticked box gets the tick message
    // whatever was typed. The comparison is exact and case-sensitive: "abc123" does not match
    // "ABC123".
    if (CheckBox1->isChecked() && txtConPasswd->text() != Label2->text()) {
        TusinMessageYes(ui::MsgKind::Information, "パスワードが違います。");
        setResult(0);  // the box stays open
        txtConPasswd->setFocus();
        return;
    }
    if (!CheckBox1->isChecked()) {
        // The caption tells the two variants apart, so this literal must stay identical to the one
        // in the constructor; any other caption selects the release message.
        TusinMessageYes(ui::MsgKind::Information, CheckBox1->text() == QStringLiteral("削除処理を実行します")
                                                      ? "「削除処理を実行します」をチェックしてください。"
                                                      : "「解除処理を実行します」をチェックしてください。");
        // Refuses in the same way as a wrong password, replacing the result so that the click does
        // not end the box.
        setResult(0);
        txtConPasswd->setFocus();
        return;
    }
    setResult(1);  // the button's click ends the box with it
}

void TfmTusinSettiPas::txtConPasswdExit() {
    const std::string text = txtConPasswd->text().toStdString();
    // A difference in length means that a space was removed: "AB 12" has 5 bytes and leaves 4, so
    // the message appears. The space key is already dropped by the filter, so this matters for
    // text that was pasted in.
    if (RemoveSpaces(text).size() != text.size()) {
        TusinMessageYes(ui::MsgKind::Information, "パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。");
        // The text is left as it is, so the user can correct it.
        txtConPasswd->setFocus();
    }
}

bool TfmTusinSettiPas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtConPasswd) {
        // Returning true swallows a refused key before the field receives it; an allowed key goes
        // on to the base class filter.
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Esc is the form's key (it closes the box on release); it types nothing either way.
            if (k->key() != Qt::Key_Escape && !passwordKeyAllowed(k->text())) return true;
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
            // Leaving the field, not the window (a message box taking the focus is no exit).
            controls::guardHandler("TfmTusinSettiPas.txtConPasswdExit", [this] { txtConPasswdExit(); });
        }
    }
    // A focus loss is passed on even after the check has run, so the field still does its own
    // handling of it.
    return TBSDI::eventFilter(watched, event);
}
