/*
 * Signs the user on, either with operator code and password, plus a group in one mode, or with a
 * single entry password when AppType is 1 to 3. The constructor arranges the fields once, so
 * AppType, ConnectMode and SystemDef must be set before the dialog is created. The two mode
 * buttons drive ConnectMode through modeChanged, and OKBtnClick hands the fields to the logon
 * functions, whose outcome decides whether the dialog closes. For kinds 2 and 3 the stored entry
 * password is read again on show and kept as the starting point for changing it.
 */
#include "dataselect/TLogonBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/eventguard.h"
#include "core/accrecord.h"
#include "core/messages.h"
#include "dataselect/TAppIniCreateBox.h"
#include "dataselect/TUpPasswordBox.h"
#include "dataselect/appinifile.h"
#include "dataselect/logon.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>

#include <algorithm>

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TLogonBox::TLogonBox(QWidget* parent)
    : FormBase(parent),
      AppIniBox(nullptr),
      Image1(new QLabel(this)),
      Image2(new QLabel(this)),
      Label1(new QLabel(this)),
      Label2(new QLabel(this)),
      Label3(new QLabel(this)),
      GroupBox1(new QGroupBox(this)),
      lblOpCode(new QLabel(QStringLiteral("コード:"), GroupBox1)),
      txtOpCode(new controls::TxEdit(GroupBox1)),
      lblPassword(new QLabel(QStringLiteral("パスワード:"), GroupBox1)),
      txtPassword(new controls::TxEdit(GroupBox1)),
      lblGroupID(new QLabel(QStringLiteral("グループ:"), GroupBox1)),
      txtGroupID(new controls::TxEdit(GroupBox1)),
      GroupBox2(new QGroupBox(this)),
      btnSA(new QRadioButton(QStringLiteral("スタンドアロン"), GroupBox2)),
      btnCS(new QRadioButton(QStringLiteral("クライアント(C/S)"), GroupBox2)),
      btnServerSettei(new controls::TxPlButton(GroupBox2)),
      btnUpPassword(new controls::TxPlButton(this)),
      OKBtn(new controls::TxPlButton(this)),
      CancelBtn(new controls::TxPlButton(this)) {
    setObjectName(QStringLiteral("LogonBox"));
    setWindowTitle(QStringLiteral("ログイン"));
    setFixedSize(s(378), s(300));

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setAutoFillBackground(true);
    QPalette p = top->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Base));
    top->setPalette(p);
    top->setGeometry(0, 0, s(378), s(76));
    // The panel is created after the images and labels and would cover them; lower() puts it
    // behind its siblings.
    top->lower();
    Image1->setGeometry(s(12), s(12), s(40), s(40));
    Image2->setGeometry(s(12), s(12), s(40), s(40));
    Image2->hide();
    Label1->setGeometry(s(60), s(10), s(310), s(18));
    Label2->setGeometry(s(60), s(30), s(310), s(18));
    Label3->setGeometry(s(60), s(50), s(310), s(18));

    GroupBox1->setGeometry(s(12), s(84), s(354), s(106));
    lblGroupID->setGeometry(s(16), s(14), s(90), s(20));
    txtGroupID->setGeometry(s(110), s(12), s(150), s(24));
    lblOpCode->setGeometry(s(16), s(44), s(90), s(20));
    txtOpCode->setGeometry(s(110), s(42), s(150), s(24));
    lblPassword->setGeometry(s(16), s(74), s(90), s(20));
    txtPassword->setGeometry(s(110), s(72), s(150), s(24));
    txtOpCode->setObjectName(QStringLiteral("txtOpCode"));
    txtOpCode->setMaxLength(9);
    controls::setControlHint(txtOpCode, QStringLiteral("オペレータコードを入力します。"));
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMaxLength(16);
    txtPassword->setPasswordChar(u'*');
    controls::setControlHint(txtPassword, QStringLiteral("パスワードを入力します。"));
    txtGroupID->setObjectName(QStringLiteral("txtGroupID"));
    txtGroupID->setMaxLength(16);
    txtGroupID->setPasswordChar(u'*');
    for (controls::TxEdit* e : {txtOpCode, txtPassword, txtGroupID}) e->setImeMode(controls::imDisable);
    // Enter in the password goes to OK rather than on through the fields.
    txtPassword->setKeyStyles(controls::TKeyStyles{});
    txtPassword->OnKeyPress = [this](QObject*, QChar& ch) {
        if (ch == QChar(13)) {
            ch = QChar();
            OKBtn->setFocus();
        }
    };

    GroupBox2->setGeometry(s(12), s(196), s(354), s(52));
    btnSA->setObjectName(QStringLiteral("btnSA"));
    btnSA->setGeometry(s(8), s(16), s(110), s(24));
    btnSA->setToolTip(QStringLiteral("このコンピュータで管理しているデータを処理します。"));
    btnCS->setObjectName(QStringLiteral("btnCS"));
    btnCS->setGeometry(s(120), s(16), s(140), s(24));
    btnCS->setToolTip(QStringLiteral("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    btnServerSettei->setObjectName(QStringLiteral("btnServerSettei"));
    btnServerSettei->CaptionA().setCaption(QStringLiteral("サーバー設定"));
    btnServerSettei->setGeometry(s(262), s(14), s(86), s(28));
    controls::setControlHint(btnServerSettei, QStringLiteral("データサーバーの情報を設定します。"));

    btnUpPassword->setObjectName(QStringLiteral("btnUpPassword"));
    btnUpPassword->CaptionA().setCaption(QStringLiteral("パスワードを変更 "));
    controls::setControlHint(btnUpPassword, QStringLiteral("パスワードを変更します。"));
    btnUpPassword->setGeometry(s(12), s(260), s(120), s(28));
    btnUpPassword->hide();
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->CaptionA().setCaption(QStringLiteral("OK"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->CaptionA().setCaption(QStringLiteral("キャンセル"));
    CancelBtn->setModalResult(ui::mrCancel);
    CancelBtn->setCancel(true);
    CancelBtn->setGeometry(s(378 - 12 - 90), s(260), s(90), s(28));
    OKBtn->setGeometry(s(378 - 12 - 90 - 8 - 90), s(260), s(90), s(28));
    // Each mode button as wide as its caption, the server button after them; the dialog widens
    // when the captions need more than its design width.
    {
        // The + 1 is needed because QRect::right() is left + width - 1. At a scale of 1 with the
        // minimum widths, btnSA ends at 118, btnCS runs from 126 to 256 and the server button
        // starts at 264. The group then needs 264 + 86 + 8 = 358, so the dialog widens by 4.
        const int gap = s(8);
        const int saWidth = std::max(s(110), btnSA->sizeHint().width());
        const int csWidth = std::max(s(130), btnCS->sizeHint().width());
        btnSA->setGeometry(s(8), s(16), saWidth, s(24));
        btnCS->setGeometry(btnSA->geometry().right() + 1 + gap, s(16), csWidth, s(24));
        const int serverLeft = std::max(s(262), btnCS->geometry().right() + 1 + gap);
        btnServerSettei->move(serverLeft, s(14));
        const int groupWidth = std::max(s(354), serverLeft + btnServerSettei->width() + s(8));
        if (groupWidth > s(354)) {
            const int wider = groupWidth - s(354);
            // The dialog is widened first because the panel takes its size from the new width().
            // OK and Cancel move by the same amount to keep their right margin, while
            // btnUpPassword stays at the left.
            setFixedWidth(width() + wider);
            top->resize(width(), top->height());
            for (QGroupBox* g : {GroupBox1, GroupBox2}) g->resize(groupWidth, g->height());
            for (controls::TxPlButton* b : {OKBtn, CancelBtn}) b->move(b->x() + wider, b->y());
        }
    }

    connect(OKBtn, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TLogonBox.OKBtnClick", [this] { OKBtnClick(); }); });
    // AppIniBox is still null here; the lambda reads the member at click time, after the
    // constructor has filled it.
    connect(btnServerSettei, &controls::TxPlButton::clicked, this, [this] {
        controls::guardHandler("TLogonBox.btnServerSetteiClick", [this] { AppIniBox->exec(); });
    });
    connect(btnUpPassword, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TLogonBox.btnUpPasswordClick", [this] { btnUpPasswordClick(); }); });
    // Connected before the setChecked calls below, so that checking btnSA there already updates
    // ConnectMode. Watching one button of the pair is enough, since it toggles when the user
    // switches either way.
    connect(btnSA, &QRadioButton::toggled, this, [this](bool) { modeChanged(); });
    F12Button = OKBtn;

    Label1->setText(q(SystemDef.AppTitle) + QStringLiteral(" を利用するには、"));
    Label3->clear();
    AppIniBox = new TAppIniCreateBox(this);
    EntryMode = AppType >= 1 && AppType <= 3;
    if (!EntryMode) {
        // The group is asked for only in ConnectMode 2 with SystemDef.GroupMode set; otherwise its
        // row is hidden and the fields below close the gap.
        GroupMode = ConnectMode == 2 && SystemDef.GroupMode != 0;
        if (GroupMode) {
            Label2->setText(QStringLiteral("グループ、オペレータコードとパスワードを入力して下さい。"));
        } else {
            Label2->setText(QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
            lblGroupID->hide();
            txtGroupID->hide();
            // The code and the password move up into the group's row, and all below them with.
            const int up = txtOpCode->y() - txtGroupID->y();
            for (QWidget* w : std::initializer_list<QWidget*>{lblOpCode, txtOpCode, lblPassword, txtPassword})
                w->move(w->x(), w->y() - up);
            // At a scale of 1, up is 42 - 12 = 30: the group box shrinks from 106 to 76, the
            // widgets under it rise by 30 and the dialog goes from 300 to 270.
            GroupBox1->resize(GroupBox1->width(), GroupBox1->height() - up);
            for (QWidget* w : std::initializer_list<QWidget*>{GroupBox2, btnUpPassword, OKBtn, CancelBtn})
                w->move(w->x(), w->y() - up);
            setFixedHeight(height() - up);
        }
        (AppIniBox->ReadConnect() != 0 ? btnCS : btnSA)->setChecked(true);
        // ConnectMode 2 offers no choice, so the pair is hidden. Checking btnSA does not undo the
        // mode, because modeChanged leaves a 2 alone.
        if (ConnectMode == 2) {
            GroupBox2->hide();
            btnSA->setChecked(true);
        }
    } else {
        setWindowTitle(QStringLiteral("パスワードの確認"));
        setFixedHeight(s(250));
        EntryCode = logon::EntryUserCode();
        Label2->setText(QStringLiteral("パスワードを入力して下さい。"));
        for (QWidget* w : std::initializer_list<QWidget*>{lblGroupID, txtGroupID, lblOpCode, txtOpCode, GroupBox2}) w->hide();
        lblPassword->move(lblPassword->x(), s(42));
        txtPassword->move(txtPassword->x(), s(38));
        // Kind 1 gets no change button; showEvent likewise looks up the stored password only for
        // kinds 2 and 3.
        btnUpPassword->setVisible(AppType == 2 || AppType == 3);
        for (controls::TxPlButton* b : {btnUpPassword, OKBtn, CancelBtn}) b->move(b->x(), s(210));
        btnSA->setChecked(true);
        appini::ReadConnectSettings(0);
    }
    // When btnCS is the first button checked, btnSA stays unchecked and its toggled signal does
    // not fire. This call sets ConnectMode and the server button for that case.
    modeChanged();
    InitPeriodControls();
    Initialized = true;
}

// A ConnectMode of 2 wins over the buttons; otherwise btnCS gives 1 and btnSA 0. NormalSignOn
// receives this value as the kind.
int TLogonBox::CurrentKind() const {
    if (ConnectMode == 2) return 2;
    return btnCS->isChecked() ? 1 : 0;
}

// Copies the button choice into ConnectMode but keeps a 2, since neither button stands for it. The
// server settings can be opened only while btnCS is checked.
void TLogonBox::modeChanged() {
    if (ConnectMode != 2) ConnectMode = btnCS->isChecked() ? 1 : 0;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    controls::guardHandler("TLogonBox.FormShow", [this] {
        if (EntryMode && (AppType == 2 || AppType == 3)) {
            // With SysDir empty no password is looked up: sign-on and password change are
            // disabled, the focus goes to Cancel, and the early return skips the rest of the
            // preparation.
            if (SystemDef.SysDir.empty()) {
                ui::showError("設定ファイルからデータベース情報の取得に失敗しました。");
                OKBtn->setEnabled(false);
                btnUpPassword->setEnabled(false);
                CancelBtn->setFocus();
                return;
            }
            readEntryPassword();
            // With no stored password OK is disabled and the change box opens by itself. That call
            // is queued so that this show event finishes before the nested exec() starts.
            OKBtn->setEnabled(EntryPasswordExists);
            if (!EntryPasswordExists) QMetaObject::invokeMethod(this, [this] { btnUpPasswordClick(); }, Qt::QueuedConnection);
        }
        // The validator matches the whole text, so digits or an empty field pass and any other
        // character is refused while typing.
        auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
        txtGroupID->setValidator(digits);
        txtOpCode->setValidator(digits);
        btnServerSettei->setEnabled(btnCS->isChecked());
        if (EntryMode)
            txtPassword->setFocus();
        else if (GroupMode)
            txtGroupID->setFocus();
        else
            txtOpCode->setFocus();
        raise();
        activateWindow();
    });
}

void TLogonBox::keyPressEvent(QKeyEvent* event) {
    // The hidden keys of the entry-password mode: Ctrl+Shift+J marks the office (kind 2),
    // Ctrl+Shift+D clears the stored entry password and asks for a new one (kinds 2 and 3).
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // Alt is part of the mask, so Ctrl+Shift+Alt with the same letter does not match and goes on
    // to the base class.
    if (EntryMode && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (event->key() == Qt::Key_J && AppType == 2) {
            // The swapped image is the visible sign that the flag is set. OKBtnClick passes it to
            // EntrySignOn, and no method here clears it again.
            OfficeKey = true;
            Image1->hide();
            Image2->show();
            return;
        }
        if (event->key() == Qt::Key_D && (AppType == 2 || AppType == 3)) {
            controls::guardHandler("TLogonBox.FormKeyDown", [this] {
                logon::UpdatePassword(EntryCode, "");
                // The password is read back rather than assumed gone, so a new one is asked for
                // only if the clearing took effect.
                readEntryPassword();
                if (!EntryPasswordExists) btnUpPasswordClick();
            });
            return;
        }
    }
    FormBase::keyPressEvent(event);
}

void TLogonBox::readEntryPassword() {
    std::string password;
    EntryPasswordExists = logon::GetEntryPassword(EntryCode, password);
    EntryPassword = q(password);
}

// The box is created on first use and then reused. The cached password changes only after
// UpdatePassword has succeeded; after a cancel or a failed update, EntryPassword and the state of
// OK stay as they were.
void TLogonBox::btnUpPasswordClick() {
    if (!UpPasswordBox) UpPasswordBox = new TUpPasswordBox(this);
    UpPasswordBox->Prepare(EntryPassword);
    if (UpPasswordBox->exec() != ui::mrOk) return;
    if (logon::UpdatePassword(EntryCode, UpPasswordBox->NewPassword.toStdString())) {
        EntryPassword = UpPasswordBox->NewPassword;
        EntryPasswordExists = !EntryPassword.isEmpty();
        OKBtn->setEnabled(true);
    }
}

void TLogonBox::OKBtnClick() {
    logon::Outcome outcome;
    if (EntryMode) {
        txtOpCode->setText(QString::number(EntryCode));
        outcome = logon::EntrySignOn(txtPassword->text().toStdString(), OfficeKey);
    } else {
        logon::Entry entry;
        entry.kind = CurrentKind();
        entry.groupText = txtGroupID->text().toStdString();
        entry.codeText = txtOpCode->text().toStdString();
        entry.password = txtPassword->text().toStdString();
        outcome = logon::NormalSignOn(entry);
    }
    // Only SignedOn and Failed close the dialog. The two focus outcomes keep it open and select
    // the field's text, so that typing replaces it; Stay changes nothing.
    switch (outcome) {
    case logon::Outcome::SignedOn: done(ui::mrOk); break;
    case logon::Outcome::Failed: done(ui::mrCancel); break;
    case logon::Outcome::FocusCode:
        txtOpCode->setFocus();
        txtOpCode->selectAll();
        break;
    case logon::Outcome::FocusPassword:
        txtPassword->setFocus();
        txtPassword->selectAll();
        break;
    case logon::Outcome::Stay: break;
    }
}
