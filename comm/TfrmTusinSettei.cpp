/*
 * Runs the communication settings dialog: it lays out the fields, loads the stored ID and
 * password, and writes them back on closing. SyoriType selects the layout in LoadSettings and the
 * checks made on the way out, so it has to be set before Execute, by SetParams or by
 * CloudShareSetting. Closing goes through done, which runs closeQuery to validate and store and
 * then closeConfirmed to ask its questions; either can keep the dialog open. In the cloud modes 5
 * and 6 the handlers and the closing steps share SettingCancelled, ChosenCloudLine and
 * NewAreaChosen, from which CloudShareSetting forms its result.
 */
#include "comm/TfrmTusinSettei.h"

#include "comm/TfmDataTusin.h"
#include "comm/cloudsharesetting.h"
#include "comm/tusincloudline.h"
#include "comm/tusincompany.h"
#include "comm/relayrequests.h"
#include "comm/tusinrun.h"
#include "comm/tusinsettei.h"
#include "controls/TxEdit.h"
#include "controls/TxMaskEdit.h"
#include "controls/TxPlButton.h"
#include "controls/TxRadioButton.h"
#include "controls/dpiscale.h"
#include "controls/eventguard.h"
#include "controls/menucallproc.h"
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/helppage.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "platform/inifile.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <exception>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kIdAdvice = "通信ＩＤを設定する場合はスペース無しの英数12桁で入力して下さい。(-を含めると14桁)";
constexpr const char* kPasswordAdvice = "パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。";
constexpr const char* kNoArea = "領域選択：　　 No. --";

// Enter, Ctrl+C, Backspace, Ctrl+V, digits and ASCII letters pass; every other character is
// dropped. Keys that type nothing (arrows, Tab, Esc, the function keys) are not filtered.
bool keyAllowed(const QString& text) {
    if (text.isEmpty()) return true;
    // Only the first character is judged. Ctrl+V passes as a key, so pasted text is not filtered
    // here; closeQuery tests the whole text again before it is stored.
    const char16_t u = text.at(0).unicode();
    if (u == '\r' || u == '\n' || u == 3 || u == 8 || u == 22 || u == '\t' || u == 27) return true;
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool askYesNo(const std::string& text) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Confirmation;
    r.text = text;
    r.buttons = ui::MsgButtons::YesNo;
    r.defaultResult = ui::mrYes;
    // Any answer other than mrYes counts as No, so callers keep the dialog open in that case.
    return ui::showMessage(r) == ui::mrYes;
}

}  // namespace

// Every position and size below is written for 96 dpi and must pass through here, or it will not
// match the scaled controls around it.
int TfrmTusinSettei::s(int v) const { return controls::scaleFrom96(v, this); }

