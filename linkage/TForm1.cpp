/*
 * Runs a wizard that picks a company data set, takes the period and tax conditions, and writes a
 * linkage file for a receiving program. FormCreate prepares the application information and the
 * exporter, and the first show starts the sign-on. The pages then pass their values through
 * exporter: LeaveDataPage fills it from AccInf, BuildConfirmation overwrites part of it from the
 * controls, and Finish writes the document and then the settings. Closing releases the database
 * connections, and destruction sends answer to a calling program. In answer, 0 stands for success,
 * 1 for a cancel and 2 for a failure.
 */
#include "linkage/TForm1.h"

#include "comm/TfmDataTusin.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxKikanPanel16.h"
#include "controls/TxPlButton.h"
#include "controls/TxProgressForm.h"
#include "controls/TxWizard.h"
#include "controls/appmainform.h"
#include "controls/eventguard.h"
#include "controls/menucallproc.h"
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/filedialogs.h"
#include "core/messages.h"
#include "core/sysfolders.h"
#include "core/mynumberio.h"
#include "core/textcipher.h"
#include "core/textroutines.h"
#include "linkage/datakensyou.h"
#include "linkage/dataselectcalls.h"
#include "linkage/wizardtexts.h"
#include "linkage/zarufenrendo.h"
#include "platform/folders.h"
#include "platform/termination.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>

using namespace linkage;

namespace {

// Both directions convert as UTF-8, so a std::string shown by this form must hold UTF-8 text.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

QFont windowFont() {
    QFont f;
    // The families are tried in order, so a machine without the first one falls back to a later
    // one. The size is given in pixels because the controls are also placed in pixels.
    f.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic")});
    f.setPixelSize(13);
    return f;
}

// These are fixed-pitch faces, and the typewriter hint asks for another such face if none of the
// named ones is installed.
QFont confirmationFont() {
    QFont f;
    f.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic")});
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(12);
    return f;
}

// Enter (without Shift, Ctrl or Alt) on the watched widget presses the button.
class EnterPresses : public QObject {
public:
    EnterPresses(QPushButton* button, QObject* parent) : QObject(parent), m_button(button) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad arrives with KeypadModifier set, so that bit is masked out and
        // the key still counts as plain. Any other modifier leaves the key to the watched widget.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier)) return false;
        // The key is swallowed even when the button is disabled or gone, so the watched widget
        // doesn't act on it in either case.
        if (m_button && m_button->isEnabled()) m_button->click();
        return true;
    }

private:
    // Becomes null by itself when the button is destroyed, so a filter that outlives it finds no
    // dangling pointer.
    QPointer<QPushButton> m_button;
};

// A borderless read-only memo in the button-face colour (or the base colour).
QPlainTextEdit* memo(QWidget* parent, bool buttonFace) {
    auto* m = new QPlainTextEdit(parent);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setFocusPolicy(Qt::NoFocus);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (buttonFace) {
        QPalette p = m->palette();
        // A text edit paints its background with the Base role, so the button colour is copied
        // into that role rather than set as the window colour.
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        m->setPalette(p);
    }
    return m;
}

QLabel* label(QWidget* parent, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setWordWrap(true);
    return l;
}

// There is one button, and it is also the default result, so the answer carries no information and
// isn't returned.
void errorWithYes(const std::string& text) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Error;
    r.text = text;
    r.buttons = ui::MsgButtons::Custom;
    r.customButtons = {{"はい", ui::mrYes}};
    r.defaultResult = ui::mrYes;
    ui::showMessage(r);
}

// The data rows on page2 and the confirmation on page5 both ask here, so the two follow the same
// setting.
bool useEra() { return SystemDef.Reserve4Bit10 == 1; }

}  // namespace

