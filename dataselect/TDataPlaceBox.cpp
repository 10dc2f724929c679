/*
 * Maintains the list of data folders: naming an unused place, renaming it, giving it up and
 * changing the order. Store.Places is the list behind the grid, and grid row i shows entry i, so
 * both must keep the same order. Prepare loads the store and fills the grid; each action then
 * changes an entry, sets its State, calls Store.StoreChanges at once and brings the grid and
 * captions up to date. The captions of the F buttons also serve as state: keyReleaseEvent reads
 * them to decide whether a key does anything.
 */
#include "dataselect/TDataPlaceBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/editsupport.h"
#include "dataselect/datalistrec.h"
#include "controls/TxPlButton.h"
#include "controls/eventguard.h"
#include "core/TMessage2InfoRec.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Splits the text at each '\r' into the message lines: "a\rb" fills Lines[0] with "a" and Lines[1]
// with "b". Pieces beyond the size of rec.Lines are dropped.
void inform(const std::string& text) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(2, rec);
    std::size_t line = 0, start = 0;
    while (line < rec.Lines.size()) {
        const auto end = text.find('\r', start);
        rec.Lines[line++].Text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    controls::ShowMessageBox2(rec);
}

}  // namespace

TDataPlaceBox::TDataPlaceBox(QWidget* parent) : FormBase(parent) {
    setObjectName(QStringLiteral("DataPlaceBox"));
    setWindowTitle(QStringLiteral("データの場所の設定"));
    setFixedSize(s(560), s(440));
    PerfectGrid1 = new QTableWidget(0, 3, this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->setHorizontalHeaderLabels({QStringLiteral("No"), QStringLiteral("名称"), QStringLiteral("フォルダパス")});
    PerfectGrid1->verticalHeader()->hide();
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PerfectGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    PerfectGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The folders of the places differ only in their last characters ("…\DATA01", "…\DATA02"):
    // the folder column takes the rest of the width, and a path too long for it is shortened in
    // the middle so that its ending stays in sight.
    PerfectGrid1->setColumnWidth(0, s(40));
    PerfectGrid1->setColumnWidth(1, s(160));
    PerfectGrid1->horizontalHeader()->setStretchLastSection(true);
    PerfectGrid1->setTextElideMode(Qt::ElideMiddle);
    PerfectGrid1->setGeometry(s(12), s(12), s(536), s(300));
    // setCaptions uses the buttons created further down. That works because the grid has no rows
    // yet, so its current cell cannot change before they exist.
    connect(PerfectGrid1, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { setCaptions(); });
    HintArea = new QPlainTextEdit(this);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setGeometry(s(12), s(318), s(536), s(60));
    HintMemo = HintArea;
    QString hint = QStringLiteral("データ管理フォルダの情報を管理します。|[F2]で新規作成、[F3]で名称変更、[F5]で削除します。（例外：\"ﾄﾞﾗｲﾌﾞ:\\ZELMARZAIMU\\DATA\"行の削除は禁止）\r\n[上へ][下へ]でリストの並べ替えが行えます。");
    // For these two OEM types the hint names the folder in ServerDir instead of the built-in one.
    if (OemType == 1 || OemType == 2)
        hint.replace(QStringLiteral("\\ZELMARZAIMU\\DATA"), q(text::asciiUpper(ServerDir)), Qt::CaseInsensitive);
    controls::setControlHint(PerfectGrid1, hint);
    auto button = [&](const char* name, int x) {
        auto* b = new controls::TxPlButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // The buttons never take the focus, so after a click the keyboard still works on the grid.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(s(x), s(392), s(80), s(32));
        return b;
    };
    btnF2 = button("btnF2", 12);
    btnF3 = button("btnF3", 96);
    btnF5 = button("btnF5", 180);
    btnUp = button("btnUp", 264);
    btnDown = button("btnDown", 348);
    btnOK = button("btnOK", 458);
    btnOK->CaptionA().setCaption(QStringLiteral("閉じる"));
    // Closing has nothing left to save: every action has already called Store.StoreChanges.
    btnOK->setModalResult(ui::mrOk);
    controls::setControlHint(btnOK, QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    connect(btnF2, &controls::TxPlButton::clicked, this, [this] { controls::guardHandler("TDataPlaceBox.F2Click", [this] { F2Click(); }); });
    connect(btnF3, &controls::TxPlButton::clicked, this, [this] { controls::guardHandler("TDataPlaceBox.F3Click", [this] { F3Click(); }); });
    connect(btnF5, &controls::TxPlButton::clicked, this, [this] { controls::guardHandler("TDataPlaceBox.F5Click", [this] { F5Click(); }); });
    connect(btnUp, &controls::TxPlButton::clicked, this, [this] { controls::guardHandler("TDataPlaceBox.btnUpClick", [this] { Move(-1); }); });
    connect(btnDown, &controls::TxPlButton::clicked, this, [this] { controls::guardHandler("TDataPlaceBox.btnDownClick", [this] { Move(1); }); });
    InputBox = new controls::TInputDlgBox(this);
    InitPeriodControls();
    Initialized = true;
}

// Reloads the Store that the grid uses, with the opposite flag to Prepare, and does not refill the
// grid. Call Prepare before showing the dialog afterwards.
QString TDataPlaceBox::GetPlaceNames() {
    Store.Load(true);
    return q(Store.GetPlaceNames());
}

// Must run before the dialog is shown, as the constructor leaves the grid empty. The argument is
// not used.
void TDataPlaceBox::Prepare(int) {
    Store.Load(false);
    fillGrid();
    // Starts on the place now in use, or on the first row when it is not in the list.
    const int current = Store.IndexOfPlace(SystemDef.ServerDataPlace);
    if (PerfectGrid1->rowCount() > 0) PerfectGrid1->setCurrentCell(current >= 0 ? current : 0, 1);
    // Needed besides the signal, which does not fire when the grid is empty or the current cell
    // stays the same.
    setCaptions();
    PositionPending = false;
}

// Rebuilds all rows from Store.Places. setItem takes ownership of the new item and deletes the one
// it replaces, so item pointers must not be kept across this call.
void TDataPlaceBox::fillGrid() {
    PerfectGrid1->setRowCount(static_cast<int>(Store.Places.size()));
    for (int i = 0; i < static_cast<int>(Store.Places.size()); ++i) {
        const TDataPlaceRec& p = Store.Places[i];
        auto* no = new QTableWidgetItem(QString::number(i + 1));
        no->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        no->setData(Qt::UserRole, p.REC);
        PerfectGrid1->setItem(i, 0, no);
        PerfectGrid1->setItem(i, 1, new QTableWidgetItem(q(p.NAME)));
        PerfectGrid1->setItem(i, 2, new QTableWidgetItem(q(p.PATH)));
    }
}

int TDataPlaceBox::currentRow() const { return PerfectGrid1->currentRow(); }

// Returns null for -1, which is what currentRow gives without a selection, and for rows past the
// end. The pointer leads into the Places vector, so it must not be used after the store is
// reloaded.
TDataPlaceRec* TDataPlaceBox::entryOfRow(int row) {
    if (row < 0 || row >= static_cast<int>(Store.Places.size())) return nullptr;
    return &Store.Places[row];
}

// Resets the captions to the bare key names, which mean not available, then adds a text for what
// the current entry allows. An unnamed entry offers only F2. A named one offers F3, and F5 as well
// unless its REC is 0.
void TDataPlaceBox::setCaptions() {
    btnF2->CaptionA().setCaption(QStringLiteral("F2:"));
    btnF3->CaptionA().setCaption(QStringLiteral("F3:"));
    btnF5->CaptionA().setCaption(QStringLiteral("F5:"));
    btnUp->CaptionA().setCaption(QStringLiteral("上へ"));
    btnDown->CaptionA().setCaption(QStringLiteral("下へ"));
    const int row = currentRow();
    const TDataPlaceRec* p = entryOfRow(row);
    if (p) {
        if (p->REC != 0) btnF5->CaptionA().setCaption(QStringLiteral("F5:削除"));
        if (!p->NAME.empty()) {
            btnF3->CaptionA().setCaption(QStringLiteral("F3:名称変更"));
        } else {
            btnF2->CaptionA().setCaption(QStringLiteral("F2:新規作成"));
            // Takes back the delete caption that the REC test above may have set, since an unnamed
            // entry has nothing to delete.
            btnF5->CaptionA().setCaption(QStringLiteral("F5:"));
        }
    }
    const int rows = PerfectGrid1->rowCount();
    // With three rows, row 0 can only go down, row 2 only up and row 1 both ways; without a
    // current row both buttons are off.
    btnUp->setEnabled(rows > 1 && row > 0);
    btnDown->setEnabled(rows > 1 && row >= 0 && row < rows - 1);
}

// Asks for a name and returns true only when one was entered and confirmed. On false the callers
// stop without changing the entry.
bool TDataPlaceBox::askName(const QString& caption, const QString& message, const QString& value, const QString& hint,
                            QString& name) {
    InputBox->Mode = 0;
    InputBox->Caption = caption;
    InputBox->Message = message;
    InputBox->MessageColor = palette().color(QPalette::WindowText);
    InputBox->Value = value;
    InputBox->MaxLength = 20;
    InputBox->ImeMode = controls::imHira;
    InputBox->HintText = hint;
    InputBox->SetCharFilter(0);
    InputBox->Prepare(1);
    if (InputBox->exec() != ui::mrOk) {
        PerfectGrid1->setFocus();
        return false;
    }
    // The name column holds 20 characters of at most 40 bytes.
    name = q(CutToNameColumn(TrimZenSpace(InputBox->Value.toStdString())));
    // Tested after trimming and cutting, so the check applies to the text that would really be
    // stored.
    if (name.isEmpty()) {
        inform("名称が入力されていません。");
        return false;
    }
    return true;
}

// Puts an unnamed entry into use. The folder must exist before the name is stored, so a failed
// creation leaves the entry unnamed.
void TDataPlaceBox::F2Click() {
    TDataPlaceRec* p = entryOfRow(currentRow());
    if (!p || !p->NAME.empty()) return;
    QString name;
    if (!askName(QStringLiteral("新規作成"), QStringLiteral("新しく作成するデータ管理フォルダの名称を入力して下さい。"), {},
                 QStringLiteral("新しく作成するデータ管理フォルダの名称を入力します。"), name))
        return;
    // An existing folder is not an error: the user is told and the entry is named all the same.
    // Otherwise the place is checked before MkDir, and the short-circuit keeps MkDir from being
    // called for a path that is not allowed.
    if (DM->DExist(p->PATH, ConnectMode)) {
        inform("既にデータサーバーにフォルダが作成されています。");
    } else if (!TDataPlaceStore::IsPlaceFolderAllowed(p->PATH) || !DM->MkDir(p->PATH, ConnectMode)) {
        // A folder outside the data root is never created.
        inform("データサーバーへフォルダの作成に失敗しました。");
        return;
    }
    p->NAME = name.toStdString();
    // State records the kind of change and is set before StoreChanges: 1 here, 2 for a rename or a
    // move, 9 for a deletion.
    p->State = 1;
    Store.StoreChanges();
    PerfectGrid1->item(currentRow(), 1)->setText(name);
    PerfectGrid1->setFocus();
    setCaptions();
}

// Changes only the name kept for the place; PATH stays as it is. The input starts with the present
// name.
void TDataPlaceBox::F3Click() {
    TDataPlaceRec* p = entryOfRow(currentRow());
    if (!p || p->NAME.empty()) return;
    QString name;
    if (!askName(QStringLiteral("名称の変更"), QStringLiteral("データ管理フォルダの名称を入力して下さい。"), q(p->NAME),
                 QStringLiteral("データ管理フォルダの管理名称を変更します。"), name))
        return;
    p->NAME = name.toStdString();
    p->State = 2;
    Store.StoreChanges();
    PerfectGrid1->item(currentRow(), 1)->setText(name);
    setCaptions();
}

// Gives up a named place. The entry with REC 0 is refused here as well as in the captions, so the
// rule does not rest on the button text alone.
void TDataPlaceBox::F5Click() {
    TDataPlaceRec* p = entryOfRow(currentRow());
    if (!p || p->NAME.empty() || p->REC == 0) return;
    // Stays false only if the query succeeds and none of the listed folders exists. A row of
    // DATALIST_EX whose folder is gone does not block the deletion, and the loop stops at the
    // first folder found.
    bool holdsData = false;
    try {
        db::TransactionGuard guard(DM->IBTransactionDEF);
        db::Statement st(DM->IBTransactionDEF, "SELECT PASNAME FROM DATALIST_EX WHERE (DATAPLACEREC=:REC) ORDER BY REC");
        st.setInt("REC", p->REC);
        st.execute();
        while (!holdsData && st.fetch()) holdsData = DM->DExist(st.field(0).asString(), ConnectMode);
        st.close();
        guard.commit();
    } catch (const std::exception&) {
        // When the check itself fails, the place is treated as holding data, so an error can never
        // lead to a deletion.
        holdsData = true;
    }
    if (holdsData) {
        inform("このフォルダ配下には会計データが存在しているため削除することが出来ません。\rどうしても削除を行いたい場合は、配下の会計データをすべて削除してから処理して下さい。");
        return;
    }
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(3, rec);
    rec.Lines[0].Text = "[" + p->NAME + "]を削除します。よろしいですか？";
    if (controls::ShowMessageBox2(rec) != ui::mrOk) return;
    // The entry stays in Store.Places with its path and only loses its name. Its row therefore
    // remains in the grid, and setCaptions offers F2 on it again.
    p->NAME.clear();
    p->State = 9;
    Store.StoreChanges();
    PerfectGrid1->item(currentRow(), 1)->setText({});
    setCaptions();
}

// Swaps the current entry with its neighbour, where delta is -1 for up and 1 for down, and stores
// the new order.
void TDataPlaceBox::Move(int delta) {
    const int row = currentRow();
    const int target = row + delta;
    // The test on row is needed besides the one on target: without a selection row is -1, and
    // moving down would give the valid target 0 but swap with index -1.
    if (row < 0 || target < 0 || target >= static_cast<int>(Store.Places.size())) return;
    std::swap(Store.Places[row], Store.Places[target]);
    for (int i = 0; i < static_cast<int>(Store.Places.size()); ++i) {
        // Numbers the entries from 1 and marks only those whose number changed. Moving the first
        // of 1, 2, 3 down gives 2, 1, 3: the first two are renumbered and marked, the third is
        // left alone.
        if (Store.Places[i].ORDERKBN != i + 1) {
            Store.Places[i].ORDERKBN = i + 1;
            Store.Places[i].State = 2;
        }
    }
    Store.StoreChanges();
    fillGrid();
    // The selection follows the moved entry, so pressing the button again moves the same place
    // further.
    PerfectGrid1->setCurrentCell(target, 1);
    setCaptions();
}

// F2, F3 and F5 act through the buttons, so keyboard and mouse take the same path. A bare caption
// such as "F2:" means the action is not available and the key is ignored.
void TDataPlaceBox::keyReleaseEvent(QKeyEvent* event) {
    auto captionOf = [](controls::TxPlButton* b) { return b->CaptionA().Caption(); };
    switch (event->key()) {
    case Qt::Key_F2:
        if (captionOf(btnF2) != QStringLiteral("F2:")) btnF2->Click();
        return;
    case Qt::Key_F3:
        if (captionOf(btnF3) != QStringLiteral("F3:")) btnF3->Click();
        return;
    case Qt::Key_F5:
        if (captionOf(btnF5) != QStringLiteral("F5:")) btnF5->Click();
        return;
    case Qt::Key_F4:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    // These keys have no action here and are accepted so that they do not reach FormBase.
    case Qt::Key_F12: event->accept(); return;
    default: FormBase::keyReleaseEvent(event);
    }
}
