/*
 * Runs the screen on which the user picks a data set, or a free row, from a grid and acts on it
 * with function keys. ListCtl loads the rows of the current place into DataArray, FilterDataList
 * keeps the indexes that pass the search in DispArray, and drawEntry writes them to the grid,
 * whose hidden columns lead back from a row to its record. SetFKeyCaptions works out from the
 * focused row which keys are live, and the key handlers refuse a key whose caption is bare, so it
 * must run again after a row changes. F12Click hands the choice out through SystemDef and
 * DataSentakuRegisteredPath, then CloseWith ends the dialog.
 */
#include "dataselect/TDataSentakuBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/TMessageInfoRec.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"
#include "controls/TxPlButton.h"
#include "controls/colorvalue.h"
#include "controls/eventguard.h"
#include "controls/memolines.h"
#include "core/TMessage2InfoRec.h"
#include "core/accrecord.h"
#include "core/datalistaccess.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/fileutil.h"
#include "core/helppage.h"
#include "controls/menucallproc.h"
#include "core/messages.h"
#include "core/regvalue.h"
#include "core/shellfileops.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/datalistprint.h"
#include "dataselect/TCloudShareIO.h"
#include "dataselect/TServerSentakuBox.h"
#include "dataselect/TDataListKensakuBox.h"
#include "dataselect/TDataPlaceBox.h"
#include "dataselect/TDataSyosaiInfoBox.h"
#include "dataselect/gassandata.h"
#include "dataselect/cutpoint.h"
#include "dataselect/datacollation.h"
#include "dataselect/folderrules.h"
#include "dataselect/kyoyudata.h"
#include "platform/inifile.h"
#include "platform/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

// Holds the chosen row's listed path (PASNAME), while SystemDef.DataDir gets the working folder
// that LocalPathOf makes of the same row. F12Click takes a difference between the two as a sign
// that the current data is shared. closeQuery empties it when the screen falls back to the folder
// it was opened with.
std::string DataSentakuRegisteredPath;

namespace {

namespace fs = std::filesystem;

// Columns 10 to 19 have width 0 and carry the row's state: lock number, share lock, version,
// update lock, GASSAN, index in DataArray, index in CHILDLIST, DATA_STATUS, CLOUD and READ_ONLY.
// Column -1 keeps REC. Other methods read these cells back, so a column cannot be moved in one
// place alone.
constexpr int kColumns = 20;
const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kServerBlue(0, 64, 128);

QString q(const std::string& s) { return QString::fromStdString(s); }

// The whole trimmed text has to be a number: "12" gives 12, while "12a" stops after two of three
// characters and gives 0 with ok false. Empty or far too large text makes stoll throw, which ends
// the same way. Callers that must tell a real 0 from bad input have to pass ok.
int toInt(const std::string& s, bool* ok = nullptr) {
    const std::string t = text::trim(s);
    try {
        std::size_t used = 0;
        long long v = std::stoll(t, &used);
        if (ok) *ok = used == t.size();
        return used == t.size() ? static_cast<int>(v) : 0;
    } catch (...) {
        if (ok) *ok = false;
        return 0;
    }
}

// Compares the text before the first "=", without regard to case or surrounding blanks. A line
// with no "=" is compared whole, because find returns npos and substr then takes the full line, so
// a bare "JyokenSet" counts as present.
bool hasKey(const std::vector<std::string>& params, std::string_view key) {
    for (const std::string& line : params) {
        const auto eq = line.find('=');
        if (text::equalsNoCase(text::trim(line.substr(0, eq)), key)) return true;
    }
    return false;
}

// Cuts the text at each "\r" into the lines of a message box, so "a\rb" fills two lines. A "\r" at
// the very end adds no empty line, and text beyond the number of lines in the record is dropped.
void information(const std::string& text) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(2, rec);
    std::size_t line = 0, start = 0;
    while (line < rec.Lines.size()) {
        const auto end = text.find('\r', start);
        rec.Lines[line++].Text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos || end + 1 >= text.size()) break;
        start = end + 1;
    }
    controls::ShowMessageBox2(rec);
}

QColor colorOf(std::int32_t value) { return controls::qColorFromColorValue(value); }

// The pictures of the list: ImageList1 blank, lock, stored on the server; ImageList3 cloud off
// and on.
QPixmap picture(int list, int index) {
    // Each picture is drawn once and then handed out from this table. List 3 uses the second row
    // and any other number the first, with the index held to 0 to 2. The blank picture is a
    // filled, transparent pixmap and not a null one, so it is found in the table too. A QPixmap
    // needs the running application object, so nothing may ask for a picture before that exists.
    static QPixmap cache[2][3];
    QPixmap& p = cache[list == 3 ? 1 : 0][std::clamp(index, 0, 2)];
    if (!p.isNull()) return p;
    p = QPixmap(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    if (list == 1 && index == 1) {
        g.setPen(QPen(QColor(120, 90, 0), 2));
        // Qt counts arc angles in sixteenths of a degree from three o'clock, so 180 * 16 is the
        // upper half circle, the shackle of the lock.
        g.drawArc(4, 1, 8, 9, 0, 180 * 16);
        g.fillRect(3, 7, 10, 8, QColor(220, 170, 0));
    } else if (list == 1 && index == 2) {
        g.setPen(QColor(40, 40, 120));
        g.setBrush(QColor(120, 140, 220));
        g.drawRect(3, 1, 10, 13);
        g.drawLine(5, 5, 11, 5);
        g.drawLine(5, 9, 11, 9);
    } else if (list == 3) {
        g.setPen(Qt::NoPen);
        g.setBrush(index == 1 ? QColor(40, 140, 230) : QColor(200, 200, 200));
        g.drawEllipse(1, 6, 8, 8);
        g.drawEllipse(5, 3, 9, 9);
        g.drawRect(4, 9, 9, 5);
    }
    return p;
}

}  // namespace

// ---------------------------------------------------------------- creation