// answerChannel may be null, and then no answer is sent. Otherwise it is used as late as the
// destructor, through formDestroy, so it must outlive the form.
TForm1::TForm1(CallerAnswer* answerChannel, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dataChoice(this),
      m_answer(answerChannel) {
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    // Mode 0 receives and any other mode sends. The TfmDataTusin is made at the first call and
    // kept for later ones, with the form as its parent.
    dataChoice.cloudShare = [this](int mode, const std::string& folder) {
        if (!dataTusin) dataTusin = new TfmDataTusin(this);
        return mode == 0 ? dataTusin->CloudShareReceive(folder, 1, 0) : dataTusin->CloudShareSend(folder, std::string(), 1);
    };
}

// Because the clean-up hangs on destruction, it also runs for a form whose FormCreate returned
// false, and a caller still gets its answer. The child widgets are still alive while it runs.
TForm1::~TForm1() { formDestroy(); }

// ---------------------------------------------------------------- controls

void TForm1::buildControls() {
    setFont(windowFont());
    // The size is fixed because the controls have absolute positions and no layout moves them. The
    // wizard ends at 388, the rule follows at 390, and the buttons take up 403 to 429 of the 439
    // pixels.
    setFixedSize(677, 439);

    Wizard1 = new controls::TxWizard(this);
    Wizard1->setObjectName(QStringLiteral("Wizard1"));
    Wizard1->setGeometry(0, 0, 677, 388);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 390, 661, 4);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(368, 403, 90, 26);
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(460, 403, 90, 26);
    Button2->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(572, 403, 90, 26);
    connect(btnCancel, &QPushButton::clicked, this, [this] { controls::guardHandler("TForm1.btnCancelClick", [this] { btnCancelClick(); }); });

    xAnimeProgressDialog1 = new controls::TxAnimeProgressDialog(this);
    xAnimeProgressDialog1->setObjectName(QStringLiteral("xAnimeProgressDialog1"));
    xAnimeProgressDialog1->setCommonAVI(controls::aviNone);
    xAnimeProgressDialog1->setAnimeActive(false);

    // page1: the introduction.
    page1 = new QWidget;
    page1->setObjectName(QStringLiteral("page1"));
    Panel1a = new QWidget(page1);
    Panel1a->setGeometry(16, 16, 645, 356);
    Memo1a = memo(Panel1a, true);
    Memo1a->setObjectName(QStringLiteral("Memo1a"));
    Memo1a->setGeometry(8, 8, 629, 56);
    {
        QFont f = Memo1a->font();
        f.setBold(true);
        f.setPixelSize(15);
        Memo1a->setFont(f);
    }
    Memo1b = memo(Panel1a, false);
    Memo1b->setObjectName(QStringLiteral("Memo1b"));
    Memo1b->setGeometry(8, 80, 629, 268);
    // The introduction is only read: its memos take neither clicks nor selection, and keep the
    // colours of normal text (a disabled panel would grey them).
    for (QPlainTextEdit* m : {Memo1a, Memo1b}) m->setTextInteractionFlags(Qt::NoTextInteraction);

    // page2: the data set.
    page2 = new QWidget;
    page2->setObjectName(QStringLiteral("page2"));
    Label2a = label(page2, QString(), QRect(24, 24, 629, 36));
    Label2a->setObjectName(QStringLiteral("Label2a"));
    btnDataSentaku = new controls::TxPlButton(page2);
    btnDataSentaku->setObjectName(QStringLiteral("btnDataSentaku"));
    btnDataSentaku->CaptionA().setCaption(QStringLiteral("データ選択を開く"));
    btnDataSentaku->setGeometry(24, 68, 160, 30);
    btnDataSentaku->setFocusPolicy(Qt::StrongFocus);
    connect(btnDataSentaku, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TForm1.btnDataSentakuClick", [this] { btnDataSentakuClick(); }); });
    listDataInfo = new QTableWidget(0, 2, page2);
    listDataInfo->setObjectName(QStringLiteral("listDataInfo"));
    listDataInfo->setGeometry(24, 110, 415, 150);
    listDataInfo->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("内容")});
    listDataInfo->verticalHeader()->setVisible(false);
    // The two columns add up to 150 + 261 = 411 of the list's 415 pixels, and the stretched last
    // section takes whatever is left over.
    listDataInfo->setColumnWidth(0, 150);
    listDataInfo->setColumnWidth(1, 261);
    listDataInfo->horizontalHeader()->setStretchLastSection(true);
    listDataInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    listDataInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    listDataInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list; the arrow keys move within it.
    listDataInfo->setTabKeyNavigation(false);
    Label2c = label(page2, QStringLiteral("対象のデータが正しく指定されているか確認し、[次へ]をクリックしてください。"),
                    QRect(24, 336, 629, 36));
    Label2c->setObjectName(QStringLiteral("Label2c"));

    // page3: the conditions.
    page3 = new QWidget;
    page3->setObjectName(QStringLiteral("page3"));
    Label3a = label(page3, QStringLiteral("計算条件を指定してください。"), QRect(24, 24, 629, 24));
    Label3a->setObjectName(QStringLiteral("Label3a"));
    GroupBox3a = new QGroupBox(QStringLiteral("計算対象期間"), page3);
    GroupBox3a->setGeometry(24, 60, 470, 72);
    xKikanPanel3a = new controls::TxKikanPanel16(GroupBox3a);
    xKikanPanel3a->setObjectName(QStringLiteral("xKikanPanel3a"));
    xKikanPanel3a->setGeometry(16, 28, 438, 30);
    xKikanPanel3a->setBackColor(0x800000);  // navy
    xKikanPanel3a->setKikanMove(false);
    xKikanPanel3a->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::MouseButtons, Qt::KeyboardModifiers, QPoint) {
        xKikanPanel3aMouseUp();
    };
    GroupBox3b = new QGroupBox(QStringLiteral("消費税計算区分"), page3);
    GroupBox3b->setGeometry(24, 148, 470, 60);
    RadioButton3a = new QRadioButton(QStringLiteral("税込み"), GroupBox3b);
    RadioButton3a->setObjectName(QStringLiteral("RadioButton3a"));
    RadioButton3a->setGeometry(24, 26, 120, 22);
    // This is only the starting state: LeaveDataPage sets the choice again from the data set.
    RadioButton3a->setChecked(true);
    RadioButton3b = new QRadioButton(QStringLiteral("税抜き"), GroupBox3b);
    RadioButton3b->setObjectName(QStringLiteral("RadioButton3b"));
    RadioButton3b->setGeometry(160, 26, 120, 22);
    Label3b = label(page3, QStringLiteral("計算条件が正しく指定されているか確認し、[次へ]をクリックしてください。"),
                    QRect(24, 336, 629, 36));
    Label3b->setObjectName(QStringLiteral("Label3b"));

    // page4: the output file.
    page4 = new QWidget;
    page4->setObjectName(QStringLiteral("page4"));
    Label4a = label(page4, QString(), QRect(24, 24, 629, 36));
    Label4a->setObjectName(QStringLiteral("Label4a"));
    GroupBox4a = new QGroupBox(QStringLiteral("中間ﾌｧｲﾙ"), page4);
    GroupBox4a->setGeometry(24, 68, 629, 64);
    Edit4a = new QLineEdit(GroupBox4a);
    Edit4a->setObjectName(QStringLiteral("Edit4a"));
    Edit4a->setGeometry(16, 26, 510, 24);
    BitBtn4a = new QPushButton(QStringLiteral("参照"), GroupBox4a);
    BitBtn4a->setObjectName(QStringLiteral("BitBtn4a"));
    BitBtn4a->setGeometry(534, 25, 80, 26);
    // Tab passes over this button, so the keyboard goes from the file field straight on, while a
    // click still gives it the focus.
    BitBtn4a->setFocusPolicy(Qt::ClickFocus);
    connect(BitBtn4a, &QPushButton::clicked, this, [this] { controls::guardHandler("TForm1.BitBtn4aClick", [this] { BitBtn4aClick(); }); });
    // Enter in the file field moves on, as the next button does.
    connect(Edit4a, &QLineEdit::returnPressed, this, [this] {
        if (Button2->isEnabled()) Button2->click();
    });
    Label4b = label(page4, QStringLiteral("中間ファイル名が正しく指定されているか確認し、[次へ]をクリックしてください。"),
                    QRect(24, 336, 629, 36));
    Label4b->setObjectName(QStringLiteral("Label4b"));

    // page5: the confirmation.
    page5 = new QWidget;
    page5->setObjectName(QStringLiteral("page5"));
    Panel5a = new QWidget(page5);
    Panel5a->setGeometry(16, 16, 645, 356);
    Memo5a = memo(Panel5a, true);
    Memo5a->setObjectName(QStringLiteral("Memo5a"));
    Memo5a->setGeometry(8, 8, 629, 44);
    Memo5a->setPlainText(QStringLiteral("以上で設定が完了しました。\n内容を確認し、よろしければ[完了]をクリックしてください。"));
    Memo5b = memo(Panel5a, true);
    Memo5b->setObjectName(QStringLiteral("Memo5b"));
    Memo5b->setGeometry(8, 60, 629, 288);
    Memo5b->setFont(confirmationFont());
    Memo5b->setFrameShape(QFrame::StyledPanel);
    Memo5b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo5b->setFocusPolicy(Qt::StrongFocus);
    // The memo is only read (it takes the focus to scroll): Enter in it finishes, as the drawn
    // default button says.
    Memo5b->installEventFilter(new EnterPresses(Button2, Memo5b));
    // Enter on the tax choice moves on too: the period panel hands the focus there with Enter.
    for (QRadioButton* tax : {RadioButton3a, RadioButton3b}) tax->installEventFilter(new EnterPresses(Button2, tax));

    // The pages were created without a parent, and adding them hands their ownership to the
    // stacked widget. The order of this list is the order in which the user meets them.
    for (QWidget* page : {page1, page2, page3, page4, page5}) Wizard1->addWidget(page);
    Wizard1->setCurrentIndex(0);
    Wizard1->setBackButton(Button1);
    Wizard1->setNextButton(Button2);
    Wizard1->OnNextClicking = [this](QObject* sender, bool finalState, bool& allowChange) {
        Wizard1NextClicking(sender, finalState, allowChange);
    };
    Wizard1->OnNextClick = [this](QObject* sender, bool finalState) { Wizard1NextClick(sender, finalState); };
    // Connected after the pages are added and the index is set, so building the form doesn't call
    // Wizard1PageChanged.
    connect(Wizard1, &QStackedWidget::currentChanged, this, [this](int index) { Wizard1PageChanged(index); });
}

