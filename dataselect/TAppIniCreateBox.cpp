/*
 * Shows the data-server settings and stores them again. On show, the connection section chosen by
 * ConnectKind is read and the fields are filled from the shared SystemDef and ServerDir; on OK the
 * fields go back into SystemDef, are checked against ConnectMode, and are written by appini. The
 * dialog keeps no copy of the settings, so SystemDef has to be loaded before the fields are filled
 * and filled in before the file is written. The browse button only puts a computer name into the
 * host field.
 */
#include "dataselect/TAppIniCreateBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/eventguard.h"
#include "core/accrecord.h"
#include "core/filedialogs.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "dataselect/appinifile.h"
#include "platform/text.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>

namespace {

// An error box with a single Yes button.
void errorYes(const std::string& text) {
    // The button answers ui::mrYes, but the result is dropped: the callers show the text and then
    // return, which leaves the dialog open for another try.
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Error;
    r.text = text;
    r.buttons = ui::MsgButtons::Custom;
    r.customButtons = {{"はい", ui::mrYes}};
    r.source = "TAppIniCreateBox";
    ui::showMessage(r);
}

// fromStdString reads the bytes as UTF-8, so the texts passed in must be UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TAppIniCreateBox::TAppIniCreateBox(QWidget* parent)
    : FormBase(parent),
      Label1(new QLabel(this)),
      Label2(new QLabel(this)),
      GroupBox1(new QGroupBox(QStringLiteral("データサーバー"), this)),
      txtHostName(new controls::TxEdit(GroupBox1)),
      btnCompShow(new controls::TxPlButton(GroupBox1)),
      cmbDrive(new QComboBox(GroupBox1)),
      txtDataPath(new controls::TxEdit(GroupBox1)),
      lblUserName(new QLabel(QStringLiteral("データベースのユーザー:"), GroupBox1)),
      txtUserName(new controls::TxEdit(GroupBox1)),
      lblPassWord(new QLabel(QStringLiteral("データベースのパスワード:"), GroupBox1)),
      txtPassWord(new controls::TxEdit(GroupBox1)),
      btnOK(new controls::TxPlButton(this)),
      btnCancel(new controls::TxPlButton(this)) {
    setObjectName(QStringLiteral("AppIniCreateBox"));
    setWindowTitle(QStringLiteral("データサーバーの設定"));
    setFixedSize(s(506), s(233));
    // The strip behind the two heading labels. It is created after them and would be stacked on
    // top, so lower() has to push it back or its filled background would hide their text.
    auto* top = new QWidget(this);
    top->setAutoFillBackground(true);
    QPalette p = top->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Base));
    top->setPalette(p);
    top->setGeometry(0, 0, s(506), s(56));
    top->lower();
    Label1->setText(QStringLiteral("データサーバーを利用するための設定を行います。"));
    Label2->setText(QStringLiteral("データサーバーの情報を入力して下さい。"));
    Label1->setGeometry(s(56), s(10), s(430), s(18));
    Label2->setGeometry(s(56), s(30), s(430), s(18));

    GroupBox1->setGeometry(s(12), s(64), s(482), s(112));
    auto* lblHost = new QLabel(QStringLiteral("コンピュータ名:"), GroupBox1);
    lblHost->setGeometry(s(16), s(28), s(110), s(20));
    txtHostName->setObjectName(QStringLiteral("txtHostName"));
    txtHostName->setGeometry(s(130), s(26), s(240), s(24));
    controls::setControlHint(txtHostName, QStringLiteral("接続先のコンピューター名またはIPアドレスを入力して下さい。"));
    btnCompShow->setObjectName(QStringLiteral("btnCompShow"));
    btnCompShow->CaptionA().setCaption(QStringLiteral("参照"));
    // Without a focus policy a click leaves the keyboard focus where it was, normally in the host
    // field.
    btnCompShow->setFocusPolicy(Qt::NoFocus);
    btnCompShow->setGeometry(s(378), s(25), s(80), s(26));
    controls::setControlHint(btnCompShow, QStringLiteral("ネットワークに接続されているコンピュータを表示します。"));
    auto* lblPath = new QLabel(QStringLiteral("データの場所:"), GroupBox1);
    lblPath->setGeometry(s(16), s(66), s(110), s(20));
    cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    // Fills C: to Z:, 24 entries in order, so C: is index 0 and D: is index 1. showEvent falls
    // back on index 0.
    for (char c = 'C'; c <= 'Z'; ++c) cmbDrive->addItem(QString(QChar(c)) + u':');
    cmbDrive->setCurrentIndex(0);
    cmbDrive->setGeometry(s(130), s(64), s(60), s(24));
    controls::setControlHint(cmbDrive, QStringLiteral("データを置いてあるドライブを選択して下さい。"));
    txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    // Display only: btnOKClick takes the path from ServerDir and never reads this field.
    txtDataPath->setReadOnly(true);
    txtDataPath->setEnabled(false);
    txtDataPath->setGeometry(s(196), s(64), s(262), s(24));
    controls::setControlHint(txtDataPath, QStringLiteral("データパス名を入力して下さい。"));
    // The login fields stay hidden: the installation's login is never shown.
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPassWord->setObjectName(QStringLiteral("txtPassWord"));
    txtPassWord->setPasswordChar(u'*');
    for (QWidget* w : std::initializer_list<QWidget*>{lblUserName, txtUserName, lblPassWord, txtPassWord}) {
        w->hide();
        w->setEnabled(false);
    }
    for (controls::TxEdit* e : {txtHostName, txtDataPath, txtUserName, txtPassWord}) e->setImeMode(controls::imDisable);

    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    // Cancel has no click handler here; its modal result alone ends the dialog, and btnOKClick,
    // the one place that writes the settings, does not run.
    btnCancel->setModalResult(ui::mrCancel);
    btnCancel->setCancel(true);
    // Placed from the right edge of the 506 wide form: a margin of 12 and a width of 90 put Cancel
    // at 404, and a gap of 8 puts OK at 306.
    btnCancel->setGeometry(s(506 - 12 - 90), s(190), s(90), s(28));
    btnOK->setGeometry(s(506 - 12 - 90 - 8 - 90), s(190), s(90), s(28));
    connect(btnOK, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TAppIniCreateBox.btnOKClick", [this] { btnOKClick(); }); });
    connect(btnCompShow, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TAppIniCreateBox.btnCompShowClick", [this] { btnCompShowClick(); }); });
    F12Button = btnOK;
    InitPeriodControls();
    Initialized = true;
}

// These five pass straight through to appini and touch no control. Reading a section through them
// does not refresh the fields; showEvent does that.
bool TAppIniCreateBox::WriteAppIni(int mode) { return appini::WriteAppIni(mode); }
void TAppIniCreateBox::WriteConnect(int mode) { appini::WriteConnect(mode); }
int TAppIniCreateBox::ReadConnect() { return appini::ReadConnect(); }
bool TAppIniCreateBox::ReadConnectSection(int kind) { return appini::ReadConnectSection(kind); }
bool TAppIniCreateBox::ReadConnectSettings(int kind) { return appini::ReadConnectSettings(kind); }

// Refills the fields on show, so they start from the stored section and not from what was typed
// before. ReadConnectSection must come first because the lines below it read SystemDef.
void TAppIniCreateBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    controls::guardHandler("TAppIniCreateBox.FormShow", [this] {
        appini::ReadConnectSection(ConnectKind);
        txtHostName->setText(q(SystemDef.HostName));
        // The drive is the first two characters of SysDir in upper case: "d:/data" gives "D:" and
        // selects index 1. An empty SysDir, or one that does not start with a listed drive, finds
        // nothing and selects C:.
        const QString drive = q(text::asciiUpper(SystemDef.SysDir.substr(0, 2)));
        const int index = cmbDrive->findText(drive);
        cmbDrive->setCurrentIndex(index >= 0 ? index : 0);
        txtDataPath->setText(q(ServerDir));
        txtUserName->setText(q(SystemDef.DbUser));
        txtPassWord->setText(q(SystemDef.DbPassword));
        txtHostName->setFocus();
        update();
    });
}

