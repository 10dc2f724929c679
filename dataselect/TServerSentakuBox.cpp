/*
 * Lists the data areas on a shared drive and lets the operator choose one, returned through
 * ChosenFolder and ChosenName. Prepare picks the drive, loads Areas with the live conditions and
 * sort, and ShowList copies the areas into the grid; hidden grid columns lead from a grid row back
 * to its record in Areas.Rows. Prepare has to run before the box is shown, since it resets the
 * choice and fills the list. SetFKeyCaptions works out from the focused row which function keys
 * apply, and the key handlers read those captions as their permission to run. Buttons, key
 * releases and grid events all end in the same handlers, run inside guardHandler.
 */
#include "dataselect/TServerSentakuBox.h"

#include "comm/TfmDataTusin.h"
#include "comm/tusinrun.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"
#include "controls/TxPlButton.h"
#include "controls/memolines.h"
#include "controls/eventguard.h"
#include "core/accrecord.h"
#include "core/helppage.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataListKensakuBox.h"
#include "dataselect/TDataSyosaiInfoBox.h"
#include "dataselect/datacollation.h"
#include "dataselect/datalistprint.h"
#include "dataselect/kyoyudata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Columns 0 to 8 are for display, 9 to 17 are hidden and carry the row's state as text. Code
// elsewhere in the class reads them by number: 9 taken by an operator, 13 index into Areas.Rows,
// 14 child number (0 for the area itself), 15 DATA_STATUS, 16 CLOUD.
constexpr int kColumns = 18;
const QColor kOddRow(225, 240, 255);
const QColor kRed(255, 0, 0);
const QColor kFocusFore(0, 64, 128);

QString q(const std::string& s) { return QString::fromStdString(s); }

// Index 1 is a small drawn figure, any other index a transparent 16 x 16 picture, so a row that is
// not taken still has a valid picture. Each is painted on first use and cached, because a QPixmap
// cannot be made before the GUI application exists.
QPixmap sharePicture(int index) {
    static QPixmap cache[2];
    QPixmap& p = cache[index == 1 ? 1 : 0];
    if (!p.isNull()) return p;
    p = QPixmap(16, 16);
    p.fill(Qt::transparent);
    if (index == 1) {
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QColor(120, 30, 30));
        g.setBrush(QColor(230, 120, 60));
        g.drawEllipse(4, 1, 8, 7);
        g.drawRect(3, 9, 10, 6);
    }
    return p;
}

// The error_code overload keeps an unreachable share from throwing; a failed query counts as no
// database.
bool holdsDatabase(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::exists(JoinPath(folder, DataFile), ec);
}

}  // namespace