// Looks only among the pages now in the wizard, so a page that was taken out gives nullptr, as an
// unknown name does.
QWidget* TForm1::pageByName(const QString& name) const {
    for (int i = 0; i < Wizard1->count(); ++i)
        if (Wizard1->widget(i)->objectName() == name) return Wizard1->widget(i);
    return nullptr;
}

// ---------------------------------------------------------------- creation

bool TForm1::FormCreate(CommandLineStatus status, const TCommandLine& line) {
    // 1. The hooks.
    MenuCallProc = AnswerNoMenu;
    DataKensyouProc = LinkageDataKensyou;
    // Tells formDestroy that the global hooks were set here and have to be cleared. A form
    // destroyed before this point leaves them alone.
    m_hooksInstalled = true;
    controls::SetApplicationMainForm(this);

    // 2.
    systemDrive = "/";
    // Failure is the answer until something else is known. The early returns below don't touch it,
    // so a start that breaks off reports 2.
    answer = 2;
    Wizard1->setCurrentIndex(0);

    // 3. The command line. A malformed one still answers a caller it names.
    commandLine = line;
    if (status == CommandLineStatus::Malformed) {
        // The flag is worked out anew here instead of being taken from the line: a callerWindow of
        // 0 or more counts as named, -1 doesn't, and the answer channel must be attached as well.
        commandLine.present = line.callerWindow >= 0 && m_answer && m_answer->attached();
        ui::showError(kMalformedArgumentMessage);
        return false;
    }
    if (status == CommandLineStatus::Read) {
        // removeWidget takes the page out without deleting it, so it is deleted here, and its
        // child controls go with it. The pointers are then cleared because later code tests page4,
        // Label4a and Edit4a to learn whether the file page exists. The wizard now goes from page3
        // straight to page5.
        Wizard1->removeWidget(page4);
        delete page4;
        page4 = nullptr;
        Label4a = nullptr;
        GroupBox4a = nullptr;
        Edit4a = nullptr;
        BitBtn4a = nullptr;
        Label4b = nullptr;
    }

    // 4, 5. The application information.
    const int loaded = LoadAppInfo(platform::programDir() / kProgramFileName, AppInfo);
    if (loaded != 1) {
        ui::showError(AppInfoFailureMessage(loaded));
        return false;
    }
    OemType = static_cast<std::uint8_t>(OemTypeOf(AppInfo));
    AppType = 0;
    try {
        InstallAppInfoConstantsWriter();
        ApplyAppInfo();
    } catch (const AppInfoError&) {
        ui::showError(kAppInfoValueMessage);
        return false;
    }

    // 6. The export object.
    try {
        exporter = std::make_unique<TUtiwakesyoDataExport>(platform::programDir() / kProgramFileName,
                                                           commandLine.functionNumber, commandLine.file);
    } catch (const EExportFileError& e) {
        ui::showError(std::string(e.what()) + "\r\rアプリケーションを強制終了します。", e.details());
        return false;
    }
    // A calling program names the file; a remembered one never replaces it.
    if (commandLineMode()) exporter->exportFile = commandLine.file;
    // The constructor can succeed and still leave this name empty. The page texts are built from
    // it, so the start ends here rather than with a gap in them.
    if (exporter->receiverName.empty()) {
        ui::showError(kExportInitFailedMessage);
        return false;
    }
    // Handed over before the user can open the data selection, which works through dataChoice.
    dataChoice.requiredVersion = exporter->requiredVersion;
    dataChoice.requiredMajorVersion = exporter->requiredMajorVersion;

    // 7. The version gate.
    if (!IsSupportedVersion(exporter->productVersion, exporter->requiredVersion)) {
        ui::showError(VersionGateMessage(AppInfo.Zaimu.AppTitle, exporter->requiredVersion));
        return false;
    }

    // 8.
    documentsFolder = GetDocumentsFolder();
    dataChoice.previousDataFolder.clear();
    dataChoice.dataChosen = false;
    setWindowTitle(q(exporter->title));
    fillPageTexts();
    return true;
}