TfrmTusinSettei::TfrmTusinSettei(QWidget* parent) : TBSDI(parent, controls::bsDialog) {
    setObjectName(QStringLiteral("frmTusinSettei"));
    setWindowTitle(QStringLiteral("通信設定"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(s(620), s(393));
    WriteHistory = true;
    MenuNotify = true;
    AllowWithOtherProcesses = false;
    SaveFormSize = false;
    ReloadCompanySettings = true;

    auto label = [&](const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setGeometry(s(x), s(y), s(w), s(20));
        return l;
    };
    auto bigFont = [&](QWidget* w) {
        QFont f = w->font();
        f.setPixelSize(s(16));
        w->setFont(f);
    };
    RadioButton1 = new controls::TxRadioButton(this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setText(QStringLiteral("クラウドシェアを利用する"));
    RadioButton1->setGeometry(s(51), s(24), s(200), s(22));
    RadioButton2 = new controls::TxRadioButton(this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setText(QStringLiteral("クラウドシェアを利用しない"));
    RadioButton2->setGeometry(s(265), s(24), s(220), s(22));
    RadioButton2->setChecked(true);
    RadioButton1->hide();
    RadioButton2->hide();

    Label4 = label(QStringLiteral("現金出納帳用"), 24, 48, 100);
    Label4->hide();
    Label42 = label(QStringLiteral("通信 ＩＤ:"), 51, 74, 80);
    txtConID = new controls::TxMaskEdit(this);
    txtConID->setObjectName(QStringLiteral("txtConID"));
    // Three groups of four letters or digits; the blanks show as "_".
    txtConID->setInputMask(QStringLiteral("nnnn-nnnn-nnnn;_"));
    // Twelve letters or digits plus the two hyphens of the mask make fourteen.
    txtConID->setMaxLength(14);
    txtConID->setAttribute(Qt::WA_InputMethodEnabled, false);
    bigFont(txtConID);
    // Wide enough for the fourteen characters at this font (the example moves with it).
    txtConID->setGeometry(s(132), s(68), s(160), s(28));
    txtConID->installEventFilter(this);
    Label43 = label(QStringLiteral("例： abcd-1234-5678"), 300, 74, 170);
    Label2 = label(QStringLiteral("（英数半角１２桁）"), 137, 98, 160);
    Label16 = label(QStringLiteral("パスワード:"), 51, 134, 80);
    txtConPasswd = new controls::TxEdit(this);
    txtConPasswd->setObjectName(QStringLiteral("txtConPasswd"));
    txtConPasswd->setMaxLength(6);
    txtConPasswd->setImeMode(controls::imDisable);
    // A secret: what is typed is not shown.
    txtConPasswd->setEchoMode(QLineEdit::Password);
    bigFont(txtConPasswd);
    txtConPasswd->setGeometry(s(132), s(130), s(90), s(28));
    txtConPasswd->installEventFilter(this);
    Label1 = label(QStringLiteral("例： ABC123"), 230, 134, 120);
    Label3 = label(QStringLiteral("（英数半角６桁以内）"), 137, 160, 170);

    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(s(51), s(196), s(330), s(22));
    xURLButton = new controls::TxPlButton(this);
    xURLButton->setObjectName(QStringLiteral("xURLButton"));
    xURLButton->CaptionA().setCaption(QStringLiteral("ログイン画面を表示"));
    xURLButton->setGeometry(s(400), s(194), s(150), s(26));
    xURLButton->hide();
    Label5 = label(q(kNoArea), 51, 198, 200);
    Label5->hide();
    btnKyouyu = new controls::TxPlButton(this);
    btnKyouyu->setObjectName(QStringLiteral("btnKyouyu"));
    btnKyouyu->CaptionA().setCaption(QStringLiteral("クラウドシェア領域を選択"));
    btnKyouyu->setGeometry(s(265), s(194), s(200), s(26));
    btnKyouyu->hide();

    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setGeometry(s(16), s(250), s(588), s(80));
    HintArea->setPlainText(QStringLiteral("通信ＩＤとパスワードは通信相手と同一の設定を行います。\nこの設定は、現在利用中のデータのみ有効となります。"));
    HintMemo = nullptr;

    auto key = [&](const char* name, const QString& caption, int x) {
        auto* b = new controls::TxPlButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->CaptionA().setCaption(caption);
        // The key buttons take no focus, so clicking one does not make the ID or password field
        // lose it, and the exit checks of these fields do not run. F1Click therefore compares the
        // ID itself on F12.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(s(x), s(350), s(90), s(26));
        return b;
    };
    ESC = key("ESC", QStringLiteral("ESC:ｷｬﾝｾﾙ"), 16);
    F1 = key("F1", QStringLiteral("F1:ヘルプ"), 112);
    xPlButton2 = key("xPlButton2", QStringLiteral("F3:登録名参照"), 208);
    xPlButton2->hide();
    F12 = key("F12", QStringLiteral("F12:閉じる"), 514);
    Button1 = new QPushButton(this);
    Button1->hide();
    Button2 = new QPushButton(this);
    Button2->hide();

    connect(ESC, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TfrmTusinSettei.ESCClick", [this] { ESCClick(); }); });
    for (controls::TxPlButton* b : {F1, F12, xPlButton2})
        connect(b, &controls::TxPlButton::clicked, this,
                [this, b] { controls::guardHandler("TfrmTusinSettei.F1Click", [this, b] { F1Click(b); }); });
    connect(btnKyouyu, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TfrmTusinSettei.btnKyouyuClick", [this] { btnKyouyuClick(); }); });
    connect(xURLButton, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TfrmTusinSettei.xURLButtonClick", [this] { xURLButtonClick(); }); });
    txtConPasswd->OnExit = [this](QObject*) { txtConPasswdExit(); };

    InitPeriodControls();
    // Set last, once all controls exist: a modal Execute refuses to open the dialog without it.
    Initialized = true;
}

TfrmTusinSettei::~TfrmTusinSettei() = default;

// Uses the displayed text because it keeps the hyphens and the unfilled places of the mask. The
// result thus keeps its fourteen-character layout, and two IDs can be compared position by
// position.
std::string TfrmTusinSettei::ConIdText() const {
    QString t = txtConID->displayText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t.toStdString();
}

void TfrmTusinSettei::setAreaLabel(int area) {
    Label5->setText(area > 0 ? q("領域選択：　　 No. " + std::to_string(area)) : q(kNoArea));
}

// ---- ISyoriForm ----

void TfrmTusinSettei::SetParams(const std::vector<std::string>& params) {
    // SyoriType changes only when the whole text is a number of zero or more. "5" gives 5; "5x"
    // converts to 5 but uses one of two characters, so the old value stays. Empty or oversized
    // text makes stoi throw, which also keeps the old value.
    Params = params;
    const std::string type = SyoriParamValue(params, "SyoriType");
    try {
        std::size_t used = 0;
        const int value = std::stoi(type, &used);
        if (used == type.size() && value >= 0) SyoriType = value;
    } catch (const std::exception&) {
    }
}

int TfrmTusinSettei::Execute(bool modal) {
    setCursor(Qt::WaitCursor);
    const int mode = SyoriType;
    // LoadSettings disables both fields under this same condition; change the two together, or the
    // notice and the fields will disagree.
    if (ConnectMode != 2 && AccInf.CLOUD_LINE != 0 && mode == 1)
        TusinMessageOk(ui::MsgKind::Information, "クラウドシェアデータでは、通信ID及びパスワードは変更できません。");
    if (mode == 2) {
        setWindowTitle(QStringLiteral("現金出納帳通信設定"));
        HelpPage = "tsusin08.html";
        if (HasApprovedJournals()) {
            unsetCursor();
            TusinMessageOk(ui::MsgKind::Warning, "現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。");
            return -1;
        }
        HintArea->setPlainText(QStringLiteral("現金出納帳用の通信ＩＤとパスワードをセットします。\nこの設定は、現在利用中のデータのみ有効となります。"));
    } else if ((mode == 5 || mode == 6) && ConnectMode != 2) {
        setWindowTitle(QStringLiteral("クラウドシェア設定"));
        HelpPage = "cloudshare.html";
    } else {
        setWindowTitle(QStringLiteral("通信設定"));
        HelpPage = "tsusin05.html";
    }
    // A non-modal call returns 1 as soon as the dialog is shown. The check for other open
    // processes and the Initialized check below apply to modal calls only.
    if (!modal) {
        Prepare(1);
        show();
        return 1;
    }
    // The wait cursor set at the start has to be taken off before each early return; on the normal
    // path LoadSettings does it at its end.
    if (!AllowWithOtherProcesses && MenuCallProc && MenuCallProc(10, nullptr) > 0) {
        unsetCursor();
        TusinMessageYes(ui::MsgKind::Warning, "メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。");
        return -1;
    }
    if (!Initialized) {
        unsetCursor();
        ShowInitializeError(windowTitle());
        return -1;
    }
    SetFormPosition(0, 0, 0, 0, 3);
    Prepare(1);
    return exec();
}

void TfrmTusinSettei::showEvent(QShowEvent* event) {
    TBSDI::showEvent(event);
    // The cloud-share layout opens on its choice, made by the keyboard: the focus frame shows
    // from the start, not only after the first key.
    if (focusWidget() == RadioButton1 || focusWidget() == RadioButton2) setAttribute(Qt::WA_KeyboardFocusChange);
}

void TfrmTusinSettei::Prepare(int) {
    LoadSettings();
    PositionPending = false;
}

void TfrmTusinSettei::LoadSettings() {
    const int mode = SyoriType;
    TTusinSetteiValues v;
    if (LoadTusinSettei(mode, v)) {
        txtConPasswd->setText(q(v.Password));
        LoadedPassword = v.Password;
        txtConID->setText(q(ShowConId(v.Holder)));
        // Taken back from the field rather than from v.Holder, so that later comparisons set two
        // texts in the same masked form against each other. A stored ID merely formatted
        // differently would otherwise look like an edit.
        LoadedConId = ConIdText();
    }
    // For this OEM value the mode-specific layouts below are skipped altogether, and closeQuery
    // does not write the check box setting either.
    if (AppInfo.Application.OEM == "VeltrusData") {
        CheckBox1->hide();
        xURLButton->hide();
    } else if (mode == 2) {
        CheckBox1->hide();
        xURLButton->hide();
        setFixedWidth(s(618));
        Label4->show();
        auto left = [&](QWidget* w, int x) { w->move(s(x), w->y()); };
        left(Label4, 24);
        left(Label42, 55);
        left(Label2, 130);
        left(Label43, 296);
        left(txtConID, 128);
        left(Label16, 41);
        left(Label3, 130);
        left(Label1, 226);
        left(txtConPasswd, 128);
    } else if (mode < 5) {
        CheckBox1->setText(QStringLiteral("ゼルマー経営テスミル（クラウド）へ送信する"));
        CheckBox1->show();
        xURLButton->show();
        // Cleared before the read, so a failed read leaves the box unchecked after the error
        // message instead of showing an earlier state.
        CheckState = 0;
        try {
            CheckState = ReadCloudKindSetting();
        } catch (const std::exception& e) {
            ShowDetailMsg("通信設定", e.what(), ui::MsgKind::Error);
        }
        CheckBox1->setChecked(CheckState != 0);
        if (ConnectMode != 2 && AccInf.CLOUD_LINE != 0 && mode == 1) {
            txtConID->setEnabled(false);
            txtConPasswd->setEnabled(false);
        }
    } else {
        CheckBox1->hide();
        xURLButton->hide();
        RadioButton1->show();
        RadioButton2->show();
        Label5->show();
        btnKyouyu->show();
        // Takes top before left, the reverse of move and setGeometry: place(Label42, 74, 51) puts
        // the label at x 51, y 74.
        auto place = [&](QWidget* w, int top, int left) { w->move(s(left), s(top)); };
        place(Label42, 74, 51);
        place(txtConID, 68, 132);
        place(Label2, 96, 137);
        place(Label43, 74, 300);
        place(Label16, 134, 51);
        place(txtConPasswd, 130, 132);
        place(Label3, 159, 137);
        place(Label1, 134, 230);
        // The present area decides the starting choice: with area 3 "use" is selected, with 0 "do
        // not use". Mode 6 overrides this further down and starts on "use" whatever the area. The
        // focus set here is what showEvent looks at.
        if (ChosenCloudLine > 0) {
            RadioButton1->setChecked(true);
            RadioButton1->setFocus();
        } else {
            RadioButton2->setChecked(true);
            RadioButton2->setFocus();
        }
        setAreaLabel(ChosenCloudLine);
        if (mode == 6) {
            RadioButton1->setChecked(true);
            RadioButton1->setFocus();
        }
        HintArea->setPlainText(QStringLiteral(
            "クラウドシェアを利用する場合は「利用する」を選び、通信IDとパスワードを設定してクラウドシェア領域を選択します。"));
    }
    unsetCursor();
}

bool TfrmTusinSettei::HasApprovedJournals() {
    // The same query as the communication screen's, always on the current data set.
    TTusinRun run;
    run.SyoriType = 2;
    // The leading :: selects the free function; without it the name would resolve to this member,
    // which takes no argument.
    return ::HasApprovedJournals(run);
}

// ---- The cloud-share variant ----

bool TfrmTusinSettei::connectData() {
    m_connectedHere = false;
    bool ok = false;
    if (DM->IBDatabaseDAT.isConnected()) {
        // Only the data set named: another one's settings must not be shown or changed.
        ok = CompanyConnectedTo(DataFolder);
    } else if (DM->fnAccDatConnected(SystemDef.HostName, DataFolder, false)) {
        m_connectedHere = true;
        ok = true;
        if (!DM->fnGetAccInfo()) {
            TusinMessageOk(ui::MsgKind::Warning, "　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n ");
            SystemDef.DataDir.clear();
            ok = false;
        } else if (!DM->fnGetExistsOpeDefSisetu()) {
            ok = false;
        }
    } else {
        TusinMessageOk(ui::MsgKind::Warning, "　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n ");
        SystemDef.DataDir.clear();
    }
    try {
        // Ends the transaction on the definition side whether or not the connection succeeded; a
        // failing commit is ignored and does not change the answer.
        if (DM->IBTransactionDEF.isActive()) DM->IBTransactionDEF.commit();
    } catch (const std::exception&) {
    }
    return ok;
}

bool TfrmTusinSettei::disconnectData() {
    bool ok = true;
    try {
        // A connection the caller had is the caller's to end.
        if (m_connectedHere && DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(DataFolder, false, false);
    } catch (const std::exception&) {
        ok = false;
    }
    // Cleared even when the disconnect threw, so a second call does not try to end the same
    // connection again.
    m_connectedHere = false;
    try {
        if (DM->IBTransactionDEF.isActive()) DM->IBTransactionDEF.commit();
    } catch (const std::exception&) {
    }
    return ok;
}

int TfrmTusinSettei::CloudShareSetting(const std::string& folder) {
    if (TrimZenSpace(folder).empty()) return 1;
    // Starts as cancelled, and only F12 clears it. Leaving the dialog another way, or Execute
    // refusing to open it with -1, therefore ends in 9 without further checks.
    SettingCancelled = true;
    AreaChosenOnScreen = false;
    DataFolder = folder;
    if (ConnectMode != 0 && DM->AccDatInConnection(1, SystemDef.HostName, false, folder)) {
        TusinMessageOk(ui::MsgKind::Information, "このデータは他のオペレータが使用中です。 ");
        return 9;
    }
    if (!connectData()) {
        disconnectData();
        TusinMessageOk(ui::MsgKind::Warning, "データに接続できません。");
        return 9;
    }
    // AccInf must belong to this folder by now, which is why the connection comes first.
    // LoadedCloudLine keeps the area found at the start, to recognise that a share is being given
    // up; ChosenCloudLine follows the user's changes and is copied to CloudLineAtClose after
    // Execute.
    LoadedCloudLine = ChosenCloudLine = CloudLineAtClose = AccInf.CLOUD_LINE;
    SyoriType = 5;
    NewAreaChosen = false;
    Execute(true);
    CloudLineAtClose = ChosenCloudLine;
    disconnectData();
    return SettingCancelled ? 9 : 0;
}

// ---- Handlers ----

void TfrmTusinSettei::ESCClick() {
    if (SyoriType == 5 || SyoriType == 6) {
        SettingCancelled = true;
        done(Rejected);
    }
    txtConPasswd->setText(q(LoadedPassword));
    txtConID->setText(q(LoadedConId));
}

void TfrmTusinSettei::F1Click(controls::TxPlButton* sender) {
    if (sender == F1) {
        OpenHelpPage(HelpPage);
        return;
    }
    if (sender != F12) return;  // xPlButton2 has no action
    if (SyoriType == 5 || SyoriType == 6) {
        // Has to be cleared before done is called: while it is true, closeQuery lets the cloud
        // modes close without validating or storing anything.
        SettingCancelled = false;
        // Asks only when a share is really being given up, that is, when the data set had an area
        // on opening and "do not use" is now selected. No leaves the dialog open with the area
        // unchanged.
        if (LoadedCloudLine > 0 && RadioButton2->isChecked()) {
            if (!askYesNo("クラウドシェアを解除します。よろしいですか？")) {
                RadioButton2->setFocus();
                return;
            }
            ChosenCloudLine = 0;
            CloudLineAtClose = 0;
        }
        // An area belongs to the ID it was chosen under, so a changed ID drops it. With
        // "abcd-1234-5678" loaded and "abcd-1234-5679" entered, area 3 becomes 0. Once the area
        // screen has been opened from here, AreaChosenOnScreen is set and the area is kept, since
        // the new ID was stored before that screen ran.
        if (!AreaChosenOnScreen && ConIdText() != LoadedConId) {
            setAreaLabel(0);
            ChosenCloudLine = 0;
        }
    }
    done(Accepted);
}

// Called by eventFilter when the ID field loses the focus. It makes the label show the loss of the
// area at once, while F1Click covers an F12 pressed with the focus still in the field.
void TfrmTusinSettei::txtConIDExit() {
    if (ConIdText() != LoadedConId) {
        setAreaLabel(0);
        ChosenCloudLine = 0;
    }
}

void TfrmTusinSettei::txtConPasswdExit() {
    const std::string text = txtConPasswd->text().toStdString();
    // A shorter text after removing spaces means there was one: "AB C1" has five characters and
    // four without the space. Only spaces are looked for here; PasswordStorable decides on the
    // rest when closing.
    if (RemoveSpaces(text).size() != text.size()) {
        TusinMessageYes(ui::MsgKind::Information, kPasswordAdvice);
        txtConPasswd->setFocus();
    }
}

void TfrmTusinSettei::btnKyouyuClick() {
    if (!RadioButton1->isChecked()) {
        TusinMessageOk(ui::MsgKind::Information, "「クラウドシェアを利用する」を選択してください。");
        return;
    }
    const std::string idText = ConIdText();
    const std::string joined = JoinConId(idText);
    // Every place must be filled: "abcd-12  -    " shrinks to "abcd-12-", eight characters instead
    // of fourteen, and is refused. The storable check then runs on the joined form, the one that
    // gets saved.
    if (RemoveSpaces(idText).size() != 14 || !ConIdStorable(joined)) {
        TusinMessageOk(ui::MsgKind::Information, kIdAdvice);
        return;
    }
    const std::string password = txtConPasswd->text().toStdString();
    if (TrimZenSpace(password).empty()) {
        TusinMessageOk(ui::MsgKind::Information, "「パスワード」が入力されていません。");
        return;
    }
    if (!PasswordStorable(password)) {
        TusinMessageYes(ui::MsgKind::Information, kPasswordAdvice);
        return;
    }
    // The area screen is handed only the folder, not the typed ID or password, so these are stored
    // before it opens. The area is written as 0 for now; closeQuery stores the chosen one. If
    // saving fails, the area screen does not open.
    if (!SaveTusinSettei(1, password, joined, 0, "クラウドシェア通信ID")) return;
    AreaChosenOnScreen = true;
    const int type = SyoriType == 6 ? 26 : 25;
    int area = 0;
    std::string dataName, currentName;
    bool chosen = false;
    if (ChooseArea) {
        chosen = ChooseArea(type, DataFolder, area, dataName, currentName);
    } else {
        TfmDataTusin screen(this);
        if (type == 25)
            screen.CloudShareAreaSelect(DataFolder);
        else
            screen.CloudShareInfo(DataFolder);
        chosen = screen.AreaChosen;
        area = screen.SelectedArea;
        dataName = screen.CurrentAreaName;
        const int row = screen.FocusedRow();
        // The focused row can lie outside the ten slots, for instance when there is none, so it is
        // bounded before it is used as an index.
        if (row >= 0 && row < 10) currentName = TrimZenSpace(screen.Relay->serverInfo().Slots[row].DataName);
    }
    // A choice closes the dialog by the same route as F12, so the ID and password are validated
    // again and stored with the area. Choosing area 3 with an empty data name sets ChosenCloudLine
    // to 3 and NewAreaChosen to true; once closed, the caller receives Result 0, CloudArea 3 and
    // SendNow 1.
    if (chosen) {
        ChosenCloudLine = area;
        CloudLineAtClose = area;
        setAreaLabel(area);
        NewAreaChosen = TrimZenSpace(dataName).empty();
        F1Click(F12);
    } else {
        NewAreaChosen = TrimZenSpace(currentName).empty();
    }
}

void TfrmTusinSettei::xURLButtonClick() {
    // The address is the installation's setting; only a secure address is opened.
    const std::string url = platform::IniFile(SystemDef.SettingsFile).readString("WebTesmirun", "LoginPage");
    const QUrl address(q(url));
    if (url.empty() || address.scheme() != QStringLiteral("https") || !QDesktopServices::openUrl(address))
        TusinMessageOk(ui::MsgKind::Warning, "インターネットに接続されていません。");
}

// ---- Closing ----

bool TfrmTusinSettei::closeQuery() {
    const int mode = SyoriType;
    if (mode >= 5 && SettingCancelled) return true;
    const std::string joined = JoinConId(ConIdText());
    const std::string password = txtConPasswd->text().toStdString();
    // Only letters and digits are stored (a pasted text could hold anything else).
    if (!ConIdStorable(joined)) {
        TusinMessageOk(ui::MsgKind::Information, kIdAdvice);
        txtConID->setFocus();
        return false;
    }
    if (!PasswordStorable(password)) {
        TusinMessageYes(ui::MsgKind::Information, kPasswordAdvice);
        txtConPasswd->setFocus();
        return false;
    }
    // Must come before the save, which then writes area 0. The caller of CloudShareSetting
    // receives CloudArea 0 together with SendNow 1 in this case.
    if (mode == 5 && !RadioButton1->isChecked()) {
        ChosenCloudLine = 0;
        CloudLineAtClose = 0;
        NewAreaChosen = true;
    }
    if (!SaveTusinSettei(mode, password, joined, ChosenCloudLine, "クラウドシェア通信設定")) return true;
    if ((mode == 1 || mode == 0) && AppInfo.Application.OEM != "VeltrusData") {
        CheckState = CheckBox1->isChecked() ? 1 : 0;
        try {
            WriteCloudKindSetting(CheckState);
        } catch (const std::exception& e) {
            ShowDetailMsg("通信設定", e.what(), ui::MsgKind::Error);
        }
    }
    return true;
}

// Neither question depends on the result passed to done, so both can appear after Esc in the cloud
// modes too. The second applies to every mode and counts as closeQuery's callers do: fewer than
// fourteen characters without spaces means an incomplete ID.
bool TfrmTusinSettei::closeConfirmed() {
    if (SyoriType == 6 && ChosenCloudLine == 0 &&
        !askYesNo("クラウドシェア領域を選択してください。\r\n選択せずに、画面を閉じますか？"))
        return false;
    if (RemoveSpaces(ConIdText()).size() != 14 &&
        !askYesNo(std::string(kIdAdvice) +
                  "\r\n通信ＩＤが設定されていないため中継サーバーを使ったデータの送受信はできません。\r\n通信設定を終了しますか？"))
        return false;
    return true;
}

void TfrmTusinSettei::done(int result) {
    // The checks run only while the dialog is on screen; ending one that is not visible must not
    // raise questions or store anything.
    if (isVisible()) {
        bool close = true;
        controls::guardHandler("TfrmTusinSettei.FormCloseQuery", [&] { close = closeQuery(); });
        if (!close) return;
        controls::guardHandler("TfrmTusinSettei.FormClose", [&] { close = closeConfirmed(); });
        if (!close) return;
    }
    TBSDI::done(result);
}

// ---- Keys ----

bool TfrmTusinSettei::handleKey(int key) {
    if (key == Qt::Key_Escape) {
        // An Esc release that TakeEscPressed does not confirm is swallowed: true is returned, but
        // ESCClick does not run.
        if (!TakeEscPressed()) return true;
        controls::guardHandler("TfrmTusinSettei.ESCClick", [this] { ESCClick(); });
        return true;
    }
    if (key == Qt::Key_F1) {
        controls::guardHandler("TfrmTusinSettei.F1Click", [this] { F1Click(F1); });
        return true;
    }
    if (key == Qt::Key_F12) {
        controls::guardHandler("TfrmTusinSettei.F1Click", [this] { F1Click(F12); });
        return true;
    }
    return false;
}

bool TfrmTusinSettei::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == txtConID || watched == txtConPasswd) && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (!keyAllowed(k->text())) return true;
    }
    // The focus events are only observed and still go on to the field; returning true here would
    // stop the field from handling its own focus change.
    if (watched == txtConID && event->type() == QEvent::FocusOut) txtConIDExit();
    if (watched == txtConID && event->type() == QEvent::FocusIn) {
        // Typing starts at the first group: an empty ID from its start, a stored one replaced.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (RemoveSpaces(JoinConId(ConIdText())).empty())
                    txtConID->setCursorPosition(0);
                else
                    txtConID->selectAll();
            },
            Qt::QueuedConnection);
    }
    auto* w = qobject_cast<QWidget*>(watched);
    // Limits the function keys to widgets of this window. The area screen is created with this
    // dialog as its parent, and its key releases must not trigger F12 here.
    const bool ours = w && (w == this || isAncestorOf(w)) && w->window() == this;
    if (ours && event->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Acting on the release and ignoring auto-repeat gives one action per key press, however
        // long the key is held. With a modifier such as Shift the key is left to the base class.
        if (!k->isAutoRepeat() && k->modifiers() == Qt::NoModifier && handleKey(k->key())) return true;
    }
    return TBSDI::eventFilter(watched, event);
}

void TfrmTusinSettei::keyPressEvent(QKeyEvent* event) { TBSDI::keyPressEvent(event); }

void TfrmTusinSettei::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && event->modifiers() == Qt::NoModifier && handleKey(event->key())) {
        event->accept();
        return;
    }
    TBSDI::keyReleaseEvent(event);
}

// ---- Registration ----

void RegisterTusinSetteiForm() {
    RegisterSyoriForm<TfrmTusinSettei>("QvTusinSettei");
    SetCloudShareSettingProc([](QWidget* owner, const std::string& folder) {
        // The dialog lives only for this call, so its results are copied out before it is
        // destroyed. When CloudShareSetting refuses before loading the area, CloudArea is just the
        // initial 0; Result has to be looked at first.
        TfrmTusinSettei form(owner);
        TCloudShareSettingAnswer answer;
        answer.Result = form.CloudShareSetting(folder);
        answer.CloudArea = form.CloudLineAtClose;
        answer.SendNow = form.NewAreaChosen ? 1 : 0;
        return answer;
    });
}