// Builds the whole form in code and wires it; no list is loaded here, as that waits for Prepare.
TServerSentakuBox::TServerSentakuBox(QWidget* parent)
    : FormBase(parent, false),
      KensakuBox(new TDataListKensakuBox(this)),
      InfoBox(new TDataSyosaiInfoBox(this)),
      xAnimeProgressDialog1(new controls::TxAnimeProgressDialog(this)) {
    // The shared list keeps its own conditions and sort (list type 1) throughout.
    KensakuBox->setListType(1);
    setObjectName(QStringLiteral("ServerSentakuBox"));
    setWindowTitle(QStringLiteral("共有データの選択"));
    AllowWithOtherProcesses = true;
    WriteHistory = false;
    SaveFormSize = false;
    resize(s(1012), s(600));
    // Buttons take no focus, so a click leaves the keyboard focus in the grid and the focused row,
    // on which the handlers act, stays as it was.
    auto button = [this](QWidget* parent, const char* name, const char* caption, int w, int h) {
        auto* b = new controls::TxPlButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->CaptionA().setCaption(QString::fromUtf8(caption));
        b->setFixedSize(s(w), s(h));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto* top = new QHBoxLayout;
    top->setContentsMargins(s(8), s(6), s(8), s(2));
    top->addWidget(new QLabel(QStringLiteral("ドライブ:"), this));
    cmbDrive = new QComboBox(this);
    cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    cmbDrive->setMinimumWidth(s(260));
    cmbDrive->setFocusPolicy(Qt::NoFocus);
    top->addWidget(cmbDrive);
    btnMount = button(this, "btnMount", "共有割当", 80, 28);
    top->addWidget(btnMount);
    cboxDataListUpdate = new QCheckBox(QStringLiteral("データリストを自動更新する"), this);
    cboxDataListUpdate->setObjectName(QStringLiteral("cboxDataListUpdate"));
    cboxDataListUpdate->setFocusPolicy(Qt::NoFocus);
    top->addWidget(cboxDataListUpdate);
    top->addStretch();
    btnSearch = button(this, "btnSearch", "検索", 70, 28);
    btnSearchCancel = button(this, "btnSearchCancel", "検索解除", 80, 28);
    btnDataInfo = button(this, "btnDataInfo", "情報", 70, 28);
    btnListUpdate = button(this, "btnListUpdate", "更新", 70, 28);
    for (QWidget* w : std::initializer_list<QWidget*>{btnSearch, btnSearchCancel, btnDataInfo, btnListUpdate}) top->addWidget(w);

    PerfectGrid1 = new DataListGrid(kColumns, this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->gridModel()->pictureOf = [](int, int index) { return sharePicture(index); };
    // Column 2 has a header but width 0, so it stays hidden while the numbers of the columns after
    // it hold.
    const struct {
        int col;
        const char* header;
        int width;
        int align;
    } cols[] = {{0, "No", 40, 1},          {1, "コード", 70, 0},      {2, "ｸﾗｳﾄﾞ", 0, 2},   {3, "データ名", 248, 0},
                {4, "会計年度", 80, 2},    {5, "会計期間", 180, 2},   {6, "データフォルダ", 200, 0},
                {7, "バージョン", 90, 2},  {8, "共有", 32, 2}};
    // Every column starts at width 0; the table then widens the ones meant to be seen, which
    // leaves the state columns 9 to 17 invisible.
    for (int c = 0; c < kColumns; ++c) PerfectGrid1->SetColumnWidth(c, 0);
    for (const auto& c : cols) {
        PerfectGrid1->SetHeader(c.col, QString::fromUtf8(c.header));
        PerfectGrid1->SetColumnWidth(c.col, s(c.width));
        PerfectGrid1->SetAlignment(c.col, c.align);
        PerfectGrid1->SetHeaderAlignment(c.col, 2);
    }
    PerfectGrid1->BackColor = Qt::white;
    PerfectGrid1->OddRowBackColor = kOddRow;
    PerfectGrid1->FocusBorderColor = QColor(0, 64, 128);

    txtIncSerch = new QLineEdit(this);
    txtIncSerch->setObjectName(QStringLiteral("txtIncSerch"));
    // This length is also the limit IncSearchKey tests before it shows the text and restarts the
    // timer.
    txtIncSerch->setMaxLength(8);
    txtIncSerch->setReadOnly(true);
    txtIncSerch->setFocusPolicy(Qt::NoFocus);
    txtIncSerch->hide();
    IncSerchTimer = new QTimer(this);
    IncSerchTimer->setObjectName(QStringLiteral("IncSerchTimer"));
    // Interval 0 marks that no search is being typed; IncSearchKey lengthens it from here with
    // each key.
    IncSerchTimer->setInterval(0);

    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    // The grid's hint has four lines.
    controls::KeepMemoLines(HintArea, 4);
    HintMemo = HintArea;

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(s(8), s(4), s(8), s(8));
    ESC = button(this, "ESC", "", 92, 40);
    bottom->addWidget(ESC);
    const char* names[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"};
    for (int i = 0; i < 8; ++i) {
        FButtons[i] = button(this, names[i], "", 92, 40);
        bottom->addWidget(FButtons[i]);
    }
    bottom->addStretch();
    F12 = button(this, "F12", "", 92, 40);
    bottom->addWidget(F12);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(top);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(s(8), 0, s(8), 0);
    gridRow->addWidget(PerfectGrid1);
    v->addLayout(gridRow, 1);
    auto* hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(s(8), 0, s(8), 0);
    hintRow->addWidget(HintArea);
    v->addLayout(hintRow);
    v->addLayout(bottom);

    // Routes a button's click through guardHandler, so an exception thrown by a handler does not
    // escape into Qt's event loop. The source string names the handler for it.
    auto on = [this](QObject* sender, const char* source, std::function<void()> fn) {
        connect(qobject_cast<controls::TxPlButton*>(sender), &controls::TxPlButton::clicked, this, [source, fn] {
            controls::guardHandler(source, fn);
        });
    };
    on(ESC, "TServerSentakuBox.ESCClick", [this] { ESCClick(); });
    // FButtons[n - 1] is key Fn. F3, F6 and F7 have buttons but no action in this box, so they are
    // not connected.
    on(FButtons[0], "TServerSentakuBox.F1Click", [this] { F1Click(); });
    on(FButtons[1], "TServerSentakuBox.F2Click", [this] { F2Click(); });
    on(FButtons[3], "TServerSentakuBox.F4Click", [this] { F4Click(); });
    on(FButtons[4], "TServerSentakuBox.F5Click", [this] { F5Click(); });
    on(FButtons[7], "TServerSentakuBox.F8Click", [this] { F8Click(); });
    on(F12, "TServerSentakuBox.F12Click", [this] { F12Click(); });
    on(btnListUpdate, "TServerSentakuBox.btnListUpdateClick", [this] { btnListUpdateClick(); });
    on(btnMount, "TServerSentakuBox.btnMountClick", [this] { btnMountClick(); });
    on(btnSearch, "TServerSentakuBox.btnSearchClick", [this] { btnSearchClick(false); });
    on(btnSearchCancel, "TServerSentakuBox.btnSearchClick", [this] { btnSearchClick(true); });
    on(btnDataInfo, "TServerSentakuBox.btnDataInfoClick", [this] { btnDataInfoClick(); });
    connect(IncSerchTimer, &QTimer::timeout, this,
            [this] { controls::guardHandler("TServerSentakuBox.IncSerchTimerTimer", [this] { IncSerchTimerTimer(); }); });
    connect(cmbDrive, qOverload<int>(&QComboBox::activated), this,
            [this](int) { controls::guardHandler("TServerSentakuBox.cmbDriveChange", [this] { cmbDriveChange(); }); });
    // clicked comes from the operator's own click and not from setChecked, so filling the box in
    // Prepare does not write the setting back.
    connect(cboxDataListUpdate, &QCheckBox::clicked, this, [this](bool on) { SystemDef.Reserve4Bit2 = on ? 1 : 0; });
    // Row -1 is the header; clicks on data rows need nothing here, as the focus change handles
    // them.
    PerfectGrid1->OnCellClick = [this](int r, int c) {
        if (r == -1) controls::guardHandler("TServerSentakuBox.HeaderClick", [=, this] { HeaderClick(c); });
    };
    PerfectGrid1->OnCellGotFocus = [this](int r, int) {
        // The focused row in the focus colour and the regular font; a damaged row keeps its colour.
        if (PerfectGrid1->CellInt(r, 15) != 1) PerfectGrid1->SetRowForeColor(r, kFocusFore);
        QFont font = SystemDef.UserFont ? *SystemDef.UserFont : PerfectGrid1->font();
        font.setBold(false);
        font.setItalic(false);
        PerfectGrid1->SetRowFont(r, font);
        // The keys allowed depend on the focused row, so they are worked out again on each focus
        // move.
        SetFKeyCaptions();
    };
    PerfectGrid1->OnCellLostFocus = [this](int r, int) {
        PerfectGrid1->SetRowForeColor(r, PerfectGrid1->palette().color(QPalette::Text));
        PerfectGrid1->ClearRowFont(r);
    };
    PerfectGrid1->OnDblClick = [this] { controls::guardHandler("TServerSentakuBox.F12Click", [this] { F12Click(); }); };
    // Enter selects like F12. Other keys go to the incremental search, whose result tells the grid
    // whether the key was used up.
    PerfectGrid1->OnKeyDown = [this](int key, Qt::KeyboardModifiers modifiers) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return IncSearchKey(key, modifiers);
        controls::guardHandler("TServerSentakuBox.F12Click", [this] { F12Click(); });
        return true;
    };
    m_gridHint = QStringLiteral(
        "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
        "［共有］欄にｱｲｺﾝが付いているﾃﾞｰﾀは他のｵﾍﾟﾚｰﾀが使用しているため取得できません。\r\n"
        "［F4］で新規にﾃﾞｰﾀ領域を作成できます。\r\n"
        "行を選択すると［ﾃﾞｰﾀ選択］に戻ります。「新しい領域」行への新規ﾃﾞｰﾀ作成や、共有ﾃﾞｰﾀのﾌﾗｯｼｭﾒﾓﾘなどへの保存は［ﾃﾞｰﾀ選択］で行います。");
    controls::setControlHint(btnMount, QStringLiteral("ネットワーク上の共有フォルダをドライブに割り当てます。|"));
    controls::setControlHint(btnListUpdate,
                             QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。ﾌﾟﾛｸﾞﾗﾑの機能を使わずに移行したﾃﾞｰﾀを表示できます。|"));
    QString driveHint = QStringLiteral(
        "ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。|ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。\r\n"
        "ﾏｲｺﾝﾋﾟｭｰﾀに表示されるﾄﾞﾗｲﾌﾞの中からﾄﾞﾗｲﾌﾞ直下に“zelmarzaimu”ﾌｫﾙﾀﾞのあるﾄﾞﾗｲﾌﾞのみを表示しています。");
    if (OemType == 1 || OemType == 2) driveHint.replace(QStringLiteral("zelmarzaimu"), q(ShareDir), Qt::CaseSensitive);
    controls::setControlHint(cmbDrive, driveHint);
    controls::setControlHint(btnSearchCancel, QStringLiteral("検索状態を解除します。|"));
    controls::setControlHint(btnSearch,
                             QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    controls::setControlHint(btnDataInfo, QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。選択ﾃﾞｰﾀの基本情報を表示します。ﾃﾞｰﾀの表示名を変更できます。|"));
    InitPeriodControls();
    SetFKeyCaptions();
    // A cloud-share copy source: its newest copy received into the work area, then its area checked.
    Areas.ReceiveCloudSource = [this](const std::string& local) -> std::string {
        if (!DataTusin) DataTusin = new TfmDataTusin(this);
        PerfectGrid1->setEnabled(false);
        int r = DataTusin->CloudShareReceiveToFolder(local, 0);
        if (r == 0) r = DataTusin->CloudShareAreaCheck(local);
        PerfectGrid1->setEnabled(true);
        return r == 0 ? DataTusin->Run.ReceiveFolder : std::string();
    };
    Initialized = true;
}

// Readies the box for one showing. The order matters: conditions and sort are settled first, then
// the drive, and only then is the list loaded, because LoadList uses all of them.
void TServerSentakuBox::Prepare(int) {
    ChosenFolder.clear();
    ChosenName.clear();
    Areas.CancelCopy();
    Areas.ShareRoot.clear();
    KensakuBox->setListType(1);
    KensakuBox->SelectRecord(DialogKensaku);
    TDataKensakuRec active = DialogKensaku;
    // With the stored conditions switched off, the list gets empty ones but keeps the stored sort.
    // DialogKensaku itself is left alone, so the search dialog can still offer the old conditions.
    if (active.JYOKENUSE == 0) {
        TDataKensakuRec cleared;
        KensakuBox->InitRecord(cleared);
        cleared.SORTCOL = active.SORTCOL;
        cleared.SORTTYPE = active.SORTTYPE;
        active = cleared;
    }
    btnSearchCancel->setEnabled(active.JYOKENUSE == 1);
    // A SortCol of 0 or more is left from an earlier showing of this box and wins over the stored
    // sort.
    if (SortCol >= 0) {
        active.SORTCOL = SortCol;
        active.SORTTYPE = SortDesc ? 1 : 0;
    }
    // Column 0 means no sort was stored; the list then starts by data folder (column 6),
    // ascending.
    if (active.SORTCOL == 0) {
        active.SORTCOL = 6;
        active.SORTTYPE = 0;
    }
    SortCol = active.SORTCOL;
    SortDesc = active.SORTTYPE == 1;
    Areas.Conditions = active;
    FindDrives();
    {
        const QSignalBlocker block(cboxDataListUpdate);
        cboxDataListUpdate->setChecked(SystemDef.Reserve4Bit2 == 1);
    }
    PerfectGrid1->ClearRows();
    // ShareRoot was emptied above, so if it is still empty after FindDrives there is no share to
    // list and the grid stays empty.
    if (!Areas.ShareRoot.empty()) {
        LoadList(0);
        ShowList();
        // An empty stored list is rebuilt even when automatic updating is off, since the areas may
        // exist on the drive without being listed yet.
        if (cboxDataListUpdate->isChecked() || PerfectGrid1->Rows() == 0) Refresh();
    }
    SetFKeyCaptions();
    PositionPending = false;
}

// Fills the drive list and settles DriveLetter and the drive of Areas together; the two must
// agree, because cmbDriveChange compares against DriveLetter to see whether anything changed.
void TServerSentakuBox::FindDrives() {
    const QSignalBlocker block(cmbDrive);
    cmbDrive->clear();
    const std::vector<ServerDrive> drives = TServerAreaList::FindDrives();
    if (drives.empty()) {
        // The placeholder carries an empty letter, equal to the cleared DriveLetter, so picking it
        // does not start a load.
        cmbDrive->addItem(QStringLiteral("[%1]が見つかりません").arg(q(ShareDir)), QString());
        cmbDrive->setCurrentIndex(0);
        DriveLetter.clear();
        Areas.SetDrive("");
        return;
    }
    // The drive used before is picked again if it is still there, ignoring case; otherwise the
    // first one found.
    int pick = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const QString letter(QChar::fromLatin1(drives[i].letter));
        cmbDrive->addItem(q(drives[i].display), letter);
        if (letter.compare(q(DriveLetter), Qt::CaseInsensitive) == 0) pick = static_cast<int>(i);
    }
    cmbDrive->setCurrentIndex(pick);
    DriveLetter = cmbDrive->itemData(pick).toString().toStdString();
    Areas.SetDrive(DriveLetter);
}

// Turns a grid column into the sort key of the area list: columns 3 to 7 give 2 to 6, column 1
// gives 7, and anything else falls back to 1. For the default sort by column 6 the key is 5.
// HeaderClick admits just the columns with a case here.
std::uint8_t TServerSentakuBox::sortKey() const {
    switch (SortCol) {
    case 1: return 7;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    default: return 1;
    }
}

void TServerSentakuBox::LoadList(int rebuild) { Areas.Load(rebuild, SortDesc, sortKey()); }

// Writes one record into grid row g, both its visible cells and its state columns. index is the
// place of the area in Areas.Rows; child is 0 for the area itself and counts from 1 for the
// entries of its CHILDLIST. For a child, index is still that of its parent.
void TServerSentakuBox::drawRow(int g, const TDataListRec& rec, int index, int child) {
    PerfectGrid1->SetCell(g, 1, q(rec.DATACODE));
    PerfectGrid1->SetCell(g, 3, q(rec.DISPNAME));
    // A free area has no fiscal year or period yet, so the year stays blank and the period shows
    // just the wave dash.
    PerfectGrid1->SetCell(g, 4, isFreeName(rec.ENTTEXT) ? QString() : QStringLiteral("%1 期").arg(rec.NENDO));
    PerfectGrid1->SetCell(g, 5, isFreeName(rec.ENTTEXT) ? QStringLiteral("～") : q(rec.KIKAN));
    PerfectGrid1->SetCell(g, 6, q(rec.PASNAME));
    PerfectGrid1->SetCell(g, 7, q(rec.VER_TEXT));
    // State 2 marks the area as taken. The picture is for the operator, while column 9 holds the
    // same fact for SetFKeyCaptions and F12Click.
    const bool taken = Areas.ShareStateOf(rec.PASNAME) == 2;
    PerfectGrid1->SetPicture(g, 8, taken ? 1 : 0);
    PerfectGrid1->SetCell(g, 9, taken ? QStringLiteral("1") : QStringLiteral("0"));
    PerfectGrid1->SetCell(g, 11, QString::number(rec.UPDATE_LOCK));
    PerfectGrid1->SetCell(g, 12, QString::number(rec.GASSAN));
    PerfectGrid1->SetCell(g, 13, QString::number(index));
    PerfectGrid1->SetCell(g, 14, QString::number(child));
    PerfectGrid1->SetCell(g, 15, QString::number(rec.DATA_STATUS));
    PerfectGrid1->SetCell(g, 16, QString::number(rec.CLOUD));
    PerfectGrid1->SetCell(g, 17, QString::number(rec.READ_ONLY));
    // Damage outranks the striping. The stripes go by grid row, so child rows take part in the
    // alternation.
    PerfectGrid1->SetRowBackColor(g, rec.DATA_STATUS == 1 ? kRed : (g % 2 == 1 ? kOddRow : QColor(Qt::white)));
}

void TServerSentakuBox::ShowList() {
    PerfectGrid1->ClearRows();
    const char* headers[] = {"No", "コード", "ｸﾗｳﾄﾞ", "データ名", "会計年度", "会計期間", "データフォルダ", "バージョン", "共有"};
    for (int c = 0; c < 9; ++c) {
        QString h = QString::fromUtf8(headers[c]);
        if (c == SortCol) h += SortDesc ? QStringLiteral("▼") : QStringLiteral("▲");
        PerfectGrid1->SetHeader(c, h);
    }
    int g = 0, number = 0;
    for (const std::int32_t idx : Areas.Shown) {
        TDataSentakuRec& row = Areas.Rows[static_cast<std::size_t>(idx)];
        if (!isParentKind(row.GASSAN)) continue;
        PerfectGrid1->InsertRows(g, 1);
        PerfectGrid1->SetCell(g, 0, QString::number(++number));
        drawRow(g, row, idx, 0);
        ++g;
        // A merged area is followed by its children. If the first area shown has index 5 and two
        // children, grid rows 0, 1 and 2 all have 5 in column 13 and have 0, 1 and 2 in column 14;
        // only row 0 gets a number in the No column.
        if (row.GASSAN == GassanMerged || row.GASSAN == GassanMergedBranch) {
            TDataSentakuListCtl::NumberChildNames(row);
            for (std::size_t c = 0; c < row.CHILDLIST.size(); ++c) {
                PerfectGrid1->InsertRows(g, 1);
                drawRow(g, row.CHILDLIST[c], idx, static_cast<int>(c) + 1);
                // Overwrites the kind drawRow took from the record, so that the row counts as a
                // child whatever its own GASSAN says.
                PerfectGrid1->SetCell(g, 12, QString::number(GassanChild));
                ++g;
            }
        }
    }
    if (PerfectGrid1->Rows() > 0) PerfectGrid1->SetFocusCell(0, 3);
}

// Loads and shows with the rebuild argument set, then loads and shows once more without it, so the
// grid ends on the list as an ordinary load gives it. Pointers and indexes into Areas.Rows should
// not be kept across this call; callers find their row again by folder.
void TServerSentakuBox::Refresh() {
    LoadList(1);
    ShowList();
    LoadList(0);
    ShowList();
}

// Index into Areas.Rows for a grid row that stands for a whole area, or -1 for a child row, a row
// outside the grid or a stale index. F2, F5 and F12 go through it, so they cannot act on a child.
// RowRecord is the counterpart that accepts children.
int TServerSentakuBox::RowIndex(int gridRow) const {
    if (gridRow < 0 || gridRow >= PerfectGrid1->Rows()) return -1;
    if (PerfectGrid1->CellInt(gridRow, 14) != 0) return -1;
    const int idx = PerfectGrid1->CellInt(gridRow, 13);
    return idx >= 0 && idx < static_cast<int>(Areas.Rows.size()) ? idx : -1;
}

// Sets the captions, F2Mode and the hint for the focused row. A caption cut down to "Fn:" means
// the key is off: the handlers compare against exactly that text, so changing a caption's form
// here changes what the keys do. Call it after anything that alters the focus, the rows or a
// pending copy.
void TServerSentakuBox::SetFKeyCaptions() {
    auto& k = FKeyCaption;
    k = {QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:コピー"), QStringLiteral("F3:"),
         QStringLiteral("F4:領域追加"), QStringLiteral("F5:ﾃﾞｰﾀ削除"), QStringLiteral("F6:"), QStringLiteral("F7:"),
         QStringLiteral("F8:印刷"), QStringLiteral("F9:"), QStringLiteral("F10:"), QStringLiteral("F11:"), QStringLiteral("F12:選択")};
    auto bare = [&k](int n) { k[n] = QStringLiteral("F%1:").arg(n); };
    // F2Mode is 0 when F2 has no row to work on, 1 when it takes a copy source and 2 when it
    // pastes.
    F2Mode = 0;
    // Undoes the disabling left by an earlier child row.
    F12->setEnabled(true);
    QString hint = m_gridHint;
    if (Areas.ShareRoot.empty())
        hint = QStringLiteral("|[共有割当]ボタンよりネットワーク上の共有フォルダをドライブに割り当てて下さい。");
    else if (Areas.Rows.empty())
        hint = QStringLiteral("|［F4］でﾃﾞｰﾀ領域を作成してください。");
    const int row = PerfectGrid1->FocusRow();
    if (row >= 0 && row < PerfectGrid1->Rows()) {
        F2Mode = 1;
        // While a source is held, F2 turns into paste and the hint explains how to finish or
        // abandon the copy.
        if (Areas.CopyPending) {
            F2Mode = 2;
            k[2] = QStringLiteral("F2:貼り付け");
            hint = QStringLiteral("貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\n"
                                  "ｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");
        }
        const bool child = PerfectGrid1->CellInt(row, 14) != 0;
        const QString name = PerfectGrid1->Cell(row, 3);
        if (PerfectGrid1->CellInt(row, 16) == 1) {
            bare(3);
            bare(4);
            bare(7);
        }
        // A child belongs to its merged area and cannot be copied, deleted or chosen by itself.
        if (child) {
            bare(2);
            bare(5);
            bare(12);
            F12->setEnabled(false);
        }
        // An empty or free area has nothing to copy, but it remains a possible target, hence the
        // test for no pending copy.
        if (!Areas.CopyPending && (name.isEmpty() || isFreeName(name.toStdString()))) bare(2);
        // An area in use may not be deleted or pasted over; taking it as a copy source is still
        // allowed.
        if (PerfectGrid1->CellInt(row, 9) == 1) {
            bare(5);
            if (Areas.CopyPending) bare(2);
        }
        // A damaged area can be neither chosen nor copied from. In F2Mode 2 the paste caption
        // stays, so it can still be overwritten.
        if (PerfectGrid1->CellInt(row, 15) == 1) {
            bare(12);
            if (F2Mode == 1) bare(2);
        }
    }
    if (!PerfectGrid1->isEnabled()) {
        F2Mode = 0;
        bare(8);
        bare(12);
    }
    if (F2Mode == 0)
        for (int n = 2; n <= 7; ++n) bare(n);
    // Comes after the blanking above on purpose: an area can be added whenever there is a share,
    // even with an empty list or on a cloud row where F4 was just blanked.
    if (!Areas.ShareRoot.empty()) k[4] = QStringLiteral("F4:領域追加");
    if (Areas.ShareRoot.empty()) bare(4);
    controls::setControlHint(PerfectGrid1, hint);
    ESC->CaptionA().setCaption(k[0]);
    for (int n = 1; n <= 8; ++n) FButtons[n - 1]->CaptionA().setCaption(k[n]);
    F12->CaptionA().setCaption(k[12]);
    ShowControlHint(PerfectGrid1, HintArea);
}

// ---------------------------------------------------------------- handlers

void TServerSentakuBox::F2Click() {
    if (FKeyCaption[2] == QStringLiteral("F2:")) return;
    const int row = PerfectGrid1->FocusRow();
    const int idx = RowIndex(row);
    if (idx < 0) return;
    if (F2Mode == 1) {
        Areas.TakeCopySource(idx);
    } else if (F2Mode == 2) {
        xAnimeProgressDialog1->setCaption(QStringLiteral("コピー中"));
        xAnimeProgressDialog1->setInfoLabel(QStringLiteral("データのコピー中…"));
        xAnimeProgressDialog1->setAviFile(q(JoinPath(SystemDef.ProgramDir, "progress.avi")));
        xAnimeProgressDialog1->setCancelBtnShow(false);
        xAnimeProgressDialog1->Show(this);
        bool pasted = false;
        // The progress box has to be closed and the pending copy dropped before the exception goes
        // on to guardHandler, or the box would stay open over the message and F2 would remain in
        // paste mode.
        try {
            pasted = Areas.Paste(idx);
        } catch (...) {
            xAnimeProgressDialog1->Close();
            Areas.CancelCopy();
            throw;
        }
        xAnimeProgressDialog1->Close();
        if (pasted) {
            // The folder is copied out before the reload, because idx counts in the old list; the
            // pasted row is then found again by its folder in column 6.
            const std::string folder = Areas.Rows[static_cast<std::size_t>(idx)].PASNAME;
            LoadList(0);
            ShowList();
            for (int r = 0; r < PerfectGrid1->Rows(); ++r)
                if (PerfectGrid1->Cell(r, 6) == q(folder)) PerfectGrid1->SetFocusCell(r, 3);
        }
        raise();
    }
    PerfectGrid1->setFocus();
    SetFKeyCaptions();
}

void TServerSentakuBox::F4Click() {
    if (FKeyCaption[4] == QStringLiteral("F4:") || Areas.ShareRoot.empty()) return;
    // At the maximum the name prompt is skipped and AddArea is called with an empty name; the list
    // is not reloaded.
    if (static_cast<int>(Areas.Rows.size()) >= TServerAreaList::MaxAreas) {
        Areas.AddArea("");
        return;
    }
    controls::TInputDlgBox input(this);
    input.Mode = 0;
    input.Caption = QStringLiteral("データの領域追加");
    input.Message = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    input.Value = q(Areas.NewAreaName());
    input.MaxLength = 10;
    input.ImeMode = 0;
    input.SetCharFilter(41);
    input.HintText = QStringLiteral("ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。|ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。");
    input.Prepare(1);
    if (input.exec() != QDialog::Accepted) return;
    // AddArea returns the folder it made, or an empty string when none was added, in which case
    // the grid is left as it is.
    const std::string folder = Areas.AddArea(input.Value.toStdString());
    if (folder.empty()) return;
    LoadList(0);
    ShowList();
    for (int r = 0; r < PerfectGrid1->Rows(); ++r)
        if (PerfectGrid1->Cell(r, 6).compare(q(folder), Qt::CaseInsensitive) == 0) PerfectGrid1->SetFocusCell(r, 3);
    PerfectGrid1->setFocus();
    SetFKeyCaptions();
}

// Deletes the focused area and rebuilds the list whatever came of it, so the grid shows what is on
// the drive now.
void TServerSentakuBox::F5Click() {
    if (FKeyCaption[5] == QStringLiteral("F5:")) return;
    const int idx = RowIndex(PerfectGrid1->FocusRow());
    if (idx < 0) return;
    Areas.DeleteArea(idx);
    Refresh();
    PerfectGrid1->setFocus();
    SetFKeyCaptions();
}

// Chooses the focused area. ChosenFolder and ChosenName are filled first and emptied again on
// every refusal, so the caller finds them set only when the box closes with result 1. rec refers
// into Areas.Rows, so nothing in between may reload the list.
void TServerSentakuBox::F12Click() {
    if (FKeyCaption[12] == QStringLiteral("F12:")) return;
    const int row = PerfectGrid1->FocusRow();
    const int idx = RowIndex(row);
    if (idx < 0) return;
    const TDataSentakuRec& rec = Areas.Rows[static_cast<std::size_t>(idx)];
    ChosenFolder = rec.PASNAME;
    ChosenName = rec.ENTTEXT;
    auto clear = [this] {
        ChosenFolder.clear();
        ChosenName.clear();
    };
    // A free area that another operator holds may be having data created in it at this moment.
    if (PerfectGrid1->CellInt(row, 9) == 1 && (rec.ENTTEXT == FreeAreaName || rec.ENTTEXT == NewAreaName)) {
        ui::showInformation("この領域は、現在データが作成されている可能性があるため選択できません。");
        return clear();
    }
    std::error_code ec;
    // The list may be older than the drive. With the error_code overload a lost connection reads
    // as not a directory and leads to the message instead of an exception.
    if (!std::filesystem::is_directory(rec.PASNAME, ec)) {
        ui::showInformation("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。\r"
                            "共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。");
        return clear();
    }
    // The area's own damage already blanked F12; here a merged area is refused if any child is
    // damaged, naming the first such folder.
    for (const TDataListRec& c : rec.CHILDLIST) {
        if (c.DATA_STATUS != 1) continue;
        kyoyu::ShowStateBox(kyoyu::DamagedText,
                            {"【データフォルダ】", "　" + c.PASNAME, "", "【オペレータ】", "", "【オペレータ名】", ""});
        return clear();
    }
    done(1);
}

// Escape works in two steps: with a copy pending it just drops the copy, and the box closes with
// result 2 on the next press.
void TServerSentakuBox::ESCClick() {
    if (Areas.CopyPending) {
        Areas.CancelCopy();
        SetFKeyCaptions();
        return;
    }
    done(2);
}

// QDialog's own ways of cancelling come here too, so they also drop a pending copy first.
void TServerSentakuBox::reject() { ESCClick(); }

void TServerSentakuBox::btnListUpdateClick() {
    if (Areas.ShareRoot.empty()) return;
    // The enabled state of the cancel-search button doubles as the flag that a search is in force.
    const bool searching = btnSearchCancel->isEnabled();
    std::string question = "データリストの更新を行います。";
    if (searching) question += "検索実行中のため検索は解除されます。";
    if (!ui::askYesNo(question + "\rよろしいですか？")) return;
    xAnimeProgressDialog1->setCaption(QStringLiteral("更新中"));
    xAnimeProgressDialog1->setInfoLabel(QStringLiteral("データリストの更新中…"));
    xAnimeProgressDialog1->setCancelBtnShow(true);
    xAnimeProgressDialog1->Show(this);
    // Must precede the rebuild, as LoadList works with Areas.Conditions.
    if (searching) clearConditions();
    Refresh();
    raise();
    xAnimeProgressDialog1->Close();
    afterAction();
}

void TServerSentakuBox::btnMountClick() {
    // Network drives are mapped by the drive map of this computer, not from a dialog.
    ui::showInformation("ネットワークドライブの割り当てAPIの呼び出しに失敗しました。\rOSの機能からネットワークドライブの割り当てを行って下さい。");
    raise();
    afterAction();
}

void TServerSentakuBox::cmbDriveChange() {
    const std::string letter = cmbDrive->currentData().toString().toStdString();
    // activated also fires when the same entry is picked again; that must neither reload nor drop
    // a pending copy. After a real change the copy source belongs to the old drive, so the copy is
    // cancelled.
    if (letter != DriveLetter) {
        Areas.CancelCopy();
        DriveLetter = letter;
        Areas.SetDrive(letter);
        LoadList(0);
        ShowList();
        if (cboxDataListUpdate->isChecked() || PerfectGrid1->Rows() == 0) Refresh();
    }
    afterAction();
}

// A click on the current sort column reverses the direction, and a new column starts ascending.
// Other columns are ignored because sortKey has no key for them, and so is an empty grid.
void TServerSentakuBox::HeaderClick(int column) {
    if (column != 1 && (column < 3 || column > 7)) return;
    if (PerfectGrid1->FocusRow() < 0) return;
    if (column == SortCol)
        SortDesc = !SortDesc;
    else {
        SortCol = column;
        SortDesc = false;
    }
    LoadList(0);
    ShowList();
    afterAction();
}

// Record behind a grid row, children included: child number 1 is CHILDLIST[0]. Returns null when
// the stored numbers no longer fit. The pointer goes into Areas.Rows and must be fetched again
// after a reload or a modal dialog.
TDataListRec* TServerSentakuBox::RowRecord(int gridRow) {
    if (gridRow < 0 || gridRow >= PerfectGrid1->Rows()) return nullptr;
    const int idx = PerfectGrid1->CellInt(gridRow, 13);
    if (idx < 0 || idx >= static_cast<int>(Areas.Rows.size())) return nullptr;
    TDataSentakuRec& row = Areas.Rows[static_cast<std::size_t>(idx)];
    const int child = PerfectGrid1->CellInt(gridRow, 14);
    if (child == 0) return &row;
    return child <= static_cast<int>(row.CHILDLIST.size()) ? &row.CHILDLIST[static_cast<std::size_t>(child) - 1] : nullptr;
}

// Common end of the handlers: a dialog or button may have taken the focus, so it returns to the
// grid, the current row is focused anew and the keys are worked out again.
void TServerSentakuBox::afterAction() {
    PerfectGrid1->setFocus();
    const int row = PerfectGrid1->FocusRow();
    if (row >= 0) PerfectGrid1->SetFocusCell(row, std::max(0, PerfectGrid1->FocusCol()));
    SetFKeyCaptions();
}

void TServerSentakuBox::F1Click() {
    if (FKeyCaption[1] == QStringLiteral("F1:")) return;
    OpenHelpPage("kyoyudata.html");
    afterAction();
}

// Prints what the grid shows, since Areas.Shown carries the filter and the order along.
void TServerSentakuBox::F8Click() {
    if (FKeyCaption[8] == QStringLiteral("F8:")) return;
    if (PerfectGrid1->Rows() == 0)
        ui::showInformation("共有データリストが表示されていません。");
    else
        PrintDataSentakuList(this, Areas.Rows, Areas.Shown, true);
    afterAction();
}

// Resets the live search conditions but keeps their sort. DialogKensaku is not touched, so the
// search dialog opens next time with the conditions last used.
void TServerSentakuBox::clearConditions() {
    TDataKensakuRec& c = Areas.Conditions;
    c.JYOKENUSE = 0;
    c.DATATYPE = 0;
    c.CODETYPE = 0;
    c.DATACODE.clear();
    c.DATANAME.clear();
    c.TANTO = 0;
    c.DATAVER.clear();
    c.VERMODE = 0;
    c.SEIHINNAME.clear();
    btnSearchCancel->setEnabled(false);
}

void TServerSentakuBox::btnSearchClick(bool cancel) {
    if (cancel) {
        clearConditions();
        LoadList(0);
        ShowList();
        afterAction();
        return;
    }
    KensakuBox->setListType(1);
    KensakuBox->Record = DialogKensaku;
    KensakuBox->Prepare(1);
    if (KensakuBox->exec() == ui::mrOk) {
        DialogKensaku = KensakuBox->Record;
        KensakuBox->UpdateRecord(DialogKensaku);
        // The sort stays the live one: the dialog's record carries the sort as it was stored.
        const std::int32_t col = Areas.Conditions.SORTCOL, type = Areas.Conditions.SORTTYPE;
        Areas.Conditions = DialogKensaku;
        Areas.Conditions.SORTCOL = col;
        Areas.Conditions.SORTTYPE = type;
        LoadList(0);
        ShowList();
        btnSearchCancel->setEnabled(true);
    }
    afterAction();
}

void TServerSentakuBox::btnDataInfoClick() {
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = RowRecord(row);
    if (!rec) return;
    // The folder is kept as a copy, because rec is fetched anew after the dialog and becomes
    // invalid with the Refresh further down.
    const std::string folder = rec->PASNAME;
    InfoBox->SharedListMode = 1;
    InfoBox->Row = *rec;
    InfoBox->DataFolder = q(folder);
    InfoBox->UpdateLock = rec->UPDATE_LOCK;
    InfoBox->ReadOnly = rec->READ_ONLY;
    InfoBox->ListName = q(rec->ENTTEXT);
    InfoBox->NameEditable = 0;
    InfoBox->Prepare(1);
    const bool ok = InfoBox->exec() == ui::mrOk;
    // The dialog runs its own event loop, in which the list could have changed, so the old pointer
    // is not reused.
    rec = RowRecord(row);
    if (!rec) return afterAction();
    if (ok) {
        // The prohibitions ticked in the dialog go with the row into the list and the settings file.
        rec->UPDATE_LOCK = InfoBox->UpdateLock;
        rec->READ_ONLY = InfoBox->ReadOnly;
        PerfectGrid1->SetCell(row, 11, QString::number(rec->UPDATE_LOCK));
        PerfectGrid1->SetCell(row, 17, QString::number(rec->READ_ONLY));
        if (InfoBox->RecoverStatus == 1) {
            // What a paste cut short left beside the area goes with its status.
            const std::vector<std::string> named = datacollation::RecoverInterruptedCopy(folder, true);
            if (!named.empty()) {
                std::vector<std::string> lines{"【作業フォルダ】"};
                for (const std::string& n : named) lines.push_back("　" + n);
                kyoyu::ShowStateBox("前回の処理で退避されたデータを元の場所に戻せませんでした。\r内容を確認して下さい。", lines);
            }
            rec->DATALOCK = 0;
            Areas.Info.ConnectKind = ConnectMode;
            Areas.Info.SetDataStatus(folder, 1);
            // The grid cells are corrected by hand because no reload follows on this path;
            // otherwise SetFKeyCaptions would still see the area as taken.
            PerfectGrid1->SetCell(row, 9, QStringLiteral("0"));
            PerfectGrid1->SetPicture(row, 8, 0);
        }
        WriteBackRow(*rec);
    }
    // Tested apart from ok, so a rebuild done in the dialog is recorded even if the dialog was
    // then cancelled. The status is written back before Refresh.
    if (InfoBox->Rebuilt == 1) {
        Areas.Info.ConnectKind = ConnectMode;
        Areas.Info.SetDataStatus(folder, 1);
        rec->DATA_STATUS = 0;
        WriteBackRow(*rec);
        Refresh();
        for (int r = 0; r < PerfectGrid1->Rows(); ++r)
            if (PerfectGrid1->Cell(r, 6) == q(folder)) PerfectGrid1->SetFocusCell(r, 3);
    }
    afterAction();
}

// Collects typed characters for a jump by data code (column 1) and returns true when the key was
// used up. Space, control keys and Ctrl or Alt combinations go back to the grid.
bool TServerSentakuBox::IncSearchKey(int key, Qt::KeyboardModifiers modifiers) {
    if (PerfectGrid1->Rows() == 0 || (modifiers & (Qt::ControlModifier | Qt::AltModifier))) return false;
    // Digits, letters, the numeric pad and punctuation: their Qt codes are the (upper-case)
    // ASCII characters they type.
    if (key <= 0x20 || key > 0x7E) return false;
    IncSearchText += QChar(key);
    if (IncSearchText.size() <= txtIncSerch->maxLength()) {
        txtIncSerch->move(PerfectGrid1->x() + PerfectGrid1->width() / 10 + 4, std::max(0, PerfectGrid1->y() - 12));
        txtIncSerch->setText(IncSearchText);
        txtIncSerch->show();
        txtIncSerch->raise();
        // The wait grows with typing: from interval 0 the first key gives 500 ms, the second 1000,
        // and later ones would give 1500 but are held at 1000. start() stores the value as the new
        // interval, which is what the next key adds to.
        int interval = IncSerchTimer->interval();
        if (interval < 2000) interval += 500;
        IncSerchTimer->start(std::min(interval, 1000));
    }
    return true;
}

// Runs once typing has paused and focuses the next visible row whose code begins with the typed
// text, ignoring case.
void TServerSentakuBox::IncSerchTimerTimer() {
    if (PerfectGrid1->hasFocus() || isActiveWindow()) {
        const int rows = PerfectGrid1->Rows();
        const int focused = std::max(0, PerfectGrid1->FocusRow());
        const int n = static_cast<int>(IncSearchText.size());
        // Starts below the focused row and wraps, reaching the focused row last: with 5 rows and
        // focus on 3 the order is 4, 0, 1, 2, 3. Repeating a search therefore steps through the
        // matches. With no rows the loop body, and so the modulo, is not reached.
        for (int step = 1; step <= rows; ++step) {
            const int r = (focused + step) % rows;
            if (PerfectGrid1->isRowHidden(r)) continue;
            if (PerfectGrid1->Cell(r, 1).left(n).compare(IncSearchText, Qt::CaseInsensitive) == 0) {
                PerfectGrid1->SetFocusCell(r, 0);
                PerfectGrid1->ScrollToRow(r);
                break;
            }
        }
    }
    // Stop first: setting 0 on a running timer would make it fire without pause. The 0 also lets
    // the next search start again at 500 ms.
    IncSerchTimer->stop();
    IncSerchTimer->setInterval(0);
    IncSearchText.clear();
    txtIncSerch->hide();
}

// Both ways out, choosing and cancelling, pass here, so a pending copy and a half-typed search
// never outlive the showing, and the sort is kept either way.
void TServerSentakuBox::done(int result) {
    if (Areas.CopyPending) Areas.CancelCopy();
    IncSerchTimer->stop();
    IncSerchTimer->setInterval(0);
    IncSearchText.clear();
    txtIncSerch->hide();
    Areas.Conditions.SORTCOL = SortCol < 0 ? 0 : SortCol;
    Areas.Conditions.SORTTYPE = SortDesc ? 1 : 0;
    // Only the sort fields change in this copy of the stored record, so live conditions that were
    // cleared do not overwrite the stored ones. DialogKensaku follows only when the update reports
    // 1.
    TDataKensakuRec sort = DialogKensaku;
    sort.SORTCOL = Areas.Conditions.SORTCOL;
    sort.SORTTYPE = Areas.Conditions.SORTTYPE;
    KensakuBox->setListType(1);
    if (KensakuBox->UpdateRecordSortField(sort) == 1) {
        DialogKensaku.SORTCOL = sort.SORTCOL;
        DialogKensaku.SORTTYPE = sort.SORTTYPE;
    }
    FormBase::done(result);
}

// Passes a changed row on to Areas. Rows not on a network drive, and children whose folder holds
// no database, have nothing to write and count as done, hence true.
bool TServerSentakuBox::WriteBackRow(const TDataListRec& row) {
    TDataListRec r = row;
    if (r.NETDRIVE != 1) return true;
    if (r.GASSAN != GassanChild || holdsDatabase(r.PASNAME)) return Areas.WriteBackRow(r);
    return true;
}

bool TServerSentakuBox::SetShareState(const std::string& folder, int state) { return Areas.SetShareState(folder, state); }

void TServerSentakuBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    PerfectGrid1->setFocus();
    SetFKeyCaptions();
}

// Handles the keys on release for widgets in this window. The window() test leaves out dialogs
// opened from here, whose keys are their own, and auto-repeat is ignored so a held key acts once.
bool TServerSentakuBox::eventFilter(QObject* watched, QEvent* event) {
    // Esc, F1, F2, F4, F5, F8 and F12 act on their key-up, before the base form's keys.
    if (event->type() == QEvent::KeyRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* ke = static_cast<QKeyEvent*>(event);
        if (w && w->window() == this && !ke->isAutoRepeat() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const int key = ke->key();
            if (key == Qt::Key_Escape || key == Qt::Key_F12 || key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F4 ||
                key == Qt::Key_F5 || key == Qt::Key_F8) {
                // An Escape release that TakeEscPressed does not confirm is swallowed without
                // closing anything.
                if (key == Qt::Key_Escape && !TakeEscPressed()) return true;
                controls::guardHandler("TServerSentakuBox.FormKeyUp", [&] {
                    if (key == Qt::Key_Escape) ESCClick();
                    else if (key == Qt::Key_F12) F12Click();
                    else if (key == Qt::Key_F1) F1Click();
                    else if (key == Qt::Key_F2) F2Click();
                    else if (key == Qt::Key_F4) F4Click();
                    else if (key == Qt::Key_F5) F5Click();
                    else F8Click();
                });
                return true;
            }
        }
    }
    return FormBase::eventFilter(watched, event);
}

// The Escape press is consumed here because the release does the work. If it went on to QDialog it
// would call reject(), and one keystroke could both drop a pending copy and close the box.
void TServerSentakuBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    FormBase::keyPressEvent(event);
}