// Needs a complete exporter, so FormCreate calls it as its last step.
void TForm1::fillPageTexts() {
    const PageTexts t = WizardPageTexts(exporter->productName, exporter->receiverName, commandLineMode());
    Memo1a->setPlainText(q(t.memo1a));
    Memo1b->setPlainText(q(t.memo1b));
    Label2a->setText(q(t.label2a));
    // These two controls went away with page4 if the command line was read, hence the tests.
    if (Label4a) Label4a->setText(q(t.label4a));
    if (Edit4a) Edit4a->setText(q(exporter->exportFile));
}

// Must follow a successful FormCreate, because the window title and application name come from
// exporter. When it returns false the failure text has already been shown, whether
// BuildProcessState refused or something threw.
bool TForm1::Initialize() {
    const std::string name = kApplicationTitle;
    initFailureText = InitFailureText(name);
    try {
        ProcessStateInput input;
        input.captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        input.frameHeight = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        {
            // A throwaway menu bar, built only to ask the current style how high a menu is. The
            // single entry gives it something to measure.
            QMenuBar bar;
            bar.addMenu(QStringLiteral("M"));
            input.menuHeight = bar.sizeHint().height();
        }
        input.writeDefaultSettingsFile = [] { return WriteDefaultSettingsFile(); };
        if (!BuildProcessState(input, name, initFailureText)) {
            errorWithYes(initFailureText);
            return false;
        }
        SystemDef.DefaultFont = std::make_shared<QFont>(font());
        SystemDef.UserFont = std::make_shared<QFont>(font());
        SetProtectedTextKeyFolder(SystemDef.DataRootDir);
        QApplication::setApplicationName(q(exporter->title));
        setWindowTitle(q(exporter->title));
        // Comes after the process state has been built. SignOn still checks DM for null before
        // each use.
        CreateApplicationDataModule();
        return true;
    } catch (const std::exception&) {
        errorWithYes(initFailureText);
        return false;
    }
}