TDataSentakuBox::TDataSentakuBox(QWidget* parent)
    : FormBase(parent, false),
      KensakuBox(nullptr),
      InfoBox(nullptr),
      PlaceBox(nullptr),
      ServerBox(nullptr),
      CloudShare(std::make_unique<TCloudShareIO>()),
      xAnimeProgressDialog1(new controls::TxAnimeProgressDialog(this)) {
    setObjectName(QStringLiteral("DataSentakuBox"));
    // Makes Execute turn down a modal run while MenuCallProc(10, nullptr) gives more than 0.
    AllowWithOtherProcesses = false;
    MenuNotify = false;
    SaveFormSize = false;
    resize(s(1012), s(648));

    // The buttons take no focus, so a click leaves it in the grid. SetFKeyCaptions offers the row
    // keys only while the grid has the focus, or nothing in the screen has it, and a button that
    // took it would blank the keys it works beside.
    auto button = [this](QWidget* parent, const char* name, const char* caption, int width) {
        auto* b = new controls::TxPlButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->CaptionA().setCaption(QString::fromUtf8(caption));
        b->setFixedSize(s(width), s(28));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(s(8), s(6), s(8), s(2));
    btnKyoyuDataDown = button(pnlTop, "btnKyoyuDataDown", "共有取得", 80);
    btnKyoyuDataUp = button(pnlTop, "btnKyoyuDataUp", "共有保管", 80);
    cboxKyoyuDataAuto = new QCheckBox(QStringLiteral("共有データを自動で処理する"), pnlTop);
    cboxKyoyuDataAuto->setObjectName(QStringLiteral("cboxKyoyuDataAuto"));
    cboxKyoyuDataAuto->setFocusPolicy(Qt::NoFocus);
    btnCloudShare = button(pnlTop, "btnCloudShare", "ｸﾗｳﾄﾞ", 80);
    pnlDataMan = new QWidget(pnlTop);
    pnlDataMan->setObjectName(QStringLiteral("pnlDataMan"));
    auto* place = new QHBoxLayout(pnlDataMan);
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(new QLabel(QStringLiteral("データの場所:"), pnlDataMan));
    cmbDataMan = new QComboBox(pnlDataMan);
    cmbDataMan->setObjectName(QStringLiteral("cmbDataMan"));
    cmbDataMan->setMinimumWidth(s(200));
    place->addWidget(cmbDataMan);
    btnDataMan = button(pnlDataMan, "btnDataMan", "設定", 60);
    place->addWidget(btnDataMan);
    btnSearch = button(pnlTop, "btnSearch", "検索", 70);
    btnSearchCancel = button(pnlTop, "btnSearchCancel", "検索解除", 80);
    btnDataInfo = button(pnlTop, "btnDataInfo", "情報", 70);
    btnListUpdate = button(pnlTop, "btnListUpdate", "更新", 70);
    for (QWidget* w : std::initializer_list<QWidget*>{btnKyoyuDataDown, btnKyoyuDataUp, cboxKyoyuDataAuto, btnCloudShare,
                                                      pnlDataMan})
        top->addWidget(w);
    top->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{btnSearch, btnSearchCancel, btnDataInfo, btnListUpdate}) top->addWidget(w);

    PerfectGrid1 = new DataListGrid(kColumns, this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    // Column 2 draws from the cloud pictures and the other picture columns, 8 and 9, from the list
    // with the lock and the server. ShowDataRow stores the matching index for each of them.
    PerfectGrid1->gridModel()->pictureOf = [](int column, int index) { return picture(column == 2 ? 3 : 1, index); };
    txtIncSerch = new QLineEdit(this);
    txtIncSerch->setObjectName(QStringLiteral("txtIncSerch"));
    // PerfectGrid1KeyDown reads this length back as the limit up to which another key shows the
    // text and starts the wait again.
    txtIncSerch->setMaxLength(8);
    txtIncSerch->setReadOnly(true);
    txtIncSerch->setFocusPolicy(Qt::NoFocus);
    txtIncSerch->hide();
    IncSerchTimer = new QTimer(this);
    IncSerchTimer->setObjectName(QStringLiteral("IncSerchTimer"));
    // An interval of 0 stands for "no search running". PerfectGrid1KeyDown builds the wait up from
    // it, and IncSerchTimerTimer puts it back.
    IncSerchTimer->setInterval(0);
    HintArea = new QPlainTextEdit(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    // The grid's hint has four lines in every mode.
    controls::KeepMemoLines(HintArea, 4);
    HintMemo = HintArea;
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(s(8), s(4), s(8), s(8));
    bottom->setSpacing(s(4));
    auto fkey = [&](const char* name) {
        auto* b = new controls::TxPlButton(pnlBottom);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(s(92), s(40));
        b->setFocusPolicy(Qt::NoFocus);
        bottom->addWidget(b);
        return b;
    };
    ESC = fkey("ESC");
    const char* names[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"};
    for (int i = 0; i < 8; ++i) FButtons[i] = fkey(names[i]);
    bottom->addStretch();
    F12 = fkey("F12");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(s(4));
    v->addWidget(pnlTop);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(s(8), 0, s(8), 0);
    gridRow->addWidget(PerfectGrid1);
    v->addLayout(gridRow, 1);
    auto* hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(s(8), 0, s(8), 0);
    hintRow->addWidget(HintArea);
    v->addLayout(hintRow);
    v->addWidget(pnlBottom);

    // State.
    DataPlaceNo = SystemDef.ServerDataPlace;
    DataPlaceFolder = SystemDef.SysDir;
    ListCtl.ConnectKind = ConnectMode;
    ListCtl.SetDataPlace(DataPlaceNo);
    Check.Info.ConnectKind = ConnectMode;
    // The helper dialogs have to exist before SetParams and PrepareSyori run, since those call
    // KensakuBox and PlaceBox without a test. They are children of this screen, so Qt deletes them
    // with it.
    KensakuBox = new TDataListKensakuBox(this);
    KensakuBox->setListType(0);
    InfoBox = new TDataSyosaiInfoBox(this);
    DbUpdate = new TDbUpdateBox(this);
    PlaceBox = new TDataPlaceBox(this);

    // Colours and panels of the connection mode.
    const bool standAlone = ConnectMode == 0;
    // The colours are set twice, here and in the grid below, because ShowDataRow and the focus
    // handlers colour rows from the screen's own copies. Changing one set alone leaves rows in
    // mixed colours.
    BackColor = colorOf(DefClientColor);
    OddRowBackColor = standAlone ? colorOf(DefClientColor2) : QColor(225, 240, 255);
    FocusBorderColor = standAlone ? colorOf(DefActiveColor) : kServerBlue;
    ForeColor = palette().color(QPalette::WindowText);
    PerfectGrid1->BackColor = BackColor;
    PerfectGrid1->OddRowBackColor = OddRowBackColor;
    PerfectGrid1->FocusBorderColor = FocusBorderColor;
    PerfectGrid1->ForeColor = ForeColor;
    setWindowTitle(ConnectMode == 1 ? QStringLiteral("データ選択（サーバー）") : QStringLiteral("データ選択"));
    for (QWidget* w : std::initializer_list<QWidget*>{btnKyoyuDataDown, btnKyoyuDataUp, cboxKyoyuDataAuto}) w->setVisible(standAlone);
    pnlDataMan->setVisible(!standAlone);

    // Grid columns.
    const int aligns[kColumns] = {1, 0, 2, 0, 2, 2, 0, 2, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0};
    for (int c = 0; c < kColumns; ++c) {
        PerfectGrid1->SetAlignment(c, aligns[c]);
        PerfectGrid1->SetHeaderAlignment(c, (c <= 9 || c == 12 || c == 13) ? 2 : 0);
    }
    const char* headers[] = {"No", "コード", "ｸﾗｳﾄﾞ", "データ名  ", "会計年度", "会計期間", "データフォルダ", "バージョン"};
    for (int c = 0; c < 8; ++c) PerfectGrid1->SetHeader(c, QString::fromUtf8(headers[c]));
    const int widths[kColumns] = {40, 70, 40, 280, 80, 180, 200, 90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < kColumns; ++c) PerfectGrid1->SetColumnWidth(c, s(widths[c]));
    int cloudWidth = 40;
    if (!DM || !DM->IsCloudShareUse(false)) {
        btnCloudShare->hide();
        cloudWidth = 0;
    }
    PerfectGrid1->SetColumnWidth(2, s(cloudWidth));
    if (standAlone) {
        PerfectGrid1->SetHeader(9, QStringLiteral("共有"));
        PerfectGrid1->SetColumnWidth(9, s(32));
    } else {
        PerfectGrid1->SetHeader(8, QStringLiteral("鍵"));
        PerfectGrid1->SetColumnWidth(8, s(32));
    }
    // The name column gives up what the cloud column and the lock or share column take, so the
    // three together stay 280 wide: 40 + 208 + 32 with cloud sharing, 0 + 248 + 32 without.
    PerfectGrid1->SetColumnWidth(3, s(280 - cloudWidth - 32));

    // Events.
    auto guarded = [this](const char* source, std::function<void()> fn) {
        // The slot keeps source as a bare pointer, so callers must pass text that outlives the
        // connection, such as the literals used below.
        return [source, fn] { controls::guardHandler(source, fn); };
    };
    connect(ESC, &controls::TxPlButton::clicked, this, guarded("TDataSentakuBox.ESCClick", [this] { ESCClick(); }));
    connect(FButtons[0], &controls::TxPlButton::clicked, this, guarded("TDataSentakuBox.F1Click", [this] { F1Click(); }));
    for (int n = 2; n <= 8; ++n)
        connect(FButtons[n - 1], &controls::TxPlButton::clicked, this, guarded("TDataSentakuBox.FKeyClick", [this, n] { FKeyClick(n); }));
    connect(F12, &controls::TxPlButton::clicked, this, guarded("TDataSentakuBox.F12Click", [this] { F12Click(); }));
    connect(btnSearch, &controls::TxPlButton::clicked, this, guarded("TDataSentakuBox.btnSearchClick", [this] { btnSearchClick(false); }));
    connect(btnSearchCancel, &controls::TxPlButton::clicked, this,
            guarded("TDataSentakuBox.btnSearchClick", [this] { btnSearchClick(true); }));
    connect(btnListUpdate, &controls::TxPlButton::clicked, this,
            guarded("TDataSentakuBox.btnListUpdateClick", [this] { btnListUpdateClick(); }));
    connect(btnDataInfo, &controls::TxPlButton::clicked, this, guarded("TDataSentakuBox.btnDataInfoClick", [this] { btnDataInfoClick(); }));
    connect(btnDataMan, &controls::TxPlButton::clicked, this, guarded("TDataSentakuBox.btnDataManClick", [this] { btnDataManClick(); }));
    connect(btnCloudShare, &controls::TxPlButton::clicked, this,
            guarded("TDataSentakuBox.btnCloudShareClick", [this] { btnCloudShareClick(); }));
    // The activated signal comes from a choice made by the user, not from setCurrentIndex.
    // InitDataList and btnDataManClick can therefore fill the box from code without locking the
    // grid through cmbDataManChange.
    connect(cmbDataMan, qOverload<int>(&QComboBox::activated), this,
            [this](int) { controls::guardHandler("TDataSentakuBox.cmbDataManChange", [this] { cmbDataManChange(); }); });
    connect(IncSerchTimer, &QTimer::timeout, this,
            [this] { controls::guardHandler("TDataSentakuBox.IncSerchTimerTimer", [this] { IncSerchTimerTimer(); }); });
    // A disabled grid when the focus leaves the combo box means that cmbDataManChange has run and
    // the new place is not loaded yet, so this is where the choice takes effect. Captions are
    // worked out again only when the focus went to this screen or to nothing, not to another
    // window.
    m_appSignals.connect(&QApplication::focusChanged, [this](QWidget* old, QWidget* now) {
        if (old == cmbDataMan && now != cmbDataMan && !PerfectGrid1->isEnabled())
            controls::guardHandler("TDataSentakuBox.cmbDataManExit", [this] { cmbDataManExit(); });
        if (isVisible() && (!now || isAncestorOf(now)))
            controls::guardHandler("TDataSentakuBox.CMFocusChanged", [this] { SetFKeyCaptions(); });
    });
    PerfectGrid1->OnCellClick = [this](int r, int c) {
        controls::guardHandler("TDataSentakuBox.PerfectGrid1CellClick", [=, this] { PerfectGrid1CellClick(r, c); });
    };
    PerfectGrid1->OnCellGotFocus = [this](int r, int c) {
        controls::guardHandler("TDataSentakuBox.PerfectGrid1CellGotFocus", [=, this] { PerfectGrid1CellGotFocus(r, c); });
    };
    PerfectGrid1->OnCellLostFocus = [this](int r, int c) {
        controls::guardHandler("TDataSentakuBox.PerfectGrid1CellLostFocus", [=, this] { PerfectGrid1CellLostFocus(r, c); });
    };
    PerfectGrid1->OnDblClick = [this] {
        controls::guardHandler("TDataSentakuBox.PerfectGrid1DblClick", [this] {
            if (PerfectGrid1->Rows() > 0 && PerfectGrid1->FocusRow() >= 0) F12Click();
        });
    };
    PerfectGrid1->OnKeyDown = [this](int key, Qt::KeyboardModifiers m) {
        bool consumed = false;
        controls::guardHandler("TDataSentakuBox.PerfectGrid1KeyDown", [&] { consumed = PerfectGrid1KeyDown(key, m); });
        return consumed;
    };
    ConnectKyoyuHandlers();
    InitPeriodControls();
    SetFKeyCaptions();
    // Set last, because Execute answers a modal run with ShowInitFailure, and showEvent leaves the
    // focus alone, until it is true.
    Initialized = true;
}

TDataSentakuBox::~TDataSentakuBox() {
    datacollation::ReleaseCopyMark(this);
    // The grid goes only with QDialog's children, when the members of this screen are gone
    // already: the focus leaving it then must reach none of its handlers.
    PerfectGrid1->OnCellClick = nullptr;
    PerfectGrid1->OnCellGotFocus = nullptr;
    PerfectGrid1->OnCellLostFocus = nullptr;
    PerfectGrid1->OnDblClick = nullptr;
    PerfectGrid1->OnKeyDown = nullptr;
}

void RegisterDataSentakuForms() { RegisterSyoriForm<TDataSentakuBox>("QvDataSenkaku"); }

// ---------------------------------------------------------------- ISyoriForm

void TDataSentakuBox::SetParams(const std::vector<std::string>& params) {
    Params = params;
    // A number above 5 throws, while a negative or unreadable one is passed over and SyoriType
    // keeps its value: "6" stops the call, "-1" and "x" change nothing.
    if (hasKey(params, "SyoriType")) {
        bool ok = false;
        const int type = toInt(SyoriParamValue(params, "SyoriType"), &ok);
        if (ok && type > 5) throw std::runtime_error("処理タイプに範囲外の値が設定されました。");
        if (ok && type >= 0) SyoriType = type;
    }
    FormStyle = SyoriFormStyle(params);
    JyokenSet = hasKey(params, "JyokenSet");
    // The caller's conditions are kept apart from the user's stored ones. InitDataList puts them
    // in force in place of the stored conditions and takes just the sort order from those.
    if (JyokenSet) {
        KensakuBox->InitRecord(CallerKensaku);
        CallerKensaku.JYOKENUSE = 1;
        CallerKensaku.DATATYPE = toInt(SyoriParamValue(params, "DataType"));
        CallerKensaku.CODETYPE = toInt(SyoriParamValue(params, "CodeType"));
        const char* const versionKeys[] = {"DataVer", "DataVerMajor", "DataVerMore"};
        // The loop index becomes VERMODE, so DataVer, DataVerMajor and DataVerMore give modes 0, 1
        // and 2. When more than one of the keys is present the later one in this array wins,
        // whatever their order in params.
        for (int mode = 0; mode < 3; ++mode) {
            if (!hasKey(params, versionKeys[mode])) continue;
            CallerKensaku.DATAVER = text::trim(SyoriParamValue(params, versionKeys[mode]));
            CallerKensaku.VERMODE = mode;
        }
        ManualFree = SyoriParamValue(params, "ManualFree") == "1";
    }
    // For type 5, F12Click reads these two: action 1 restores from the folder into the chosen row,
    // action 0 backs the chosen row up to it. Any value other than "Restore" means a backup.
    if (SyoriType == 5) {
        TakeOutAction = SyoriParamValue(params, "OnlySA_Syori") == "Restore" ? 1 : 0;
        TakeOutFolder = SyoriParamValue(params, "OnlySA_BackupPath");
    }
}

int TDataSentakuBox::Execute(bool modal) {
    // Takes one override cursor off, so that a wait cursor set by the caller does not stay over
    // the screen.
    QApplication::restoreOverrideCursor();
    // A non-modal call shows the window and returns at once, so the 1 says nothing about a choice.
    // The checks and the list loading below belong to the modal run.
    if (!modal) {
        KeepOnClose = ManualFree;
        show();
        return 1;
    }
    if (!AllowWithOtherProcesses && MenuCallProc && MenuCallProc(10, nullptr) > 0) {
        ui::showWarning("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。");
        return -1;
    }
    if (!Initialized) {
        ShowInitFailure();
        return -1;
    }
    SetFormPosition(0, 0, 0, 0, 3);
    PrepareSyori();
    // With this attribute the dialog is deleted when its run ends, so a caller that reads members
    // such as ChosenFolder afterwards needs ManualFree. Other callers must take the choice from
    // SystemDef. KeepOnClose follows the same flag.
    setAttribute(Qt::WA_DeleteOnClose, !ManualFree);
    KeepOnClose = ManualFree;
    return exec();
}

// ---------------------------------------------------------------- the list

void TDataSentakuBox::PrepareSyori() {
    // Forgets the folder tested in an earlier run. closeQuery would otherwise reuse that old
    // result instead of testing the folder again.
    LastCheckedFolder.clear();
    if (SyoriType == 2) {
        SystemDef.DataListText.clear();
        btnCloudShare->hide();
        if (ConnectMode == 0) {
            // Automatic handling of shared data is switched off for a type 2 run and formClose
            // gives the saved value back. This has to come before InitDataList, which sets the
            // check box from the same field.
            SavedAutoKyoyu = SystemDef.Reserve4Bit1;
            SystemDef.Reserve4Bit1 = 0;
        }
    }
    if (SyoriType == 3 || SyoriType == 4) btnCloudShare->hide();
    if (SyoriType == 5) SystemDef.DataListText.clear();
    InitDataList();
    PositionPending = false;
}

void TDataSentakuBox::InitDataList() {
    SetHintTexts();
    if (ConnectMode == 1 || ConnectMode == 2) {
        cmbDataMan->clear();
        for (const QString& name : PlaceBox->GetPlaceNames().split(u'\r', Qt::SkipEmptyParts)) cmbDataMan->addItem(name);
        // The record number, not the position, identifies a place, since places can be reordered.
        // A number that is no longer there falls back to place 0, and failing that to the first
        // entry.
        int index = PlaceBox->IndexOfPlace(DataPlaceNo);
        if (index < 0) index = std::max(0, PlaceBox->IndexOfPlace(0));
        cmbDataMan->setCurrentIndex(index);
        DataPlaceNo = std::max(0, PlaceBox->GetPlaceRec(index));
        DataPlaceFolder = PlaceBox->GetPlacePathByIndex(index).toStdString();
    }
    KensakuBox->SelectRecord(StoredKensaku);
    ActiveKensaku = StoredKensaku;
    // With JYOKENUSE 0 the stored conditions are present but switched off. A blank record takes
    // their place here, and just the sort column and direction are carried over, so that the list
    // still opens in the order last used.
    if (ActiveKensaku.JYOKENUSE == 0) {
        TDataKensakuRec cleared;
        KensakuBox->InitRecord(cleared);
        cleared.SORTCOL = ActiveKensaku.SORTCOL;
        cleared.SORTTYPE = ActiveKensaku.SORTTYPE;
        ActiveKensaku = cleared;
    }
    if (JyokenSet) {
        CallerKensaku.SORTCOL = StoredKensaku.SORTCOL;
        CallerKensaku.SORTTYPE = StoredKensaku.SORTTYPE;
        ActiveKensaku = CallerKensaku;
    }
    btnSearchCancel->setEnabled(ActiveKensaku.JYOKENUSE != 0);
    // LoadDataList reads SortCol and SortDesc and not the record, so both must be set before it is
    // called.
    SortCol = ActiveKensaku.SORTCOL;
    SortDesc = ActiveKensaku.SORTTYPE == 1;
    if (LoadDataList() == 0) return;
    ShowDataList();
    // Setting the tick to match the stored setting is not a click by the user, so the box's
    // signals are held back until the method ends.
    const QSignalBlocker block(cboxKyoyuDataAuto);
    cboxKyoyuDataAuto->setChecked(SystemDef.Reserve4Bit1 == 1);
    // Remembers the data set in use at opening. closeQuery goes back to it when the screen is left
    // without a choice.
    FolderAtOpen = SystemDef.DataDir;
    EscFlag = false;
}

int TDataSentakuBox::LoadDataList() {
    // Turns the sorted column into the order number that ListCtl expects. The numbers do not
    // follow the columns: column 1 is 7, columns 3 to 7 are 2 to 6, and anything else, including
    // -1, is the plain order 1.
    std::uint8_t kind = 1;
    switch (SortCol) {
    case 1: kind = 7; break;
    case 3: kind = 2; break;
    case 4: kind = 3; break;
    case 5: kind = 4; break;
    case 6: kind = 5; break;
    case 7: kind = 6; break;
    default: kind = 1; break;
    }
    ListCtl.ConnectKind = ConnectMode;
    ListCtl.SetDataPlace(DataPlaceNo);
    ListCtl.Execute(0, kind, "", SortDesc);
    // Replacing DataArray ends the life of any pointer that GetRowRecord gave out before, so a
    // caller must copy what it still needs. The returned count is taken before filtering: 0 means
    // that the place has no rows, not that none passed the search.
    DataArray = ListCtl.ParentRows();
    ChildArray = ListCtl.ChildRows();
    FilterDataList();
    return static_cast<int>(DataArray.size());
}

void TDataSentakuBox::FilterDataList() {
    // DispArray holds positions in DataArray and no records, so it is worthless once DataArray has
    // been loaded again and must be rebuilt with it.
    DispArray.clear();
    for (std::size_t i = 0; i < DataArray.size(); ++i)
        if (PassesConditions(ActiveKensaku, DataArray[i])) DispArray.push_back(static_cast<std::int32_t>(i));
}

void TDataSentakuBox::ShowDataList() {
    PerfectGrid1->ClearRows();
    const char* headers[] = {"No", "コード", nullptr, "データ名  ", "会計年度", "会計期間", "データフォルダ", "バージョン"};
    // Both 0 and -1 mean the list's own order and mark the "No" column. The cloud column cannot be
    // sorted, so its header is a null pointer here and the loop below leaves column 2 out.
    const int marked = SortCol <= 0 ? 0 : SortCol;
    for (int c : {0, 1, 3, 4, 5, 6, 7}) {
        QString h = QString::fromUtf8(headers[c]);
        if (c == marked) h += SortDesc ? QStringLiteral("▼") : QStringLiteral("▲");
        PerfectGrid1->SetHeader(c, h);
    }
    if (ConnectMode == 0)
        PerfectGrid1->SetHeader(9, QStringLiteral("共有"));
    else
        PerfectGrid1->SetHeader(8, QStringLiteral("鍵"));
    // The next free grid row. Each drawn entry moves it on by its own row plus its children, so
    // the entries have to be drawn one after the other from the first.
    RowCounter = 0;
    for (std::size_t i = 0; i < DispArray.size(); ++i) ShowDataList(static_cast<int>(i));
    if (PerfectGrid1->Rows() > 0) PerfectGrid1->SetFocusCell(0, 0);
}

namespace {

// Draws element idx at grid row `at` (inserting its row when asked) with its children below;
// the number of rows it occupies.
int drawEntry(TDataSentakuBox& box, int at, int idx, bool insert) {
    // Without insert the row at `at` is written over, and must be the entry's parent row. Rows
    // below move when the number of children has changed, so row numbers kept from before the call
    // can be stale. An entry with two children drawn at row 4 fills rows 4 to 6 and returns 3.
    DataListGrid* grid = box.PerfectGrid1;
    TDataSentakuRec& e = box.DataArray[idx];
    if (insert) grid->InsertRows(at, 1);
    box.ShowDataRow(at, e);
    // Columns 15 and 16 are the way back from a row to its record. A parent has 0 in column 16,
    // just as its first child does, so column 14 is what tells them apart.
    grid->SetCell(at, 15, QString::number(idx));
    grid->SetCell(at, 16, QStringLiteral("0"));
    int next = at + 1;
    // Removes the child rows of the last drawing. The position stays the same because the rows
    // below move up, and the loop stops at the first row of another entry.
    while (next < grid->Rows() && grid->CellInt(next, 15) == idx && grid->CellInt(next, 14) == GassanChild)
        grid->DeleteRows(next, 1);
    // Comes before the child rows are drawn, because ShowDataRow prints DISPNAME.
    TDataSentakuListCtl::NumberChildNames(e);
    for (std::size_t c = 0; c < e.CHILDLIST.size(); ++c) {
        grid->InsertRows(next, 1);
        box.ShowDataRow(next, e.CHILDLIST[c]);
        // A child carries its parent's REC, which ShowDataRow has just put in the "No" column, so
        // the cell is emptied to show the number once per entry. Column -1 still keeps it.
        grid->SetCell(next, 0, {});
        grid->SetCell(next, 15, QString::number(idx));
        grid->SetCell(next, 16, QString::number(c));
        ++next;
    }
    return next - at;
}

}  // namespace

void TDataSentakuBox::RedrawEntry(int parentRow) {
    // The row must be a parent row, because drawEntry writes the parent record into it. A row
    // whose index is outside DataArray is left alone.
    const int idx = PerfectGrid1->CellInt(parentRow, 15);
    if (idx >= 0 && idx < static_cast<int>(DataArray.size())) drawEntry(*this, parentRow, idx, false);
}

// The argument is a position in DispArray and not a grid row. An entry that is not of a parent
// kind takes no row here, since children are drawn below their parent by drawEntry.
void TDataSentakuBox::ShowDataList(int entry) {
    if (entry < 0 || entry >= static_cast<int>(DispArray.size())) return;
    const int idx = DispArray[entry];
    if (!isParentKind(DataArray[idx].GASSAN)) return;
    RowCounter += drawEntry(*this, RowCounter, idx, true);
}

bool TDataSentakuBox::isFree(const TDataListRec& rec) const { return isFreeName(rec.ENTTEXT); }

QString TDataSentakuBox::folderText(const std::string& path) const {
    QString p = q(path);
    // With the root "/data", "/data/0001" is shown as "~/0001". The result is for display and
    // cannot be opened as a path. The test for an empty root is needed because QString::replace
    // with empty search text would insert "~" between the characters.
    if (!SystemDef.DataRootDir.empty()) p.replace(q(SystemDef.DataRootDir), QStringLiteral("~"), Qt::CaseInsensitive);
    return p;
}

void TDataSentakuBox::ShowDataRow(int row, const TDataListRec& rec) {
    DataListGrid* g = PerfectGrid1;
    // Column -1 keeps the record number even on child rows, where drawEntry blanks column 0.
    // ReloadAndFocus finds its row by it.
    g->SetCell(row, -1, QString::number(rec.REC));
    g->SetCell(row, 0, QString::number(rec.REC));
    g->SetCell(row, 1, q(rec.DATACODE));
    g->SetPicture(row, 2, rec.CLOUD == 1 ? 1 : 0);
    g->SetCell(row, 3, q(rec.DISPNAME));
    const bool free = isFree(rec);
    // A free row shows no year and a lone "～" for the period, since its NENDO and dates describe
    // no data.
    g->SetCell(row, 4, free ? QString() : QStringLiteral("%1 期").arg(rec.NENDO));
    g->SetCell(row, 5, free ? QStringLiteral("～") : q(rec.KIKAN));
    g->SetCell(row, 6, folderText(rec.PASNAME));
    g->SetCell(row, 7, q(rec.VER_TEXT));
    g->SetPicture(row, 8, rec.DATALOCK != 0 ? 1 : 0);
    const bool shared = rec.NETDRIVE == 1;
    // The server picture appears while the shared data set is stored on the server (KYOYULOCK 0).
    // Once it has been taken to this computer the cell goes blank.
    g->SetPicture(row, 9, shared && rec.KYOYULOCK == 0 ? 2 : 0);
    g->SetCell(row, 10, QString::number(rec.DATALOCK));
    g->SetCell(row, 11, shared ? QString::number(rec.KYOYULOCK == 1 ? 1 : 0) : QString());
    g->SetCell(row, 12, QStringLiteral("%1.%2.%3").arg(rec.VER_MAJOR).arg(rec.VER_MINOR1).arg(rec.VER_MINOR2));
    g->SetCell(row, 13, QString::number(rec.UPDATE_LOCK));
    g->SetCell(row, 14, QString::number(rec.GASSAN));
    g->SetCell(row, 17, QString::number(rec.DATA_STATUS));
    g->SetCell(row, 18, QString::number(rec.CLOUD));
    g->SetCell(row, 19, QString::number(rec.READ_ONLY));
    // Damage overrides the stripes: red for DATA_STATUS 1, otherwise BackColor on even rows and
    // OddRowBackColor on odd ones. Any code that recolours a row by hand has to keep to this
    // choice.
    g->SetRowBackColor(row, rec.DATA_STATUS == 1 ? kRed : (row % 2 == 0 ? BackColor : OddRowBackColor));
    // IsUpdateBlocked reads the version from column 12 and the flag from column 13, and writes
    // column 13 back, so this line must stay below the ones that fill them.
    g->SetRowForeColor(row, IsUpdateBlocked(row, true) ? kGrey : ForeColor);
}

void TDataSentakuBox::FocusCurrentData() {
    FolderAtOpen = SystemDef.DataDir;
    for (int r = 0; r < PerfectGrid1->Rows(); ++r) {
        if (!text::equalsNoCase(GetDataFolder(r), FolderAtOpen)) continue;
        PerfectGrid1->SetFocusCell(r, 0);
        // Leaves six rows visible above the focused one: row 10 puts row 4 at the top. Rows 0 to 5
        // need no scrolling.
        if (r >= 6) PerfectGrid1->SetTopRow(r - 6);
        break;
    }
    // Makes showEvent look for the current data set again when the window appears.
    m_focusOnShow = true;
}

void TDataSentakuBox::SortByColumn(int column) {
    // The columns without a sort order, the cloud column and those from 8 on, are ignored.
    if (column != 0 && column != 1 && (column < 3 || column > 7)) return;
    if (column == 0) {
        // A second click on the same header turns the direction round, and a new column starts
        // ascending. 0 and -1 count as the same column here, so the first click on "No" after
        // opening with -1 already turns the order.
        SortDesc = (SortCol == 0 || SortCol == -1) ? !SortDesc : false;
        SortCol = 0;
    } else {
        SortDesc = SortCol == column ? !SortDesc : false;
        SortCol = column;
    }
    const TDataListRec* before = GetRowRecord(PerfectGrid1->FocusRow());
    // The path is copied because the record belongs to DataArray, which LoadDataList replaces.
    // Afterwards the same data set is looked for by path, as its row number has changed. If it is
    // not found, the focus stays on the first row, where ShowDataList put it.
    const std::string path = before ? before->PASNAME : std::string();
    LoadDataList();
    ShowDataList();
    for (int r = 0; r < PerfectGrid1->Rows(); ++r) {
        const TDataListRec* rec = GetRowRecord(r);
        if (rec && !path.empty() && text::equalsNoCase(rec->PASNAME, path)) {
            PerfectGrid1->SetFocusCell(r, 0);
            PerfectGrid1->ScrollToRow(r);
            break;
        }
    }
}

bool TDataSentakuBox::PerfectGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // The result tells the grid whether the key is used up. Enter is used up even when there is no
    // row to choose, so the grid does nothing of its own with it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (PerfectGrid1->Rows() > 0 && PerfectGrid1->FocusRow() >= 0) F12Click();
        return true;
    }
    if (PerfectGrid1->Rows() == 0 || (modifiers & (Qt::ControlModifier | Qt::AltModifier))) return false;
    // Printable keys (their Qt codes are the upper-case ASCII characters) start or extend the
    // search text.
    if (key <= 0x20 || key > 0x7E) return false;
    IncSearchText += QChar(key);
    if (IncSearchText.size() <= txtIncSerch->maxLength()) {
        txtIncSerch->move(PerfectGrid1->x() + PerfectGrid1->width() / 10 + 4, std::max(0, PerfectGrid1->y() - 12));
        txtIncSerch->setText(IncSearchText);
        txtIncSerch->show();
        txtIncSerch->raise();
        // The wait is read back from the timer, where start() stored it: 500 ms after the first
        // key and 1000 ms from the second on. Each key starts the wait afresh, so the search runs
        // once typing has paused.
        int interval = IncSerchTimer->interval();
        if (interval < 2000) interval += 500;
        IncSerchTimer->start(std::min(interval, 1000));
    }
    return true;
}

void TDataSentakuBox::IncSerchTimerTimer() {
    if (PerfectGrid1->hasFocus() || isActiveWindow()) {
        const int rows = PerfectGrid1->Rows();
        const int focused = std::max(0, PerfectGrid1->FocusRow());
        const int n = static_cast<int>(IncSearchText.size());
        // The search starts below the focused row, wraps round and tests the focused row last.
        // With 5 rows and the focus on 3 the order is 4, 0, 1, 2, 3. Typing the same code again
        // therefore moves to the next match. With no rows the loop does not run, which also keeps
        // the remainder from dividing by 0.
        for (int step = 1; step <= rows; ++step) {
            const int r = (focused + step) % rows;
            if (PerfectGrid1->isRowHidden(r)) continue;
            if (PerfectGrid1->Cell(r, 1).left(n).compare(IncSearchText, Qt::CaseInsensitive) == 0) {
                PerfectGrid1->SetFocusCell(r, PerfectGrid1->FocusCol() < 0 ? 0 : PerfectGrid1->FocusCol());
                PerfectGrid1->ScrollToRow(r);
                break;
            }
        }
    }
    // The search text is dropped whether or not a row matched, and also when the window was not
    // active, so the next key begins a new text with the short wait.
    IncSerchTimer->stop();
    IncSerchTimer->setInterval(0);
    IncSearchText.clear();
    txtIncSerch->hide();
}

// ---------------------------------------------------------------- rows

TDataListRec* TDataSentakuBox::GetRowRecord(int row) {
    // Gives a pointer into DataArray or into an entry's CHILDLIST. It holds only until the list is
    // loaded again or, for a child, until the entry's children are rebuilt or removed, so callers
    // fetch it again after such steps. A row or index out of range gives null.
    if (row < 0 || row >= PerfectGrid1->Rows()) return nullptr;
    const int idx = PerfectGrid1->CellInt(row, 15);
    if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return nullptr;
    if (PerfectGrid1->CellInt(row, 14) != GassanChild) return &DataArray[idx];
    const int child = PerfectGrid1->CellInt(row, 16);
    TDataSentakuRec& e = DataArray[idx];
    if (child < 0 || child >= static_cast<int>(e.CHILDLIST.size())) return nullptr;
    return &e.CHILDLIST[child];
}

int TDataSentakuBox::GetParentRow(int row) const {
    if (row < 0 || row >= PerfectGrid1->Rows()) return row;
    if (PerfectGrid1->CellInt(row, 14) != GassanChild) return row;
    const QString idx = PerfectGrid1->Cell(row, 15);
    // Goes up from the child to the nearest row with the same DataArray index that is not a child
    // itself. If none is found, the row that was passed in comes back.
    for (int r = row; r >= 0; --r)
        if (PerfectGrid1->Cell(r, 15) == idx && PerfectGrid1->CellInt(r, 16) == 0 && PerfectGrid1->CellInt(r, 14) != GassanChild)
            return r;
    return row;
}

std::string TDataSentakuBox::GetDataFolder(int row) {
    const TDataListRec* rec = GetRowRecord(row);
    // The working folder, which for a shared data set can differ from the listed PASNAME. A row
    // without a record gives an empty string.
    return rec ? LocalPathOf(*rec, SystemDef.SysDir) : std::string();
}

int TDataSentakuBox::GetKyoyuKind(int row) {
    const TDataListRec* rec = GetRowRecord(row);
    // 0 is a data set that is not shared, 1 a shared one stored on the server, and 2 a shared one
    // taken to this computer.
    if (!rec || rec->NETDRIVE != 1) return 0;
    return rec->KYOYULOCK == 1 ? 2 : 1;
}

int TDataSentakuBox::CheckDataStatus(const std::string& folder, bool warnWhenEmpty, bool showBox) {
    // Handed over before each check because SetParams can change SyoriType between runs, while
    // Check lives as long as the screen.
    Check.SyoriType = SyoriType;
    return Check.CheckDataStatus(folder, warnWhenEmpty, showBox);
}

int TDataSentakuBox::CheckDataFolder(const std::string& folder) {
    Check.SyoriType = SyoriType;
    return Check.CheckDataFolder(folder);
}

bool TDataSentakuBox::IsUpdateBlocked(int row, bool ask) {
    int flag = PerfectGrid1->CellInt(row, 13);
    // The flag goes in from column 13 and is written back after the call, so the cell can change
    // during a mere question. Columns 12 and 13 must already be filled for the row.
    const bool blocked = TDataChoiceCheck::IsUpdateBlocked(PerfectGrid1->Cell(row, 12).toStdString(), flag, ask, DbUpdate->Runner);
    PerfectGrid1->SetCell(row, 13, QString::number(flag));
    return blocked;
}

void TDataSentakuBox::WriteDataListRow(const TDataListRec& rec) {
    // A blank working folder stops the write before the list is touched. Callers must have set
    // LOCALPATH by then, and a child row gets it from LocalPathOf in LoadChildData.
    if (TrimZenSpace(rec.LOCALPATH).empty()) throw std::runtime_error("データフォルダパスが不正です。\r処理を中止します。");
    ListCtl.UpdateDataListRecord(rec, 0, true);
}

void TDataSentakuBox::F12Click() {
    setResult(0);
    SystemDef.DataDamaged = 0;
    const int row = PerfectGrid1->FocusRow();
    // A bare caption means that SetFKeyCaptions has switched the key off for this row. Enter and a
    // double click come through here as well, so they obey it too.
    if (FKeyCaption[12] == QStringLiteral("F12:") || row < 0) return;
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return;
    ChosenFolder = GetDataFolder(row);
    ChosenPath = rec->PASNAME;
    // Used on the refusals below, so that a caller does not read the folder of a row that was
    // turned down as the choice.
    auto clearOutputs = [this] {
        ChosenFolder.clear();
        ChosenPath.clear();
        setResult(0);
    };
    if (SyoriType == 0 || SyoriType == 1 || SyoriType == 3 || SyoriType == 5) {
        // A shared data set still on the server has no current copy here, so it is turned down
        // unless automatic handling (Reserve4Bit1) is on.
        if (GetKyoyuKind(row) == 1 && SystemDef.Reserve4Bit1 != 1) {
            information("このデータは共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。");
            clearOutputs();
            return;
        }
        int r = 0;
        try {
            r = CheckDataFolder(ChosenFolder);
        } catch (const std::exception&) {
            // When the check itself throws, the database is tried directly. If it answers with 1
            // the row is merely refused (-1), otherwise it gets -3 and is marked as damaged below.
            r = DM->DataKensyou(SystemDef.HostName, ChosenFolder, false, false) == 1 ? -1 : -3;
        }
        // closeQuery compares the folder at opening with this one and reuses the result, which
        // spares the user a second message about the same folder.
        LastCheckedFolder = StripTrailingSeparator(ChosenFolder);
        LastCheckResult = r;
        if (r < 0) {
            clearOutputs();
            if (r == -3) {
                // The record is marked first, because DataListRefresh reads nothing for a row with
                // DATA_STATUS 1 and just keeps it red.
                rec->DATA_STATUS = 1;
                PerfectGrid1->SetCell(row, 17, QStringLiteral("1"));
                PerfectGrid1->SetRowBackColor(row, kRed);
            }
            // A server that could not be asked says nothing about the row.
            if (!Check.ServerFailed) DataListRefresh(row);
            return;
        }
        if (SyoriType == 5) {
            // A result of 0 is a place without data. That is no obstacle to a restore, but there
            // would be nothing to back up.
            if (r == 0 && TakeOutAction == 0) {
                information("この場所にはデータがありません。他の場所を選んで下さい。");
                clearOutputs();
                return;
            }
            if (r == 1 && DM->IsCloudShareUse(false) && rec->CLOUD == 1) {
                information("クラウドシェアデータのため選択できません。他の場所を選んで下さい。");
                clearOutputs();
                return;
            }
            SystemDef.DataDir = ChosenFolder;
            DataSentakuRegisteredPath = ChosenPath;
            // For type 5 the shared data is fetched first, and the work goes on only with a result
            // above 0. A backup that returned 1 is followed by the upload, whose result then
            // decides. After a restore no upload is made here.
            int answer = AutoKyoyu("download", row);
            if (answer > 0) {
                if (TakeOutAction == 1) {
                    answer = DataRestore(TakeOutFolder) == -1 ? 0 : 1;
                } else {
                    answer = DataBackup(TakeOutFolder);
                    if (answer == 1) answer = AutoKyoyu("upload", row);
                }
            }
            if (answer > 0) CloseWith(ui::mrOk);
            else clearOutputs();
            return;
        }
        // Column 13 holds the update lock. It bars the data set for types 0 and 1, while type 3
        // goes on to the choice below without looking at it.
        if (r == 1 && (SyoriType == 0 || SyoriType == 1) && PerfectGrid1->CellInt(row, 13) != 0) {
            controls::TMessage2InfoRec box;
            box.MsgNo = 4113;
            controls::ShowMessageBox2(box);
            clearOutputs();
            return;
        }
        if (r == 1) {
            SystemDef.DataDir = ChosenFolder;
            DataSentakuRegisteredPath = ChosenPath;
            CloseWith(ui::mrOk);
            return;
        }
        clearOutputs();
        return;
    }
    // SyoriType 2 and 4: a free place.
    if (ChosenFolder == SystemDef.DataDir) {
        information("このデータは現在選択中のデータです。\r他の場所を選んで下さい。");
        clearOutputs();
        return;
    }
    const int r = CheckDataFolder(ChosenFolder);
    if (r < 0) {
        clearOutputs();
        if (!Check.ServerFailed) DataListRefresh(row);
        return;
    }
    if (r == 1) {
        information("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。");
        clearOutputs();
        return;
    }
    // A current folder that differs from its registered path belongs to shared data, while a
    // target whose working folder equals its listed path is not shared. Going on would move the
    // data out of the colleagues' reach, so the user has to confirm.
    if (SyoriType == 2 && ConnectMode == 0 && SystemDef.DataDir != DataSentakuRegisteredPath &&
        !DataSentakuRegisteredPath.empty() && ChosenFolder == ChosenPath) {
        controls::TMessage2InfoRec box;
        controls::InitMessage2InfoRec(3, box);
        const char* lines[] = {"更新前データは共有データ領域で管理されています。", "今回指定した保存先では他のオペレータとデータが共有できません。",
                               "共有の必要がなければこのメッセージを[OK]してください。",
                               "共有する必要がある場合は[キャンセル]し、データ選択画面右上の「共有取得」ボタン",
                               "より、共有データ領域をお選びください。"};
        for (int i = 0; i < 5; ++i) box.Lines[i].Text = lines[i];
        if (controls::ShowMessageBox2(box) != ui::mrOk) return;
    }
    // The target goes out as two entries, the working folder and the listed path, and DataDir
    // still names the old data set. For a shared row they can read "PATH1=/work/5" and
    // "PATH2=/share/5".
    SystemDef.DataListText = "PATH1=" + ChosenFolder + "\rPATH2=" + ChosenPath;
    CloseWith(ui::mrOk);
}

void TDataSentakuBox::LockCellClick(int row) {
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return;
    const std::string folder = GetDataFolder(row);
    const int s = CheckDataStatus(folder, true, false);
    // -1: the server could not be asked (its error was shown); nothing is known, nothing changes.
    if (s <= 0) return;
    const dataselect::TDataInfomationRec& info = Check.InfoRec;
    // Operator keys carry the group in front: with GroupID 2 the base is 20000, and key 20015 is
    // shown and stored as 15. Without a group the base is 0, and the test before each remainder
    // avoids a division by it.
    const std::int32_t group = SystemDef.GroupID * 10000;
    auto detailBox = [&](const char* caption, const std::string& text) {
        controls::TMessageInfoRec box;
        controls::InitMessageInfoRec(box);
        box.Kind = 1;
        box.Caption = caption;
        box.MainText = text;
        box.Details = {"【データフォルダ】", "　" + folder, "", "【オペレータ】",
                       "　" + std::to_string(group > 0 ? info.OpKey % group : info.OpKey), "", "【オペレータ名】", "　" + info.OpName};
        controls::ShowMessageBox(box);
    };
    // From 4 on the status names an operation that is running on the data set or was cut short, so
    // its lock must not be touched.
    if (s >= 4) {
        detailBox("選択データの状態", "このデータは" + GetDataStatusName(s) + "のため処理が行えません。");
        return;
    }
    int lock = PerfectGrid1->CellInt(row, 10);
    Check.Info.ConnectKind = ConnectMode;
    if (lock != 0) {
        // A lock can be taken off only by the operator whose key the data set itself names. The
        // full keys are compared, not the shortened number in the grid, which could be the same in
        // two groups.
        if (s == 3 && info.OpKey == SystemDef.OpKey) {
            Check.Info.SetDataStatus(folder, 1);
            lock = 0;
        } else if (s == 3) {
            detailBox("ロックデータの状態", "このデータは違うオペレータによりロックされているため解除は行えません。");
        }
    } else {
        // The data set gets status 3 first and the list row follows below, so a failure here
        // leaves the list without a lock that the data does not have.
        Check.Info.SetDataStatus(folder, 3);
        lock = group > 0 ? SystemDef.OpKey % group : SystemDef.OpKey;
    }
    PerfectGrid1->SetPicture(row, 8, lock != 0 ? 1 : 0);
    PerfectGrid1->SetCell(row, 10, QString::number(lock));
    rec->DATALOCK = lock;
    // A lock set by hand stays until it is taken away: it names no holder.
    rec->YOBI1.clear();
    WriteDataListRow(*rec);
}

// ---------------------------------------------------------------- refresh and details

void TDataSentakuBox::SetRowFromInfo(TDataListRec& rec, bool reset) {
    // Takes its figures from Check.InfoRec, so unless reset is set the caller must have filled
    // that for this very folder. It changes only the record: writing it to the list and drawing it
    // are left to the caller.
    const dataselect::TDataInfomationRec& w = Check.InfoRec;
    rec.GROUPID = SystemDef.GroupID;
    // A reset empties the row but keeps REC, both paths and NETDRIVE, so the place itself stays in
    // the list.
    if (reset) {
        rec.ROWNO = 0;
        rec.DATACODE.clear();
        rec.ENTTEXT.clear();
        rec.SHOUGOU.clear();
        rec.KIKAN.clear();
        rec.NENDO = 1;
        rec.KISHU = Date();
        rec.KIMATU = Date();
        rec.DATATYPE = rec.CODETYPE = rec.TANTOU = rec.DATALOCK = rec.KYOYULOCK = 0;
        rec.VER_MAJOR = rec.VER_MINOR1 = rec.VER_MINOR2 = rec.UPDATE_LOCK = rec.READ_ONLY = 0;
        rec.GASSAN = 0;
        rec.CLOUD = 0;
        rec.VER_TEXT.clear();
        // An emptied shared row does not go blank. It becomes a free area held by this computer,
        // which SetFKeyCaptions recognises by this name and offers for creating data or giving
        // back.
        if (rec.NETDRIVE == 1) {
            rec.ENTTEXT = std::string(FreeAreaName);
            rec.KYOYULOCK = 1;
        }
        rec.DISPNAME = rec.ENTTEXT;
        return;
    }
    rec.DATACODE = w.Code;
    rec.SHOUGOU = w.Shougou;
    rec.NENDO = w.Nendo;
    rec.DATATYPE = w.DataKbn;
    rec.CODETYPE = w.CodeKbn;
    rec.TANTOU = w.Tanto;
    rec.VER_MAJOR = w.VerMajor;
    rec.VER_MINOR1 = w.VerMinor1;
    rec.VER_MINOR2 = w.VerMinor2;
    rec.VER_TEXT = w.VerText;
    rec.UPDATE_LOCK = w.UpdateLock;
    // A row with a ROWNO is a child whatever its own data says, since the parent numbers its
    // children from 1.
    rec.GASSAN = rec.ROWNO > 0 ? GassanChild : w.GassanKbn;
    rec.CLOUD = w.CloudShare;
    rec.READ_ONLY = w.ReadOnly;
    rec.KISHU = StrToDateDef0(w.Kishu);
    rec.KIMATU = StrToDateDef0(w.Kimatu);
    // Without both dates there is no period to show, so the text stays empty rather than half
    // filled.
    rec.KIKAN = rec.KISHU.isNull() || rec.KIMATU.isNull() ? std::string() : PeriodTextOf(rec.KISHU, rec.KIMATU);
    const std::int32_t group = SystemDef.GroupID * 10000;
    // Only a lock set by an operator (status 3) is taken over, with the key cut to its part within
    // the group. Other states leave 0, and with it no holder in YOBI1.
    rec.DATALOCK = w.Status == 3 && w.OpKey != 0 ? (group > 0 ? w.OpKey % group : w.OpKey) : 0;
    rec.YOBI1 = rec.DATALOCK != 0 ? w.LockHolder : std::string();
    // Sets the mark when the share names this operator as holder, but does not take it away in the
    // other case.
    if (w.ShareStatus == 2 && w.ShareOpKey == SystemDef.OpKey) rec.KYOYULOCK = 1;
    // A name the user gave the row is kept. The data set's own name is used just where there is
    // none, or where a shared row still bears the name of a free area.
    if (rec.ENTTEXT.empty() || (rec.NETDRIVE == 1 && isFreeName(rec.ENTTEXT))) rec.ENTTEXT = w.Shougou;
    rec.DISPNAME = rec.ENTTEXT;
}

// Brings one row in step with what its folder holds, writes it to the list and draws it again;
// with -1 it reloads the list and then goes through the rows one by one. It can add or remove
// child rows and so invalidate records and row numbers held by the caller. It returns false on
// every path, so the result tells nothing.
bool TDataSentakuBox::DataListRefresh(int row) {
    if (row == -1) {
        const int rows = PerfectGrid1->Rows();
        if (ConnectMode == 1 || ConnectMode == 2) {
            xAnimeProgressDialog1->setInfoLabel(QStringLiteral("データリストの更新中…"));
            TDataListRec focus;
            // A copy and not the pointer, because ReloadAndFocus loads DataArray anew before it
            // looks for this row.
            if (const TDataListRec* r = GetRowRecord(PerfectGrid1->FocusRow())) focus = *r;
            try {
                ListCtl.RenumberDataList();
                ReloadAndFocus(PerfectGrid1->TopRow(), focus);
            } catch (const db::Error& e) {
                HandleDbError(e, "TDataSentakuBox.DataListRefresh", "データリストの更新に失敗しました。");
            } catch (const std::exception& e) {
                ShowDetailMsg("データリストの更新に失敗しました。", e.what(), ui::MsgKind::Error);
            }
        }
        // The bound is worked out again at each step, because refreshing a parent can add or
        // remove the child rows below it.
        for (int r = 0; r < std::min(rows, PerfectGrid1->Rows()); ++r) {
            xAnimeProgressDialog1->setInfoLabel(QStringLiteral("データリスト（%1行目）の更新中…").arg(r + 1));
            DataListRefresh(r);
            // Lets the progress dialog repaint and take the click on its cancel button, which is
            // tested right after. Rows already refreshed stay written.
            QApplication::processEvents();
            if (xAnimeProgressDialog1->CancelRequested()) break;
        }
        return false;
    }
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return false;
    // A damaged row is not read again, so it stays red until btnDataInfoClick clears the mark
    // after a rebuild.
    if (rec->DATA_STATUS == 1) {
        PerfectGrid1->SetCell(row, 17, QStringLiteral("1"));
        PerfectGrid1->SetRowBackColor(row, kRed);
        return false;
    }
    const bool child = rec->GASSAN == GassanChild;
    if (!isParentKind(rec->GASSAN) && !child) return false;
    const int idx = PerfectGrid1->CellInt(row, 15);
    const int parentRow = GetParentRow(row);
    const std::string folder = GetDataFolder(row);
    const std::string database = JoinPath(folder, DataFile);
    // Tells whether the row showed data before. If the data set is gone, only such a row has
    // anything to empty.
    const bool nameShown = !PerfectGrid1->Cell(row, 3).isEmpty();
    // Once RemoveChildData has taken the child out of its list, rec no longer points to it. This
    // flag keeps the write to the shared list at the end from using it.
    bool childDropped = false;
    Check.Info.ConnectKind = ConnectMode;
    auto redraw = [&] { drawEntry(*this, parentRow, idx, false); };
    if (ConnectMode == 1 || ConnectMode == 2) {
        // Only a file known to be absent empties the row; a refused or failed check changes nothing.
        const std::optional<bool> present = DM->ServerFileQuery("FExist", database, "");
        if (!present) return false;
        if (!*present && rec->DATALOCK != 0) {
            // The lock of a copy that died before the data set was there: nothing else reads it.
            try {
                if (FreeAbandonedDataLocks(folder) > 0) {
                    rec->DATALOCK = 0;
                    rec->YOBI1.clear();
                    // A row that showed a name is drawn again by the branch below, after it has
                    // been emptied, so it is not drawn here.
                    if (!nameShown) redraw();
                }
            } catch (const db::Error& e) {
                HandleDbError(e, "TDataSentakuBox.DataListRefresh", "データリストの更新に失敗しました。");
                return false;
            }
        }
        if (*present) {
            Check.Info.GetDataInfo(folder, Check.InfoRec);
            SetRowFromInfo(*rec, false);
            WriteDataListRow(*rec);
            redraw();
        } else if (nameShown) {
            // A parent whose data is gone keeps its row as an empty place, while a child has no
            // place of its own and drops out of the entry.
            if (!child) {
                SetRowFromInfo(*rec, true);
                WriteDataListRow(*rec);
            } else {
                RemoveChildData(row, false);
                childDropped = true;
            }
            redraw();
        }
        return false;
    }
    // Opening a row whose data set a copy or restore cut short moved away or left half made: the
    // data set moved aside comes back, the staging goes (a folder without its database has
    // nothing to lose), and a moved-aside folder that cannot come back is named.
    if (!fs::exists(database)) {
        const std::vector<std::string> named = datacollation::RecoverInterruptedCopy(folder, true);
        if (!named.empty()) {
            std::vector<std::string> lines{"【作業フォルダ】"};
            for (const std::string& n : named) lines.push_back("　" + n);
            kyoyu::ShowStateBox("前回の処理で退避されたデータを元の場所に戻せませんでした。\r内容を確認して下さい。", lines);
        }
    }
    const bool inRange = idx >= 0 && idx < static_cast<int>(DataArray.size());
    if (fs::exists(database)) {
        // A put-back of ours cut after it had landed whole left the share marked: it ends here.
        if (rec->NETDRIVE == 1 && !child && inRange && DataArray[idx].KYOYULOCK == 0) kyoyu::EndLandedRelease(DataArray[idx]);
        try {
            // A copy killed after its first step left its source marked as being copied, a killed
            // save or restore its data set marked as being saved or restored.
            datacollation::ClearAbandonedMark(folder);
            Check.Info.GetDataInfo(folder, Check.InfoRec);
        } catch (const platform::IniError&) {
            // No settings text: the row stays as drawn; the check of the data set names the file.
            return false;
        }
        // The database is the authority here. What it says replaces the settings text read just
        // before, and is written back to that text, then to the row. If it cannot be read the row
        // keeps its former figures, and it turns red if DataDamaged was set.
        dataselect::TDataInfomationRec fromDb;
        if (Check.Info.GetDataInfoRecByPath(folder, fromDb)) {
            Check.InfoRec = fromDb;
            Check.Info.WriteIniValue(folder, "DATASTS", false, std::to_string(fromDb.UpdateLock), "UPDATE_LOCK");
            Check.Info.WriteIniValue(folder, "DATASTS", false, std::to_string(fromDb.ReadOnly), "READ_ONLY");
            Check.Info.WriteIniFile(folder, "DATAINFO", fromDb);
            SetRowFromInfo(*rec, false);
            WriteDataListRow(*rec);
            // Children are rebuilt from the parent's refresh alone. A child refreshed by itself
            // must not do it, as that would replace the list its own record lives in.
            if (!child) LoadChildData(parentRow);
        } else if (SystemDef.DataDamaged == 1) {
            rec->DATA_STATUS = 1;
        }
        redraw();
    } else {
        // A take-out of ours cut short before its copy arrived: the row still names the share's
        // data set (no free area held here), and the next take-out completes or undoes it.
        const std::string local = inRange ? LocalPathOf(DataArray[idx], SystemDef.SysDir) : std::string();
        if (rec->NETDRIVE == 1 && inRange && DataArray[idx].KYOYULOCK == 0 &&
            (kyoyu::HeldByWorkingCopy(DataArray[idx].PASNAME, local) ||
             kyoyu::HeldWithoutWorkingCopy(DataArray[idx].PASNAME, local))) {
            redraw();
            return false;
        }
        // A settings file without its database would go on describing data that is gone, so it is
        // deleted, but only for a data set that is not shared.
        if (rec->NETDRIVE == 0) {
            const std::string settings = dataselect::TDataInfomation::IniFilePath(folder);
            if (fs::exists(settings)) ShFileOpDelete(settings, FO_DELETE, false, false);
        }
        if (nameShown) {
            if (!child) {
                SetRowFromInfo(*rec, true);
                DataArray[idx].CHILDLIST.clear();
                DataArray[idx].CHILDCNT = 0;
                WriteDataListRow(*rec);
            } else {
                RemoveChildData(row, false);
                childDropped = true;
            }
        }
        redraw();
    }
    // A shared data set taken to this computer keeps the shared list in step.
    if (!childDropped && rec->NETDRIVE == 1 && rec->KYOYULOCK == 1) {
        // An exception from the shared list is dropped: this computer's row is already stored and
        // drawn by now, and the refresh counts as done without it.
        try {
            ServerBox->WriteBackRow(*rec);
        } catch (const std::exception&) {
        }
    }
    return false;
}

// Rebuilds the children of a parent row from its subfolders, in CHILDLIST and in the stored list,
// but does not draw them; the caller does. Pointers to the old children are dead afterwards.
void TDataSentakuBox::LoadChildData(int row) {
    const int idx = PerfectGrid1->CellInt(row, 15);
    if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return;
    TDataSentakuRec& e = DataArray[idx];
    // What a split-data add killed before its move left (a whole copy of the data set) goes.
    if (ConnectMode == 0) TGassanDataCtl::RemoveAbandonedAdds(e.LOCALPATH);
    // One child marked as damaged stops the rebuild before anything is deleted, so the mark and
    // the present rows stay as they are.
    for (const TDataListRec& c : e.CHILDLIST) {
        if (c.DATA_STATUS == 1) {
            PerfectGrid1->SetRowBackColor(row, kRed);
            return;
        }
    }
    // Only a child that was made whole is one: it has its list row and is of the split kind. A
    // folder without them (an add or a copy cut short, a parent's copy put there by hand) is
    // named, never counted into the merged figures.
    std::vector<std::string> listed;
    // The names are gathered from memory and from the stored list, so a child missing in one of
    // them still counts as known. This has to happen before both are emptied below.
    TDataSentakuRec stored = e;
    ListCtl.GetDataListChildRecord(stored, true);
    for (const TDataListArray* list : {&e.CHILDLIST, &stored.CHILDLIST})
        for (const TDataListRec& c : *list) listed.push_back(LastPathComponent(StripTrailingSeparator(c.PASNAME)));
    std::vector<std::string> leftovers;
    // The child rows are written again in one transaction: cut short, the list keeps the rows it
    // had, and a child is never left without its row (which would make it a leftover folder).
    TDataSentakuListCtl::Batch batch;
    e.CHILDLIST.clear();
    e.CHILDCNT = 0;
    ListCtl.DeleteDataListChildRecord(e, true);
    // An entry that is no longer of a split kind ends here with its child rows deleted. The commit
    // is needed for that deletion to last.
    if (e.GASSAN != GassanMerged && e.GASSAN != GassanMergedBranch) {
        batch.commit();
        return;
    }
    for (const std::string& name : GetDataSubFolders(e.LOCALPATH, true)) {
        const std::string childFolder = JoinPath(e.LOCALPATH, name);
        if (!fs::exists(JoinPath(childFolder, DataFile))) continue;
        const bool wasListed = std::find(listed.begin(), listed.end(), name) != listed.end();
        dataselect::TDataInfomationRec info;
        const bool readable = Check.Info.GetDataInfoRecByPath(childFolder, info);
        // A listed child whose database cannot be read passes this test on purpose of the first
        // half of the condition alone: it is kept as a damaged row below instead of being reported
        // as a leftover.
        if (!wasListed || (readable && info.GassanKbn != GassanChild)) {
            leftovers.push_back(childFolder);
            continue;
        }
        dataselect::CutPoint("child.row");
        TDataListRec c;
        ListCtl.InitDataListRecord(c, JoinPath(e.PASNAME, name));
        c.REC = e.REC;
        // Children are numbered from 1 in the order they are accepted, so a skipped folder leaves
        // no gap: of A, B without a database, and C, the children A and C get 1 and 2.
        c.ROWNO = e.CHILDCNT + 1;
        c.NETDRIVE = e.NETDRIVE;
        c.KYOYULOCK = e.KYOYULOCK;
        c.GASSAN = GassanChild;
        // Must be set before WriteDataListRow, which throws on a blank working folder. It comes
        // after the share fields are copied from the parent, as the whole record is handed over.
        c.LOCALPATH = LocalPathOf(c, SystemDef.SysDir);
        if (readable) {
            ListCtl.SetDataListRecordFromInfo(info, c);
            WriteDataListRow(c);
            Check.Info.WriteIniValue(childFolder, "DATASTS", false, std::to_string(info.UpdateLock), "UPDATE_LOCK");
            Check.Info.WriteIniValue(childFolder, "DATASTS", false, std::to_string(info.ReadOnly), "READ_ONLY");
            Check.Info.WriteIniFile(childFolder, "DATAINFO", info);
        } else {
            // With the database unreadable, the settings text is the next source. If that gives no
            // name either, the child borrows period, types and version from its parent, so that
            // the row can still be placed and shown. In both cases it is stored as damaged.
            Check.Info.GetDataInfo(childFolder, info);
            ListCtl.SetDataListRecordFromInfo(info, c);
            if (c.ENTTEXT.empty()) {
                c.ENTTEXT = "破損データ";
                c.SHOUGOU = e.SHOUGOU;
                c.NENDO = e.NENDO;
                c.KISHU = e.KISHU;
                c.KIMATU = e.KIMATU;
                c.KIKAN = e.KIKAN;
                c.DATATYPE = e.DATATYPE;
                c.CODETYPE = e.CODETYPE;
                c.TANTOU = e.TANTOU;
                c.VER_MAJOR = e.VER_MAJOR;
                c.VER_MINOR1 = e.VER_MINOR1;
                c.VER_MINOR2 = e.VER_MINOR2;
                c.VER_TEXT = e.VER_TEXT;
                c.DISPNAME = e.ENTTEXT;
            }
            c.DATA_STATUS = 1;
            WriteDataListRow(c);
        }
        e.CHILDLIST.push_back(c);
        ++e.CHILDCNT;
    }
    // The commit comes before the message, so that the transaction is not held open while the user
    // reads it.
    batch.commit();
    if (leftovers.empty()) return;
    std::vector<std::string> lines{"【フォルダ】"};
    for (const std::string& f : leftovers) lines.push_back("　" + f);
    kyoyu::ShowStateBox("分散データとして登録されていないフォルダがあります。\r内容を確認して下さい。", lines);
}

// With all false just the child in this row is handed to RemoveChild. With all true the entry
// loses its children, their stored rows and their folders, so GASSAN must still hold the split
// kind when this is called: for any other kind it returns before a row or folder is deleted.
// Drawing is left to the caller.
void TDataSentakuBox::RemoveChildData(int row, bool all) {
    const int idx = PerfectGrid1->CellInt(row, 15);
    if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return;
    TDataSentakuRec& e = DataArray[idx];
    if (!all) {
        TDataSentakuListCtl::RemoveChild(e, PerfectGrid1->CellInt(row, 16));
        return;
    }
    e.CHILDLIST.clear();
    e.CHILDCNT = 0;
    if (e.GASSAN != GassanMerged && e.GASSAN != GassanMergedBranch) return;
    ListCtl.DeleteDataListChildRecord(e, true);
    for (const std::string& sub : GetSubFolderList(e.PASNAME, false)) DM->RmDir(sub, ConnectMode, false);
    // A shared entry held here has its children twice, on the share and in the working folder. The
    // second set is on this computer and is removed with mode 0, whatever the connection.
    if (e.NETDRIVE == 1 && e.KYOYULOCK == 1)
        for (const std::string& sub : GetSubFolderList(e.LOCALPATH, false)) DM->RmDir(sub, 0, false);
}

// rec must not refer into DataArray, because the load on the next line replaces that before rec is
// read. Callers pass a copy.
void TDataSentakuBox::ReloadAndFocus(int top, const TDataListRec& rec) {
    LoadDataList();
    ShowDataList();
    if (top < 0 || top > 32699) top = 0;
    if (PerfectGrid1->Rows() > top) PerfectGrid1->SetTopRow(top);
    const QString path = folderText(rec.PASNAME).toUpper();
    for (int r = 0; r < PerfectGrid1->Rows(); ++r) {
        // The number alone is not enough, since children share it with their parent, so the folder
        // decides between them. It is compared in the shortened form because that is what column 6
        // holds. With an empty PASNAME the first row with the number is taken.
        if (PerfectGrid1->CellInt(r, -1) != rec.REC) continue;
        if (!rec.PASNAME.empty() && PerfectGrid1->Cell(r, 6).toUpper() != path) continue;
        PerfectGrid1->SetFocusCell(r, 3);
        PerfectGrid1->ScrollToRow(r);
        return;
    }
    // The row is gone, so the focus goes to the one that was at the top before, or to the last row
    // if the list has become shorter.
    if (PerfectGrid1->Rows() > 0) {
        PerfectGrid1->SetFocusCell(std::min(top, PerfectGrid1->Rows() - 1), 3);
        PerfectGrid1->ScrollToRow(PerfectGrid1->FocusRow());
    }
}

// Refreshes the whole list on request. The grid is disabled while a newly chosen place waits to be
// loaded, and a refresh then would work on rows of the old place. On an exception the progress
// dialog is closed first and the error is passed on to the guard around the handler.
void TDataSentakuBox::btnListUpdateClick() {
    if (!PerfectGrid1->isEnabled()) {
        information("データリストが応答状態ではないので処理は行えません。");
        return;
    }
    if (!ui::askYesNo("データリストの更新を行います。\rよろしいですか？")) return;
    xAnimeProgressDialog1->setCaption(QStringLiteral("更新中"));
    xAnimeProgressDialog1->setInfoLabel(QStringLiteral("データリストの更新中…"));
    xAnimeProgressDialog1->setAviFile(q(JoinPath(SystemDef.ProgramDir, "progress.avi")));
    xAnimeProgressDialog1->setCancelBtnShow(true);
    xAnimeProgressDialog1->Show(this);
    try {
        DataListRefresh(-1);
    } catch (...) {
        xAnimeProgressDialog1->Close();
        throw;
    }
    activateWindow();
    xAnimeProgressDialog1->Close();
    show();
    // The rows were drawn again in their plain colours; the focused row keeps its highlight.
    const int focused = PerfectGrid1->FocusRow();
    if (focused >= 0 && focused < PerfectGrid1->Rows()) PerfectGrid1CellGotFocus(focused, PerfectGrid1->FocusCol());
    SetFKeyCaptions();
}

// Shows the details of the focused data set and stores what was changed there: the name, the
// update and read-only flags, a reset of a stuck status, or a rebuilt database. The record is
// fetched again after each step that can change the list, because the pointer may no longer be
// good.
void TDataSentakuBox::btnDataInfoClick() {
    if (!PerfectGrid1->isEnabled()) {
        information("データリストが応答状態ではないので処理は行えません。");
        return;
    }
    int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return;
    const std::string folder = GetDataFolder(row);
    // Rows with neither date hold no data and are not tested. A database that fails the test turns
    // its row red before the dialog opens, so that the dialog already shows the damage.
    if ((!rec->KISHU.isNull() || !rec->KIMATU.isNull()) && rec->DATA_STATUS != 1) {
        if (DM->DataKensyou(SystemDef.HostName, folder, false, false) != 1) {
            rec->DATA_STATUS = 1;
            DataListRefresh(row);
            SetFKeyCaptions();
            rec = GetRowRecord(row);
            if (!rec) return;
        }
    }
    // The dialog works on a copy of the row and hands its changes back in its own fields, so
    // leaving it without OK changes nothing here.
    InfoBox->SharedListMode = 0;
    InfoBox->Row = *rec;
    InfoBox->DataFolder = q(folder);
    InfoBox->UpdateLock = rec->UPDATE_LOCK;
    InfoBox->ReadOnly = rec->READ_ONLY;
    InfoBox->ListName = q(rec->ENTTEXT);
    InfoBox->NameEditable = GetKyoyuKind(row) == 1 ? 0 : 1;
    InfoBox->Prepare(1);
    if (InfoBox->exec() == ui::mrOk) {
        rec = GetRowRecord(row);
        if (!rec) return;
        // The status is asked again, since another operator may have begun work while the dialog
        // was open. Name and flags are written only if the data set can be used.
        const int s = CheckDataStatus(folder, true, false);
        if (TDataChoiceCheck::IsUsableStatus(s, ConnectMode)) {
            dataselect::TDataInfomationRec work;
            dataselect::TDataInfomation::ClearDataInfoRec(work);
            work.DataListName = InfoBox->ListName.toStdString();
            work.UpdateLock = InfoBox->UpdateLock;
            work.ReadOnly = InfoBox->ReadOnly;
            Check.Info.UpdateDataInfomation(SystemDef.HostName, folder, work);
            rec->ENTTEXT = CutToNameColumn(TrimZenSpace(InfoBox->ListName.toStdString()));
            rec->DISPNAME = rec->ENTTEXT;
            rec->UPDATE_LOCK = InfoBox->UpdateLock;
            rec->READ_ONLY = InfoBox->ReadOnly;
            const int idx = PerfectGrid1->CellInt(row, 15);
            // One new name can change how its brothers are numbered, so the children are named
            // anew before the shown text is read. For a child that text is taken from CHILDLIST
            // through column 16.
            TDataSentakuListCtl::NumberChildNames(DataArray[idx]);
            PerfectGrid1->SetCell(row, 3, q(rec->GASSAN == GassanChild ? DataArray[idx].CHILDLIST[PerfectGrid1->CellInt(row, 16)].DISPNAME
                                                                         : rec->DISPNAME));
            PerfectGrid1->SetCell(row, 13, QString::number(rec->UPDATE_LOCK));
            PerfectGrid1->SetCell(row, 19, QString::number(rec->READ_ONLY));
            Check.Info.WriteIniValue(folder, "DATAINFO", false, rec->ENTTEXT, "DATALISTNAME");
            Check.Info.WriteIniValue(folder, "DATASTS", false, std::to_string(rec->UPDATE_LOCK), "UPDATE_LOCK");
            Check.Info.WriteIniValue(folder, "DATASTS", false, std::to_string(rec->READ_ONLY), "READ_ONLY");
        }
        // s is still the status from before the reset and tells which leftovers to look for. The
        // cleaning comes before the status is set to 1, so if it breaks off, the data set stays
        // marked and the reset can be done again.
        if (InfoBox->RecoverStatus == 1) {
            Check.Info.ConnectKind = ConnectMode;
            if (s == datastatus::Saving || s == datastatus::Restoring) datacollation::RemoveInterruptedWork(folder, ConnectMode);
            if (ConnectMode == 0) {
                // What the operation cut short left beside the folder goes with its status; the
                // former data moved aside goes only once the folder holds a data set again.
                const std::vector<std::string> named = datacollation::RecoverInterruptedCopy(folder, true);
                if (!named.empty()) {
                    std::vector<std::string> lines{"【作業フォルダ】"};
                    for (const std::string& n : named) lines.push_back("　" + n);
                    kyoyu::ShowStateBox("前回の処理で退避されたデータを元の場所に戻せませんでした。\r内容を確認して下さい。", lines);
                }
                // A paste cut short after its data arrived: the row names the data it now holds.
                if (s == datastatus::Copying || s == datastatus::Pasting) {
                    dataselect::TDataInfomationRec held;
                    dataselect::TDataInfomation::ClearDataInfoRec(held);
                    if (Check.Info.GetDataInfo(folder, held)) {
                        const std::string name = TrimZenSpace(held.DataListName.empty() ? held.Shougou : held.DataListName);
                        if (!name.empty() && rec->GASSAN != GassanChild) {
                            rec->ENTTEXT = CutToNameColumn(name);
                            rec->DISPNAME = rec->ENTTEXT;
                            PerfectGrid1->SetCell(row, 3, q(rec->DISPNAME));
                        }
                    }
                }
            }
            Check.Info.SetDataStatus(folder, 1);
            // A copy that waits for its paste is given up here, whichever row was reset.
            if (CopyPending) datacollation::ReleaseCopyMark(this);
            CopyPending = false;
            rec->DATALOCK = 0;
            PerfectGrid1->SetPicture(row, 8, 0);
            PerfectGrid1->SetCell(row, 10, QStringLiteral("0"));
        }
        WriteDataListRow(*rec);
        PerfectGrid1->SetRowForeColor(row, IsUpdateBlocked(row, true) ? kGrey : ForeColor);
        PerfectGrid1->SetFocusCell(row, 0);
    }
    // Runs whether or not the dialog was closed with OK, since the rebuild has already taken
    // place. The damage mark has to go first, because DataListRefresh leaves a marked row unread.
    if (InfoBox->Rebuilt == 1) {
        if ((rec = GetRowRecord(row))) rec->DATA_STATUS = 0;
        DataListRefresh(row);
        PerfectGrid1->SetFocusCell(row, 0);
    }
    SetFKeyCaptions();
}

// ---------------------------------------------------------------- keys, hints, buttons

void TDataSentakuBox::SetFKeyCaptions() {
    // Starts from the full set of captions and takes keys away step by step; some later steps give
    // a key back, so their order counts. The caption is also the switch: F1Click, FKeyClick and
    // F12Click do nothing when it is bare.
    auto& k = FKeyCaption;
    const bool server = ConnectMode == 1 || ConnectMode == 2;
    k = {QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:コピー"), QStringLiteral("F3:新規作成"),
         server ? QStringLiteral("F4:領域追加") : QStringLiteral("F4:割当解除"), QStringLiteral("F5:ﾃﾞｰﾀ削除"),
         QStringLiteral("F6:保存"), QStringLiteral("F7:復元"), QStringLiteral("F8:印刷"), QStringLiteral("F9:"),
         QStringLiteral("F10:"), QStringLiteral("F11:"), QStringLiteral("F12:選択")};
    // Leaves just the key's name, such as "F3:", which is the exact text the click handlers
    // compare with.
    auto bare = [&k](int n) { k[n] = QString::fromLatin1(n == 0 ? "ESC:" : ("F" + std::to_string(n) + ":").c_str()); };
    if (SyoriType == 2 || SyoriType == 4) bare(3);
    const int row = PerfectGrid1->FocusRow();
    const TDataListRec* rec = GetRowRecord(row);
    // No focused widget counts as the grid, so that the keys are right before the window first
    // gets the focus.
    const bool gridFocused = PerfectGrid1->hasFocus() || !focusWidget() || focusWidget() == PerfectGrid1;
    // 0 means no usable row, 1 a row to work on, and 2 that a copied data set waits for its
    // target. FKeyClick reads the same value to tell copy from paste.
    KeyMode = gridFocused && rec ? (CopyPending ? 2 : 1) : 0;
    QString gridHint;
    if (KeyMode == 2) {
        k[2] = QStringLiteral("F2:貼り付け");
        gridHint = QStringLiteral("貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\nｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");
    }
    const bool autoTicked = cboxKyoyuDataAuto->isChecked();
    if (KeyMode >= 1 && rec) {
        const bool childRow = rec->GASSAN == GassanChild;
        // A child's rights depend on its parent's kind, which is found through the shared index in
        // column 15.
        const int parentKind = childRow ? DataArray[PerfectGrid1->CellInt(row, 15)].GASSAN : rec->GASSAN;
        if (DM->IsCloudShareUse(false) && rec->CLOUD == 1) bare(3);
        if (server) {
            if (!rec->ENTTEXT.empty()) {
                k[3] = ConnectMode == 1 ? QStringLiteral("F3:持ち出し") : QStringLiteral("F3:");
            } else {
                // An empty row cannot be copied from, but it is a target for pasting, so F2 stays
                // live in mode 2.
                if (KeyMode != 2) bare(2);
                bare(5);
                bare(6);
            }
        } else if (rec->NETDRIVE == 1 && rec->KYOYULOCK == 0) {
            // A shared data set that still lies on the server has to be taken first, so the keys
            // that would change or copy it are off. F12 stays live with automatic handling on.
            bare(2);
            bare(3);
            bare(5);
            bare(7);
            if (childRow) bare(4);
            if (cboxKyoyuDataAuto->isVisible() && SystemDef.Reserve4Bit1 != 1) bare(12);
        } else if (rec->NETDRIVE == 1) {
            // For a shared data set held here F3 to F5 are off by default and come back by kind: a
            // free or new area can be filled or given back, a merged set can get another part, and
            // a part of it can be deleted.
            bare(3);
            bare(4);
            bare(5);
            if ((rec->ENTTEXT == FreeAreaName && isParentKind(rec->GASSAN)) || rec->ENTTEXT == NewAreaName) {
                k[3] = QStringLiteral("F3:新規作成");
                k[4] = QStringLiteral("F4:割当解除");
            }
            if (rec->GASSAN == GassanMerged) k[3] = QStringLiteral("F3:分散追加");
            if (childRow && parentKind == GassanMerged) k[5] = QStringLiteral("F5:ﾃﾞｰﾀ削除");
        } else {
            bare(4);
            if (!isFree(*rec)) bare(3);
            if (rec->GASSAN == GassanMerged) k[3] = QStringLiteral("F3:分散追加");
            if (childRow && parentKind == GassanMergedBranch) bare(5);
            if (isFree(*rec)) {
                if (KeyMode != 2) bare(2);
                bare(5);
                bare(6);
            }
        }
    }
    // The two share buttons follow the row only while automatic handling is off. A row that is not
    // shared can take a share only if it is blank; a shared one can be fetched when stored and
    // stored when held.
    if (KeyMode == 1 && rec && !autoTicked) {
        if (rec->NETDRIVE != 1) {
            btnKyoyuDataDown->setEnabled(rec->ENTTEXT.empty());
            btnKyoyuDataUp->setEnabled(false);
        } else if (!isFree(*rec)) {
            btnKyoyuDataDown->setEnabled(rec->KYOYULOCK == 0);
            btnKyoyuDataUp->setEnabled(rec->KYOYULOCK == 1);
        } else {
            btnKyoyuDataDown->setEnabled(false);
            btnKyoyuDataUp->setEnabled(false);
        }
    }
    if (KeyMode == 1 && rec) {
        btnCloudShare->setEnabled(true);
        // A damaged row keeps delete, restore and print, the ways to get rid of it or replace it,
        // and loses the keys that would read from it.
        if (rec->DATA_STATUS != 0) {
            for (int n : {2, 3, 4, 6, 12}) bare(n);
            btnKyoyuDataUp->setEnabled(false);
            btnCloudShare->setEnabled(false);
        }
        if (rec->VER_MAJOR == 0) btnCloudShare->setEnabled(false);
    } else {
        btnKyoyuDataDown->setEnabled(false);
        btnKyoyuDataUp->setEnabled(false);
        if (KeyMode == 0) btnCloudShare->setEnabled(false);
    }
    // The grid is disabled while a new place waits to be loaded. Mode 0 then switches F2 to F7 off
    // in the next step, and printing and choosing go here.
    if (!PerfectGrid1->isEnabled() || !pnlBottom->isEnabled()) {
        KeyMode = 0;
        bare(8);
        bare(12);
    }
    if (KeyMode == 0)
        for (int n = 2; n <= 7; ++n) bare(n);
    if (SyoriType == 3 || SyoriType == 5)
        for (int n = 1; n <= 8; ++n) bare(n);
    if (SyoriType == 3) {
        btnSearch->setEnabled(false);
        btnSearchCancel->setEnabled(false);
    }
    // Type 4 keeps F4, F5 and F12, enough to find or make an empty place.
    if (SyoriType == 4)
        for (int n : {1, 2, 3, 6, 7, 8}) bare(n);
    ESC->CaptionA().setCaption(k[0]);
    for (int n = 1; n <= 8; ++n) FButtons[n - 1]->CaptionA().setCaption(k[n]);
    F12->CaptionA().setCaption(k[12]);
    if (!gridHint.isEmpty()) controls::setControlHint(PerfectGrid1, gridHint);
    else SetHintTexts();
    if (PerfectGrid1->hasFocus()) ShowControlHint(PerfectGrid1, HintArea);
}

void TDataSentakuBox::SetHintTexts() {
    controls::setControlHint(cboxKyoyuDataAuto, QStringLiteral("ﾁｪｯｸを入れると取得・保管ﾎﾞﾀﾝを使わずに共有ﾃﾞｰﾀを処理できます。空白行に共有ﾃﾞｰﾀを割り当てる場合やLANから切り離してﾃﾞｰﾀ持ち出す場合はﾁｪｯｸを外してください。|"));
    controls::setControlHint(btnKyoyuDataUp, QStringLiteral("選択した共有ﾃﾞｰﾀを他のPCで使用可能にします。保管を行うと［共有］欄にｱｲｺﾝが付きます。|"));
    controls::setControlHint(btnKyoyuDataDown, QStringLiteral("空白行を選択してｸﾘｯｸすると［共有ﾃﾞｰﾀの選択］画面が開きます。共有ﾃﾞｰﾀ行を選択してｸﾘｯｸすると選択可能になります。（［共有］欄のｱｲｺﾝが外れます。）|"));
    controls::setControlHint(btnSearchCancel, QStringLiteral("検索状態を解除します。|"));
    controls::setControlHint(btnSearch, QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    controls::setControlHint(btnDataInfo, QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。|「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    controls::setControlHint(btnListUpdate, QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］や［F7：復元］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|ﾃﾞｰﾀﾘｽﾄを更新します。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    controls::setControlHint(cmbDataMan, QStringLiteral("データの場所を選択します。|データの場所をドロップダウンリストより選択します。選択された場所のデータリストが表示されます。"));
    controls::setControlHint(btnDataMan, QStringLiteral("データの場所を設定します。|データの場所を設定する画面が開きます。"));
    // For type 5 the grid's hint is left as it is, since the keys named in the texts below are
    // off.
    if (SyoriType == 5) return;
    const QString head = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|");
    const QString free = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で空いている行を選択します。\r\n");
    QString body;
    if (SyoriType == 4) {
        body = free;
    } else if (ConnectMode == 0) {
        body = SyoriType == 2
                   ? QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。")
                   : QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。");
    } else if (ConnectMode == 1) {
        body = SyoriType == 2 ? QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n")
                              : QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n空白行は選択できません。");
    } else {
        body = SyoriType == 2
                   ? QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。")
                   : QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。");
    }
    controls::setControlHint(PerfectGrid1, head + body);
}

// While a copy waits for its target, Esc ends that copy and not the screen: the source gets its
// normal status 1 back and its mark is released. Without a waiting copy the screen closes as
// cancelled. A disabled bottom bar swallows the key.
void TDataSentakuBox::ESCClick() {
    if (!pnlBottom->isEnabled()) return;
    if (CopyPending) {
        Check.Info.ConnectKind = ConnectMode;
        Check.Info.SetDataStatus(CopySource, 1);
        datacollation::ReleaseCopyMark(this);
        CopyPending = false;
        SetFKeyCaptions();
        return;
    }
    // Tells closeQuery that the user pressed Esc rather than closing the window, so the question
    // about leaving the program is not asked.
    EscFlag = true;
    CloseWith(ui::mrCancel);
}

void TDataSentakuBox::F1Click() {
    if (FKeyCaption[1] == QStringLiteral("F1:")) return;
    OpenHelpPage("file01.html");
}

void TDataSentakuBox::FKeyClick(int n) {
    // Key presses reach this method directly from eventFilter, so this test, not the button, is
    // what keeps a switched-off key from acting.
    if (FKeyCaption[n] == QStringLiteral("F%1:").arg(n)) return;
    const bool server = ConnectMode == 1 || ConnectMode == 2;
    const TDataListRec* rec = GetRowRecord(PerfectGrid1->FocusRow());
    switch (n) {
    case 2:
        if (KeyMode == 1) {
            // The flag is up while DataCopy(1) runs and is taken back unless that returns 1. For
            // the paste it goes down first, but CopySource is emptied only afterwards, so that the
            // source is still known during the call.
            CopyPending = true;
            if (DataCopy(1) != 1) CopyPending = false;
        } else if (KeyMode == 2) {
            CopyPending = false;
            DataCopy(2);
            CopySource.clear();
        }
        break;
    case 3:
        if (!rec) break;
        // F3 has three meanings: adding a part to a merged set, taking a named data set away from
        // the server, and creating data in an empty row.
        if (!server) {
            if (rec->GASSAN == GassanMerged) BunsanDataAdd();
            else DataNew();
        } else if (!rec->ENTTEXT.empty()) {
            DataTakeOut();
        } else {
            DataNew();
        }
        break;
    case 4:
        if (server) AreaAdd();
        else WariateKaijo();
        break;
    case 5: DataDelete(true); break;
    case 6: DataBackup(std::string()); break;
    case 7: DataRestore(std::string()); break;
    case 8:
        if (PerfectGrid1->Rows() == 0) information("データリストが絞り込みにより表示されていません。\r");
        else PrintDataSentakuList(this, DataArray, DispArray, false);
        break;
    default: break;
    }
    // The action may have drawn the row again in its plain colours, so the highlight is put back,
    // and the captions follow last because they depend on the row's new state.
    PerfectGrid1->setFocus();
    if (PerfectGrid1->FocusRow() >= 0) PerfectGrid1CellGotFocus(PerfectGrid1->FocusRow(), std::max(0, PerfectGrid1->FocusCol()));
    SetFKeyCaptions();
}

void TDataSentakuBox::btnSearchClick(bool cancel) {
    // Cancelling clears only the conditions in force. StoredKensaku keeps its values, so the
    // search dialog opens with the last conditions again.
    if (cancel) {
        TDataKensakuRec cleared;
        KensakuBox->InitRecord(cleared);
        cleared.SORTCOL = ActiveKensaku.SORTCOL;
        cleared.SORTTYPE = ActiveKensaku.SORTTYPE;
        ActiveKensaku = cleared;
        LoadDataList();
        ShowDataList();
        btnSearchCancel->setEnabled(false);
        return;
    }
    KensakuBox->Record = StoredKensaku;
    KensakuBox->Prepare(1);
    if (KensakuBox->exec() != ui::mrOk) return;
    StoredKensaku = KensakuBox->Record;
    KensakuBox->UpdateRecord(StoredKensaku);
    ActiveKensaku = StoredKensaku;
    LoadDataList();
    ShowDataList();
    btnSearchCancel->setEnabled(true);
}

// A choice in the combo box does not load anything yet. It locks the grid and the search, and
// cmbDataManExit loads the place when the focus leaves the box, so stepping through the places
// does not read each list. The settings button is made focusable meanwhile, as the other buttons
// and the disabled grid cannot take the focus.
void TDataSentakuBox::cmbDataManChange() {
    btnDataMan->setFocusPolicy(Qt::StrongFocus);
    btnSearch->setEnabled(false);
    btnSearchCancel->setEnabled(false);
    PerfectGrid1->setEnabled(false);
}

void TDataSentakuBox::cmbDataManExit() {
    const int index = cmbDataMan->currentIndex();
    DataPlaceNo = std::max(0, PlaceBox->GetPlaceRec(index));
    DataPlaceFolder = PlaceBox->GetPlacePathByIndex(index).toStdString();
    btnDataMan->setFocusPolicy(Qt::NoFocus);
    btnSearch->setEnabled(SyoriType != 3);
    btnSearchCancel->setEnabled(SyoriType != 3 && ActiveKensaku.JYOKENUSE != 0);
    // The grid has to be enabled before setFocus, which does nothing on a disabled widget.
    PerfectGrid1->setEnabled(true);
    // The count is that of the place before filtering, so a place whose rows are all filtered out
    // is still drawn with its headers. A place with no rows is just cleared.
    if (LoadDataList() > 0) {
        ShowDataList();
        PerfectGrid1->setFocus();
    } else {
        PerfectGrid1->ClearRows();
    }
}

void TDataSentakuBox::btnDataManClick() {
    // The place is remembered by record number, because the dialog can reorder the list and make
    // the index point to another place.
    const std::int32_t kept = PlaceBox->GetPlaceRec(cmbDataMan->currentIndex());
    SystemDef.ServerDataPlace = kept;
    PlaceBox->Prepare(1);
    const bool ok = PlaceBox->exec() == ui::mrOk;
    // The dialog worked on every place and stores its changes at once: however it was closed,
    // the combo box is filled again from the named places it shows, so that its indexes read
    // that list.
    cmbDataMan->clear();
    for (const QString& name : PlaceBox->GetPlaceNames().split(u'\r', Qt::SkipEmptyParts)) cmbDataMan->addItem(name);
    int index = PlaceBox->IndexOfPlace(kept);
    if (index < 0) index = std::max(0, PlaceBox->IndexOfPlace(0));
    cmbDataMan->setCurrentIndex(index);
    // The list is loaded again after OK, and also when the remembered place has gone and the index
    // has fallen back to another one.
    if (ok || PlaceBox->GetPlaceRec(index) != kept) cmbDataManExit();
}

void TDataSentakuBox::PerfectGrid1CellClick(int row, int column) {
    // Row -1 is the header. In a data row a click has an effect only in the lock column, which is
    // in use in the server modes.
    if (row == -1) {
        SortByColumn(column);
        return;
    }
    if (column == 8 && (ConnectMode == 1 || ConnectMode == 2)) LockCellClick(row);
}

// Picks the text colour of the focused row: normally the active colour, grey if updating is
// blocked, and the plain colour on a damaged row, so that it can be read on red. The block is
// judged from the stored cells, without asking the runner, so moving the focus stays cheap.
// PerfectGrid1CellLostFocus undoes colour and font.
void TDataSentakuBox::PerfectGrid1CellGotFocus(int row, int) {
    const bool blocked = PerfectGrid1->CellInt(row, 13) == 1 && !PerfectGrid1->Cell(row, 12).isEmpty();
    QColor fore = ConnectMode == 0 ? colorOf(DefActiveColor) : kServerBlue;
    if (blocked) fore = kGrey;
    if (PerfectGrid1->CellInt(row, 17) == 1) fore = ForeColor;
    PerfectGrid1->SetRowForeColor(row, fore);
    QFont font = SystemDef.UserFont ? *SystemDef.UserFont : PerfectGrid1->font();
    font.setBold(false);
    font.setItalic(false);
    PerfectGrid1->SetRowFont(row, font);
    SetFKeyCaptions();
}

void TDataSentakuBox::PerfectGrid1CellLostFocus(int row, int) {
    const bool blocked = PerfectGrid1->CellInt(row, 13) == 1 && !PerfectGrid1->Cell(row, 12).isEmpty();
    PerfectGrid1->SetRowForeColor(row, blocked ? kGrey : ForeColor);
    PerfectGrid1->ClearRowFont(row);
}

// ---------------------------------------------------------------- showing and closing

void TDataSentakuBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window returns.
    // The focus must stay where the user left it then.
    if (!Initialized || event->spontaneous()) return;
    if (m_focusOnShow) FocusCurrentData();
    PerfectGrid1->setFocus();
    SetFKeyCaptions();
}

bool TDataSentakuBox::eventFilter(QObject* watched, QEvent* event) {
    // The screen's own key-up comes before the base form's: Esc and F12 are its buttons, F1 to
    // F8 its function keys. An Esc whose press closed a dialog above the screen is not its own.
    if (event->type() == QEvent::KeyRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* ke = static_cast<QKeyEvent*>(event);
        if (w && w->window() == this && !ke->isAutoRepeat() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The codes of F1 to F8 follow one another, so the subtraction below gives the number
            // on the key: F5 becomes 5.
            const int key = ke->key();
            if (key == Qt::Key_Escape || key == Qt::Key_F12 || (key >= Qt::Key_F1 && key <= Qt::Key_F8)) {
                if (key == Qt::Key_Escape && !TakeEscPressed()) return true;
                controls::guardHandler("TDataSentakuBox.FormKeyUp", [&] {
                    if (key == Qt::Key_Escape) ESCClick();
                    else if (key == Qt::Key_F12) F12Click();
                    else if (key == Qt::Key_F1) F1Click();
                    else FKeyClick(key - Qt::Key_F1 + 1);
                });
                return true;
            }
        }
    }
    return FormBase::eventFilter(watched, event);
}

void TDataSentakuBox::keyPressEvent(QKeyEvent* event) {
    // Esc acts on its key-up, as the function keys do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    FormBase::keyPressEvent(event);
}

// Sends Qt's own way of cancelling a dialog through the same path as the button, so a waiting copy
// is ended first.
void TDataSentakuBox::reject() { ESCClick(); }

// The event is always ignored and the window is closed by CloseWith, which may refuse. A close
// that arrives while CloseWith is already at work is dropped.
void TDataSentakuBox::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_closing) return;
    controls::guardHandler("TDataSentakuBox.FormCloseQuery", [this] { CloseWith(ui::mrCancel); });
}

// The one way out of the screen. Every result but OK has to pass closeQuery, which may also change
// it; then formClose stores the state before done ends the dialog. After a refusal EscFlag is
// taken back, so that a later close by the window frame asks its question.
void TDataSentakuBox::CloseWith(int result) {
    if (m_closing) return;
    if (result != ui::mrOk && !closeQuery(result)) {
        EscFlag = false;
        return;
    }
    m_closing = true;
    formClose();
    FormBase::done(result);
    m_closing = false;
}

// Decides whether the screen may close without a choice. For type 1, closing the window means
// leaving the program: the user is asked, and the result becomes mrAbort so that the caller can
// tell it from a cancel.
bool TDataSentakuBox::closeQuery(int& result) {
    if (SyoriType == 1 && result == ui::mrCancel && !EscFlag) {
        result = ui::mrAbort;
        controls::TMessage2InfoRec box;
        controls::InitMessage2InfoRec(3, box);
        box.Lines[0].Text = SystemDef.AppTitle + "を終了します。よろしいですか？";
        return controls::ShowMessageBox2(box) == ui::mrOk;
    }
    if (SyoriType == 3 || SyoriType == 1) {
        // A folder F12 has just tested keeps that result: its box was shown once already.
        const std::string atOpen = StripTrailingSeparator(FolderAtOpen);
        // An empty folder must not count as tested, because LastCheckedFolder is empty too until
        // F12 has been used.
        const bool tested = !atOpen.empty() && text::equalsNoCase(atOpen, LastCheckedFolder);
        const int r = tested ? LastCheckResult : CheckDataFolder(atOpen);
        // The data set used before comes back into force if it can still be used. If not, type 1
        // keeps the screen open, since the program needs a data set to go on, while type 3 may
        // close without one.
        if (r == 1) {
            SystemDef.DataDir = StripTrailingSeparator(FolderAtOpen);
            DataSentakuRegisteredPath.clear();
        } else if (r == 0) {
            information("前回、選択したデータは削除されています。\r");
        }
        if (SyoriType == 1 && r != 1) return false;
        return true;
    }
    // Giving up a type 2 run goes back to the current data set, so its database is opened again if
    // it was disconnected.
    if (SyoriType == 2 && DM && !DM->IBDatabaseDAT.isConnected()) DM->fnAccDatConnected(SystemDef.HostName, SystemDef.DataDir, false);
    return true;
}

void TDataSentakuBox::formClose() {
    // Leaving with a copy still waiting must give the source its normal status back, as ESCClick
    // does, or it would stay marked as being copied.
    if (CopyPending) {
        Check.Info.ConnectKind = ConnectMode;
        Check.Info.SetDataStatus(CopySource, 1);
        datacollation::ReleaseCopyMark(this);
        CopyPending = false;
    }
    // The order last used is stored for the next opening, with -1 stored as 0. It is kept even
    // when the search was cancelled, and the stored conditions themselves are not touched.
    StoredKensaku.SORTCOL = SortCol < 0 ? 0 : SortCol;
    StoredKensaku.SORTTYPE = SortDesc ? 1 : 0;
    KensakuBox->UpdateRecordSortField(StoredKensaku);
    // A type 5 run serves one transfer and leaves the place and the other system settings as they
    // were.
    if (SyoriType == 5) return;
    SystemDef.ServerDataPlace = (ConnectMode == 1 || ConnectMode == 2) ? DataPlaceNo : 0;
    // Gives back the setting that PrepareSyori switched off, under the same two conditions.
    if (SyoriType == 2 && ConnectMode == 0) SystemDef.Reserve4Bit1 = SavedAutoKyoyu;
    // Writes the system settings for good, provided their database is open. Type 2 skips this, so
    // its choices last only in memory.
    if (SyoriType != 2 && DM && DM->IBDatabaseDEF.isConnected()) DM->fnPutSysDef();
}
