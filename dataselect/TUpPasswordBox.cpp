/*
 * Collects a password in up to three fields and hands it over only after every check has passed.
 * Prepare puts the dialog into change or set mode, empties the fields and lays them out, so it
 * must run before each showing. showEvent then puts the cursor in the first field of that mode.
 * The OK handler runs the checks in order; a failed one leaves the dialog open, and a full pass
 * fills NewPassword and closes with mrOk.
 */
#include "dataselect/TUpPasswordBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/eventguard.h"
#include "core/messages.h"
#include "core/textroutines.h"

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QShowEvent>

namespace {

void warn(const char* text) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Warning;
    r.text = text;
    r.buttons = ui::MsgButtons::Ok;
    r.source = "TUpPasswordBox";
    ui::showMessage(r);
}

}  // namespace

// Compares UTF-16 code units with the ASCII ranges, so a full-width letter such as U+FF21 is
// refused although it looks like an A.
bool TUpPasswordBox::acceptsChar(QChar ch) {
    const char16_t c = ch.unicode();
    return c == 13 || c == 8 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

TUpPasswordBox::TUpPasswordBox(QWidget* parent)
    : FormBase(parent),
      Label1(new QLabel(this)),
      GroupBox1(new QGroupBox(this)),
      Label2(new QLabel(QStringLiteral("現在のパスワード:"), GroupBox1)),
      Label3(new QLabel(QStringLiteral("新しいパスワード:"), GroupBox1)),
      Label4(new QLabel(QStringLiteral("新しいパスワード(確認):"), GroupBox1)),
      txtPasswordNow(new controls::TxEdit(GroupBox1)),
      txtPasswordNew1(new controls::TxEdit(GroupBox1)),
      txtPasswordNew2(new controls::TxEdit(GroupBox1)),
      btnOk(new controls::TxPlButton(this)),
      btnCancel(new controls::TxPlButton(this)) {
    setObjectName(QStringLiteral("UpPasswordBox"));
    setFixedSize(s(403), s(262));
    auto* top = new QWidget(this);
    top->setAutoFillBackground(true);
    QPalette p = top->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Base));
    top->setPalette(p);
    top->setGeometry(0, 0, s(403), s(49));
    Label1->setParent(top);
    Label1->setGeometry(s(56), s(16), s(330), s(18));
    GroupBox1->setGeometry(s(12), s(60), s(379), s(140));
    // Covers text that arrives without a key press, such as a paste. The pattern also matches the
    // empty string, so a field can be emptied. All three fields share this one object, which the
    // dialog owns.
    const QRegularExpressionValidator* letters =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), this);
    struct Edit {
        controls::TxEdit* edit;
        const char* name;
        const char* hint;
    };
    for (const Edit& e : {Edit{txtPasswordNow, "txtPasswordNow", "現在のパスワードを入力します。"},
                          Edit{txtPasswordNew1, "txtPasswordNew1", "新しいパスワードを入力します。"},
                          Edit{txtPasswordNew2, "txtPasswordNew2", "もう一度、新しいパスワードを入力します。"}}) {
        e.edit->setObjectName(QString::fromLatin1(e.name));
        e.edit->setMaxLength(10);
        e.edit->setImeMode(controls::imDisable);
        e.edit->setValidator(letters);
        controls::setControlHint(e.edit, QString::fromUtf8(e.hint));
        // The character comes by reference: overwriting it with the null character is how a
        // refused key is dropped.
        e.edit->OnKeyPress = [](QObject*, QChar& ch) {
            if (!acceptsChar(ch)) ch = QChar();
        };
    }
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->CaptionA().setCaption(QStringLiteral("OK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setModalResult(ui::mrCancel);
    btnCancel->setCancel(true);
    // Lines the buttons up with the right edge of the group box (12 + 379 = 391): Cancel runs from
    // 301 to 391, and OK from 203 to 293, leaving a gap of 8.
    btnCancel->setGeometry(s(403 - 12 - 90), s(216), s(90), s(28));
    btnOk->setGeometry(s(403 - 12 - 90 - 8 - 90), s(216), s(90), s(28));
    connect(btnOk, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TUpPasswordBox.btnOkClick", [this] { btnOkClick(); }); });
    F12Button = btnOk;
    InitPeriodControls();
    Initialized = true;
}

void TUpPasswordBox::Prepare(const QString& currentPassword) {
    CurrentPassword = currentPassword;
    ChangeMode = !currentPassword.isEmpty();
    // A result of an earlier run must not survive: after a cancel NewPassword is then empty.
    NewPassword.clear();
    for (controls::TxEdit* e : {txtPasswordNow, txtPasswordNew1, txtPasswordNew2}) e->clear();
    // Sets one row; the field starts 4 higher than its label because it is 24 high against 18,
    // which brings their middles together.
    auto place = [this](QLabel* label, controls::TxEdit* edit, int top) {
        label->setGeometry(s(16), s(top), s(150), s(18));
        edit->setGeometry(s(176), s(top - 4), s(180), s(24));
    };
    if (ChangeMode) {
        setWindowTitle(QStringLiteral("パスワードの変更"));
        Label1->setText(QStringLiteral("パスワードを変更します。"));
        Label2->show();
        txtPasswordNow->show();
        place(Label2, txtPasswordNow, 24);
        place(Label3, txtPasswordNew1, 58);
        place(Label4, txtPasswordNew2, 92);
    } else {
        setWindowTitle(QStringLiteral("パスワードの設定"));
        Label1->setText(QStringLiteral("パスワードを設定します。"));
        Label2->hide();
        txtPasswordNow->hide();
        // Two rows keep the spacing of 34 used by the three-row layout (24, 58, 92) and sit around
        // the same middle, so hiding the first row leaves no gap at the top.
        place(Label3, txtPasswordNew1, 42);
        place(Label4, txtPasswordNew2, 76);
    }
    PositionPending = false;
}

void TUpPasswordBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    (ChangeMode ? txtPasswordNow : txtPasswordNew1)->setFocus();
}

void TUpPasswordBox::btnOkClick() {
    if (ChangeMode) {
        const QString now = txtPasswordNow->text();
        // The trimmed text serves only the test for an empty entry; the comparison after it takes
        // the text as typed.
        if (TrimZenSpace(now.toStdString()).empty()) {
            warn("現在のパスワードが入力されていません。");
            txtPasswordNow->setFocus();
            return;
        }
        // The match is exact and case-sensitive: "abc1" does not pass for "Abc1".
        if (now != CurrentPassword) {
            warn("現在のパスワードが入力されたパスワードと一致しません。");
            txtPasswordNow->setFocus();
            return;
        }
    }
    // One empty box is enough to stop here. This must come before the equality test, which two
    // empty boxes would pass.
    if (TrimZenSpace(txtPasswordNew1->text().toStdString()).empty() ||
        TrimZenSpace(txtPasswordNew2->text().toStdString()).empty()) {
        warn("新しいパスワードが入力されていません。両方のボックスに入力して下さい。");
        txtPasswordNew1->setFocus();
        return;
    }
    if (txtPasswordNew1->text() != txtPasswordNew2->text()) {
        warn("入力されたパスワードは一致しません。");
        txtPasswordNew1->setFocus();
        return;
    }
    // Set before done, so the caller finds the password as soon as exec returns.
    NewPassword = txtPasswordNew1->text();
    done(ui::mrOk);
}