// ---------------------------------------------------------------- showing, sign-on

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the window is shown again, for instance after being hidden.
    // The flag keeps the sign-on to a single run.
    if (m_shownOnce) return;
    m_shownOnce = true;
    // The sign-on runs once the window is on screen and the event loop turns.
    QTimer::singleShot(0, this, [this] { controls::guardHandler("TForm1.FormShow", [this] { SignOn(); }); });
}

// Leaves the wizard usable only if both the logon and the reading of the system settings succeed.
// Either failure asks the program to end with answer unchanged, so the exit code is the 2 set by
// FormCreate.
void TForm1::SignOn() {
    // Paints the window at once, since the logon box that follows would otherwise open over a
    // window not yet drawn.
    repaint();
    SystemDef.AppTitle = kComponentTitle;
    signedOn = RunLogonBox();
    if (!signedOn) {
        if (DM) DM->IBDatabaseDEF.disconnect();
        terminateProgram();
        return;
    }
    if (!DM || !DM->fnGetSysDef()) {
        // The logon has already gone through at this point, so its information is removed before
        // the program ends. The branch above has no completed logon and only disconnects.
        if (DM) DM->DeleteLogonInfo();
        terminateProgram();
        return;
    }
    DM->LoadGengoTable();
    // The My Number settings of a data set are enciphered under the installation's key, which
    // every computer of the installation reads from the system database.
    LoadInstallationTextKey();
    Wizard1->setCurrentIndex(0);
    emit readyForInput();
}

void TForm1::terminateProgram() {
    m_terminate = true;
    // exit only asks the event loop to stop and then returns, which is why SignOn returns by
    // itself after each call.
    QCoreApplication::exit(answer);
}

// ---------------------------------------------------------------- pages

void TForm1::Wizard1PageChanged(int index) {
    QWidget* page = Wizard1->widget(index);
    // With a data set already listed the focus is left where it is, so going back to this page
    // doesn't point the user at a new selection.
    if (page == page2 && listDataInfo->rowCount() == 0) btnDataSentaku->setFocus();
    // The conditions page starts at its period panel, which takes Left and Right and hands the
    // focus on to the tax choice with Enter.
    if (page == page3) xKikanPanel3a->setFocus(Qt::OtherFocusReason);
    // The file page is there to type a name: what is typed goes into the field, replacing the
    // remembered one.
    if (page4 && page == page4) {
        Edit4a->setFocus(Qt::OtherFocusReason);
        Edit4a->selectAll();
    }
}

// Called before the page changes, and able to hold it back through allowChange. When finalState is
// set there is no following page to guard, so the value stays as it came, and Wizard1NextClick
// then starts Finish.
void TForm1::Wizard1NextClicking(QObject*, bool finalState, bool& allowChange) {
    if (finalState) return;
    // Starts as a refusal, so a page check that throws leaves the user on the page.
    allowChange = false;
    QWidget* page = Wizard1->currentWidget();
    if (page == page2) {
        allowChange = LeaveDataPage();
    } else if (page == page3) {
        // Without the file page this is the last stop before the confirmation, so its text is
        // built now. With the file page, LeaveFilePage builds it, once the file name is known.
        if (!page4) BuildConfirmation();
        allowChange = true;
    } else if (page4 && page == page4) {
        allowChange = LeaveFilePage();
    } else {
        allowChange = true;
    }
}

void TForm1::Wizard1NextClick(QObject*, bool finalState) {
    if (finalState) Finish();
}

void TForm1::takeFocusBack(QWidget* before) {
    if (!isVisible()) return;
    activateWindow();
    // The earlier widget gets the focus only if it still belongs to this window, is visible and
    // can be used. Otherwise, and when before is null, the next button gets it.
    QWidget* target = before && before->window() == this && before->isVisible() && before->isEnabled() ? before : Button2;
    target->setFocus(Qt::OtherFocusReason);
}