// Collects the fields into SystemDef, then checks them. A failed check shows its message and
// returns before the file is written, with the dialog still open.
void TAppIniCreateBox::btnOKClick() {
    const std::string host = txtHostName->text().toStdString();
    SystemDef.HostName = text::asciiLower(host);
    // A data folder below the drive's share, in this system's separator.
    std::string path = ServerDir;
    // Puts a separator between drive and folder when ServerDir lacks one: drive "D:" with "data"
    // gives "D:/data". A path that already begins with either slash is kept, and an empty one
    // leaves just "D:".
    if (!path.empty() && path[0] != '/' && path[0] != '\\') path = "/" + path;
    SystemDef.SysDir = cmbDrive->currentText().toStdString() + path;
    // The login comes from the hidden fields, which showEvent filled from SystemDef, so it is
    // carried over with its ASCII letters folded: the user to upper case, the password to lower
    // case.
    SystemDef.DbUser = text::asciiUpper(txtUserName->text().toStdString());
    SystemDef.DbPassword = text::asciiLower(txtPassWord->text().toStdString());
    // Both flags are cleared first; connect mode 2 below is the only case that sets GoGlobal to 1
    // again.
    SystemDef.GoGlobal = 0;
    SystemDef.GroupMode = 0;
    switch (ConnectMode) {
    // Mode 0 stores no host, whatever was typed. Modes 1 and 2 require one.
    case 0: SystemDef.HostName.clear(); break;
    case 1:
        if (TrimZenSpace(host).empty()) {
            errorYes("コンピュータ名が指定されていません。\r入力してください。");
            return;
        }
        break;
    case 2:
        SystemDef.GoGlobal = 1;
        if (TrimZenSpace(host).empty()) {
            errorYes("コンピュータ名が指定されていません。\r");
            return;
        }
        break;
    default: break;
    }
    // The login is required in every connect mode, since the switch above looks only at the host
    // name.
    if (TrimZenSpace(SystemDef.DbUser).empty()) {
        errorYes("データベースのユーザーが指定されていません。\r入力してください。");
        return;
    }
    if (TrimZenSpace(SystemDef.DbPassword).empty()) {
        errorYes("データベースのパスワードが指定されていません。\r入力してください。");
        return;
    }
    appini::WriteAppIni(0);
    done(ui::mrOk);
}

void TAppIniCreateBox::btnCompShowClick() {
    std::string name;
    // The host field changes only when SelectComputer returns true; otherwise the name already
    // typed stays.
    if (SelectComputer("サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、[ｷｬﾝｾﾙ]を押してコンピュータ名を入力して下さい。",
                       name))
        txtHostName->setText(q(name));
}