void TForm1::btnDataSentakuClick() {
    QWidget* before = focusWidget();
    // A data set chosen: the next key moves on rather than opening the selection again.
    struct FocusBack {
        // The destructor moves the focus on every way out of the handler: the early return, the
        // normal end and an exception. The rows are counted at that moment, so a list emptied
        // further down sends the focus back to the earlier widget and not to Button2.
        TForm1* form;
        QPointer<QWidget> before;
        ~FocusBack() {
            const bool chosen = form->listDataInfo->rowCount() > 0;
            form->takeFocusBack(chosen ? form->Button2 : before.data());
        }
    } focusBack{this, before};
    if (dataChoice.ChooseData(3, true)) {
        // Emptied first, so that choosing a second data set replaces the rows instead of adding to
        // them.
        listDataInfo->setRowCount(0);
        for (const auto& [key, value] : DataInfoRows(AccInf, useEra())) {
            const int row = listDataInfo->rowCount();
            listDataInfo->insertRow(row);
            auto* k = new QTableWidgetItem(q(key));
            k->setBackground(palette().color(QPalette::Button));
            listDataInfo->setItem(row, 0, k);
            listDataInfo->setItem(row, 1, new QTableWidgetItem(q(value)));
        }
    }
    // This check also follows a selection that was given up. If the earlier data set is still
    // connected, its rows stay and remain valid. If not, the list is emptied below, and
    // LeaveDataPage then refuses to go on.
    if (dataChoice.companyConnected && DM && DM->IBDatabaseDAT.isConnected() && !TrimZenSpace(SystemDef.DataDir).empty())
        return;
    listDataInfo->setRowCount(0);
    dataChoice.ReleaseConnected(false);
}

bool TForm1::LeaveDataPage() {
    // The row count serves as the sign of a usable data set, because btnDataSentakuClick empties
    // the list whenever the connection is missing.
    if (TrimZenSpace(SystemDef.DataDir).empty() || listDataInfo->rowCount() == 0) {
        ui::showWarning(kNoDataChosenMessage);
        btnDataSentaku->setFocus();
        return false;
    }
    const TACCINF& a = AccInf;
    // The period and tax choice start afresh each time the user moves on from the data page, so
    // changes made earlier on the conditions page are replaced by the data set's own values.
    xKikanPanel3a->SetKikan(a.SIME, a.KISHU, a.KIMATU, a.KAISI);
    xKikanPanel3a->setStno(a.KaisiKikanIdx);
    xKikanPanel3a->setEdno(a.KimatuKikanNo);
    // A TAXDEFUH of 0 selects 税込み and 1 selects 税抜き. Any other value leaves the buttons as they
    // were.
    if (a.TAXDEFUH == 0) RadioButton3a->setChecked(true);
    if (a.TAXDEFUH == 1) RadioButton3b->setChecked(true);

    // The company name, year, dates, closing day and data kind stay as set here. The periods and
    // taxExcluded are first values only: BuildConfirmation replaces them with what the controls
    // show.
    exporter->companyName = a.SHOUGOU;
    exporter->fiscalYearNumber = a.NENDO;
    exporter->fiscalStart = a.KISHU;
    exporter->fiscalEnd = a.KIMATU;
    exporter->closingDay = a.SIME;
    exporter->startPeriod = a.KaisiKikanIdx;
    exporter->endPeriod = a.KimatuKikanNo;
    exporter->lastPeriod = a.KimatuKikanNo;
    exporter->taxExcluded = a.TAXDEFUH;
    exporter->dataKind = a.DATATYPE;
    return true;
}

bool TForm1::LeaveFilePage() {
    const std::string text = s(Edit4a->text());
    switch (CheckExportFileText(text, systemDrive)) {
    case ExportFileCheck::Empty:
        ui::showWarning(kNoExportFileMessage);
        // The page stays current after a refusal, so the button has to carry the caption of a next
        // button.
        Button2->setText(Wizard1->NextButtonCap());
        return false;
    case ExportFileCheck::SystemDriveRoot:
        ui::showWarning(SystemDriveMessage(systemDrive));
        Button2->setText(Wizard1->NextButtonCap());
        return false;
    case ExportFileCheck::Ok:
        break;
    }
    // Reached only with an accepted file text, so the confirmation doesn't show a refused one.
    BuildConfirmation();
    return true;
}

void TForm1::xKikanPanel3aMouseUp() {
    // buildControls turns KikanMove off, so each mouse release puts the start back to the data
    // set's first period. The user can therefore change the end of the range with the mouse, but
    // not its start.
    if (!xKikanPanel3a->KikanMove()) xKikanPanel3a->setStno(AccInf.KaisiKikanIdx);
}

void TForm1::BitBtn4aClick() {
    TSaveDialog dialog;
    dialog.Title = "中間ﾌｧｲﾙの指定";
    dialog.InitialDir = documentsFolder;
    dialog.Filter = "中間ﾌｧｲﾙ (*.xml)|*.XML|すべてのﾌｧｲﾙ(*.*)|*.*";
    dialog.DefaultExt = "xml";
    const std::string current = s(Edit4a->text());
    std::error_code ec;
    // The dialog opens on the current file only if it exists as a regular file. The error_code
    // form makes a path that can't be examined count as no file instead of throwing.
    if (!current.empty() && std::filesystem::is_regular_file(current, ec)) dialog.FileName = current;
    std::string path;
    // A cancelled dialog leaves the typed name as it was.
    if (ExecuteSaveDialog(dialog, path)) Edit4a->setText(q(path));
}

// Copies the controls into exporter first and then builds the text from exporter, so the lines the
// user confirms show the same values the export will use. It has to run again after any change,
// which holds because page5 is reached only through the pages that call it.
void TForm1::BuildConfirmation() {
    exporter->startPeriod = xKikanPanel3a->Stno();
    exporter->endPeriod = xKikanPanel3a->Edno();
    exporter->lastPeriod = xKikanPanel3a->LastNo();
    // The two buttons share one group box and exclude each other, so testing one is enough: 税込み
    // gives 0 and 税抜き gives 1.
    exporter->taxExcluded = RadioButton3a->isChecked() ? 0 : 1;
    // In command-line mode the file set in FormCreate stays in force.
    if (!commandLineMode() && Edit4a) exporter->exportFile = s(Edit4a->text());

    ConfirmationInput in;
    in.companyName = exporter->companyName;
    in.fiscalYearNumber = exporter->fiscalYearNumber;
    in.fiscalStart = exporter->fiscalStart;
    in.fiscalEnd = exporter->fiscalEnd;
    in.closingDay = exporter->closingDay;
    in.startPeriod = exporter->startPeriod;
    in.endPeriod = exporter->endPeriod;
    in.lastPeriod = exporter->lastPeriod;
    in.taxExcluded = exporter->taxExcluded;
    in.commandLine = commandLineMode();
    in.exportFileText = exporter->exportFile;
    in.documentsDir = documentsFolder;
    in.useEra = useEra();
    QStringList lines;
    for (const std::string& line : ConfirmationLines(in)) lines << q(line);
    Memo5b->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- finish, cancel

void TForm1::ExportLinkageFile() {
    // Handles no errors itself: what is thrown here reaches Finish, which decides between a
    // message and a quiet end.
    WriteLinkageDocument(*exporter, ExportFilePath(exporter->exportFile, documentsFolder));
}

// Writes the document, then the settings, and closes the window whatever the outcome. answer is
// set before each close: 0 if both were written, 1 if the run was ended, and 2 if either step
// failed.
void TForm1::Finish() {
    controls::TxAnimeProgressDialog& p = *xAnimeProgressDialog1;
    p.setCaption(QStringLiteral("連動データの作成中"));
    p.setInfoLabel(QStringLiteral("連動データの作成中です…"));
    p.setAviFile(q(SystemDef.ProgramDir + "/progress.avi"));
    p.setCancelBtnShow(false);
    p.Show(this);
    // Override cursors form a stack, so each one set needs one restore. The error branches below
    // take the wait cursor off while their message is up and put it back afterwards, which lets
    // the one restore after p.Close() balance every path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool created = false;
    bool ending = false;
    try {
        ExportLinkageFile();
        created = true;
    } catch (const platform::TerminationRequested&) {
        // Only noted, with no message, because the user or the system asked for the end. The
        // branch after the progress window turns it into answer 1.
        ending = true;
    } catch (const EDataExportError& e) {
        p.PlayAnime(false);
        QApplication::restoreOverrideCursor();
        ui::showError(std::string(e.what()) + "\r" + e.detail() + "\r");
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } catch (const EExportFileError& e) {
        p.PlayAnime(false);
        QApplication::restoreOverrideCursor();
        ui::showError(e.what(), e.details());
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ui::showError(e.what());
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    p.Close();
    QApplication::restoreOverrideCursor();
    // A failure met while ending (the engine's answer to a cancel) is the end, not a failure.
    if (!created && (ending || platform::terminationRequested())) {
        // The same value as the cancel button gives, so a caller can't tell the two apart.
        answer = 1;
        QWidget::close();
        return;
    }
    if (created) {
        // The receiving program learns of the new file through its settings file: a file it is
        // never told of is no success. The file itself is whole and stays.
        try {
            exporter->SaveSettings();
        } catch (const EExportFileError& e) {
            ui::showError(e.what(), e.details());
            // The document exists by now, yet the caller is told 2.
            answer = 2;
            QWidget::close();
            return;
        }
        // A calling program learns the result from answer, so the message is shown only to someone
        // who started the wizard directly.
        if (!commandLineMode()) ui::showInformation(kCreatedMessage);
        answer = 0;
    } else {
        // Follows the message of the branch that caught the error: the first names the cause, this
        // one the outcome.
        ui::showError(kCreateFailedMessage);
        answer = 2;
    }
    QWidget::close();
}

bool TForm1::confirmCancel() {
    // The message box runs its own event loop, in which the focused widget could be deleted. The
    // QPointer then turns null and takeFocusBack falls back to the next button.
    QPointer<QWidget> before = focusWidget();
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Information;
    r.text = kCancelQuestion;
    r.buttons = ui::MsgButtons::YesNo;
    r.defaultResult = ui::mrYes;
    if (ui::showMessage(r) == ui::mrYes) return true;
    takeFocusBack(before);
    return false;
}

void TForm1::btnCancelClick() {
    if (!confirmCancel()) return;
    // Set before the close, since answer is what formDestroy sends later.
    answer = 1;
    QWidget::close();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Esc is the cancel button of the wizard.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted so that the key doesn't travel on to a parent. Esc together with a modifier
        // isn't treated as a cancel and goes to the base class.
        event->accept();
        controls::guardHandler("TForm1.btnCancelClick", [this] { btnCancelClick(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- closing

void TForm1::closeEvent(QCloseEvent* event) {
    // The frame's close box (or a close request from the desktop) cancels, after the cancel
    // button's question; closing from the program (finish, cancel, end of the run) asks nothing.
    if (event->spontaneous() && !m_released) {
        // The close is ignored unless confirmCancel sets this to true.
        bool leave = false;
        controls::guardHandler("TForm1.FormCloseQuery", [&] { leave = confirmCancel(); });
        if (!leave) {
            event->ignore();
            return;
        }
        answer = 1;
    }
    controls::guardHandler("TForm1.FormClose", [this] { ReleaseOnClose(); });
    event->accept();
}

void TForm1::ReleaseOnClose() {
    if (m_released) return;
    // Set before the work starts, so a further close event finds nothing left to do and, coming
    // from the frame, asks no question either.
    m_released = true;
    if (DM && dataChoice.companyConnected && !TrimZenSpace(SystemDef.DataDir).empty()) {
        // The sync runs before the company database is let go. Its result is kept because -1 means
        // that StoreKyoyuData must be skipped below.
        const int sent = dataChoice.CloudShareSync(1);
        // The connection may be down by this point, so it is opened again to let
        // fnAccDatDisconnected work on an open database.
        if (!DM->IBDatabaseDAT.isConnected()) DM->fnAccDatConnected(SystemDef.HostName, SystemDef.DataDir, false);
        DM->fnAccDatDisconnected(SystemDef.DataDir, true, true);
        dataChoice.companyConnected = false;
        if (sent != -1) dataChoice.StoreKyoyuData(SystemDef.Reserve4Bit1);
    }
    if (signedOn && DM) {
        // Removing the logon information needs the system database, so a lost connection is
        // restored first and closed only after the removal.
        if (!DM->IBDatabaseDEF.isConnected()) DM->fnAccDefConnected(SystemDef.HostName, true);
        DM->DeleteLogonInfo();
        DM->IBDatabaseDEF.disconnect();
        signedOn = false;
    }
}

void TForm1::formDestroy() {
    // The settings file of the receiving program is written before the answer goes out.
    try {
        // formDestroy is called from the destructor, which no exception may leave, so anything
        // thrown here is dropped and the remaining steps still run.
        exporter.reset();
    } catch (...) {
    }
    // SystemDef is global and would otherwise hold on to the fonts made in Initialize after the
    // form is gone.
    SystemDef.DefaultFont.reset();
    SystemDef.UserFont.reset();
    if (m_hooksInstalled) {
        MenuCallProc = nullptr;
        DataKensyouProc = nullptr;
        m_hooksInstalled = false;
    }
    // Cleared only if this form is still the registered one, so another form that took its place
    // keeps its role.
    if (controls::ApplicationMainForm() == this) controls::SetApplicationMainForm(nullptr);
    // The last step, so the caller hears the result only after the exporter has been released and
    // the hooks cleared.
    if (commandLineMode() && m_answer) m_answer->send(commandLine.replyMessage, commandLine.functionNumber, answer);
}

// ---------------------------------------------------------------- progress window of the data choice

void TForm1::showProgress(const std::string& caption, const std::string& line) {
    // This is the same dialog object that Finish uses, so the two can't show progress side by
    // side. The cancel button is hidden here too.
    controls::TxAnimeProgressDialog& p = *xAnimeProgressDialog1;
    p.setCaption(q(caption));
    p.setInfoLabel(q(line));
    p.setAviFile(q(SystemDef.ProgramDir + "/progress.avi"));
    p.setCancelBtnShow(false);
    p.Show(this);
}

// Stops the animation but leaves the window open; closeProgress takes it away.
void TForm1::stopProgress() { xAnimeProgressDialog1->PlayAnime(false); }

void TForm1::closeProgress() { xAnimeProgressDialog1->Close(); }
