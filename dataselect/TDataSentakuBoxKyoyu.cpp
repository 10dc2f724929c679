// The shared-data buttons of the data-selection screen: taking a data set of a shared server's
// area to this computer ("共有取得"), storing it back ("共有保管"), the automatic option, and the
// silent pair the choice and the cloud share use.
#include "controls/TMessageBox2.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"
#include "controls/TxPlButton.h"
#include "controls/eventguard.h"
#include "core/TMessage2InfoRec.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TServerSentakuBox.h"

#include <QCheckBox>

namespace {

// Moves shared data sets between a server's share and the working copy on this computer, either on
// a click or silently. The transfers are KyoyuDataDown and KyoyuDataUp; only an empty row takes
// another path, where btnKyoyuDataDownClick first assigns it a chosen share. Both transfers start
// from the focused grid row, go to its parent row and use column 15 there as the index into
// DataArray, so the focus must be on the wanted entry. ConnectKyoyuHandlers has to run first,
// because it creates the ServerBox used for the choice and by SetKyoyuLock.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Each '\r' starts the next line of the box, and text beyond the last of rec.Lines is dropped. A
// closing '\r' adds no line: "A\rB\r" fills two lines, then start equals the size and the loop
// ends.
void info(const std::string& text) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(2, rec);
    std::size_t line = 0, start = 0;
    while (line < rec.Lines.size() && start < text.size()) {
        const auto end = text.find('\r', start);
        rec.Lines[line++].Text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    controls::ShowMessageBox2(rec);
}

// The progress window of a transfer, closed however the transfer ends.
class Progress {
public:
    Progress(TDataSentakuBox& box, const char* caption, const char* line) : m_box(box) {
        auto* p = box.xAnimeProgressDialog1;
        p->setCaption(QString::fromUtf8(caption));
        p->setInfoLabel(QString::fromUtf8(line));
        p->setAviFile(q(JoinPath(SystemDef.ProgramDir, "progress.avi")));
        p->setCancelBtnShow(false);
        p->Show(&box);
    }
    ~Progress() {
        m_box.activateWindow();
        m_box.xAnimeProgressDialog1->Close();
    }

private:
    TDataSentakuBox& m_box;
};

}  // namespace

// To be called once per screen: a second call would create another ServerBox and connect each
// button again, so that one click ran its handler twice.
void TDataSentakuBox::ConnectKyoyuHandlers() {
    ServerBox = new TServerSentakuBox(this);
    connect(btnKyoyuDataDown, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TDataSentakuBox.btnKyoyuDataDownClick", [this] { btnKyoyuDataDownClick(); }); });
    connect(btnKyoyuDataUp, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TDataSentakuBox.btnKyoyuDataUpClick", [this] { btnKyoyuDataUpClick(); }); });
    // clicked, unlike toggled, is not raised by setChecked(), so code that merely shows the stored
    // option does not store it again.
    connect(cboxKyoyuDataAuto, &QCheckBox::clicked, this,
            [this] { controls::guardHandler("TDataSentakuBox.cboxKyoyuDataAutoClick", [this] { cboxKyoyuDataAutoClick(); }); });
}

// Returns 1 when there is nothing to do: the option is off, or the direction does not fit the
// kind, as with "download" on a row of kind 2. Otherwise the result is that of the transfer. The
// kind is read from row but the transfer uses the focused row, so row must be the focused one.
int TDataSentakuBox::AutoKyoyu(const std::string& direction, int row) {
    if (SystemDef.Reserve4Bit1 != 1) return 1;
    const int kind = GetKyoyuKind(row);
    if (direction == "upload" && kind == 2) return KyoyuDataUp(true);
    if (direction == "download" && kind == 1) return KyoyuDataDown(true);
    return 1;
}

void TDataSentakuBox::btnKyoyuDataDownClick() {
    const int row = PerfectGrid1->FocusRow();
    if (row < 0) return;
    if (GetKyoyuKind(row) != 0) {
        KyoyuDataDown(false);
    } else if (!PerfectGrid1->Cell(row, 3).isEmpty()) {
        info("選択したフォルダには既にデータが登録されています。\r");
    } else {
        const int parentRow = GetParentRow(row);
        const int idx = PerfectGrid1->CellInt(parentRow, 15);
        if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return;
        // Read before the entry's paths are rewritten below, because the record is fetched back by
        // this folder after the transfer.
        const std::string formerFolder = GetDataFolder(parentRow);
        ServerBox->DriveLetter = TrimZenSpace(SystemDef.ZenkaiDrive);
        ServerBox->Prepare(1);
        // Out of sight only: the dialog's own hide would end the modal run of this screen.
        QWidget::setVisible(false);
        const int chosen = ServerBox->exec();
        if (chosen == 1) {
            Progress progress(*this, "共有データ受信中", "共有データから受信中…");
            // Kept in the settings so that the next choice opens on the same drive.
            SystemDef.ZenkaiDrive = ServerBox->DriveLetter;
            DM->fnPutSysDef();
            TDataSentakuRec& e = DataArray[idx];
            e.NETDRIVE = 1;
            e.PASNAME = ServerBox->ChosenFolder;
            e.ENTTEXT = ServerBox->ChosenName;
            e.DISPNAME = e.ENTTEXT;
            // Derived last, since LocalPathOf is given the whole entry and must see the new share
            // in it.
            e.LOCALPATH = LocalPathOf(e, SystemDef.SysDir);
            // An exception leaves r at 0, so it ends in the same release of the share as a
            // transfer that reports 0.
            int r = 0;
            try {
                r = ListCtl.GetKyoyuData(e, 0);
            } catch (const std::exception& ex) {
                ui::showWarning(ex.what());
            }
            // Not taken out: a mark of ours goes, a share that another installation holds keeps its.
            if (r == 0) Check.Info.ReleaseShare(e.PASNAME, e.LOCALPATH);
            ListCtl.GetDataListRecordByFolder(formerFolder, e);
            RedrawEntry(parentRow);
            PerfectGrid1->SetFocusCell(parentRow, 3);
        }
        m_focusOnShow = false;
        show();
        m_focusOnShow = true;
    }
    raise();
    SetFKeyCaptions();
}

void TDataSentakuBox::btnKyoyuDataUpClick() {
    const int row = PerfectGrid1->FocusRow();
    if (row < 0 || GetKyoyuKind(row) != 2) return;
    KyoyuDataUp(false);
    raise();
    SetFKeyCaptions();
}

void TDataSentakuBox::cboxKyoyuDataAutoClick() {
    // This is the flag AutoKyoyu tests; any value other than 1 turns the automatic transfers off.
    SystemDef.Reserve4Bit1 = cboxKyoyuDataAuto->isChecked() ? 1 : 0;
    // The option is the operator's: it is stored with the operator's settings.
    if (DM) DM->fnPutSysDef();
    PerfectGrid1->setFocus();
    SetFKeyCaptions();
}

namespace {

// The parent grid row and the rows of its children directly below it.
template <class Fn>
void forEntryRows(DataListGrid* grid, int parentRow, Fn fn) {
    const QString idx = grid->Cell(parentRow, 15);
    fn(parentRow);
    // Stops at the first row that is not a child with the same index. With a parent at row 4 and
    // index 2, children at rows 5 and 6 and index 3 at row 7, fn runs for 4, 5 and 6.
    for (int r = parentRow + 1; r < grid->Rows() && grid->Cell(r, 15) == idx && grid->CellInt(r, 14) == GassanChild; ++r) fn(r);
}

}  // namespace

// silent drops the question and is passed on to the transfer, but the progress window and the
// warning for an exception still appear. A result of 0 covers a refusal, a bad index and a failure
// alike.
int TDataSentakuBox::KyoyuDataDown(bool silent) {
    const int row = PerfectGrid1->FocusRow();
    if (row < 0) return 0;
    if (!silent && !ui::askYesNo("共有データの取得を行います。よろしいですか？")) return 0;
    const int parentRow = GetParentRow(row);
    const int idx = PerfectGrid1->CellInt(parentRow, 15);
    if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return 0;
    TDataSentakuRec& e = DataArray[idx];
    int r = 0;
    {
        Progress progress(*this, "共有データ受信中", "共有データから受信中…");
        try {
            r = ListCtl.GetKyoyuData(e, silent ? 1 : 0);
        } catch (const std::exception& ex) {
            ui::showWarning(ex.what());
            r = 0;
        }
        if (r == 1) {
            RedrawEntry(parentRow);
            forEntryRows(PerfectGrid1, parentRow, [this](int g) {
                // Done after RedrawEntry, on the parent and each child row. KyoyuDataUp sets the
                // opposite pair, "0" and picture 2.
                PerfectGrid1->SetCell(g, 11, QStringLiteral("1"));
                PerfectGrid1->SetPicture(g, 9, 0);
            });
            PerfectGrid1->SetFocusCell(parentRow, 3);
        } else {
            // The working copy is not the taken one; the share's own mark is the holder's.
            Check.Info.SetShareStatus(GetDataFolder(parentRow), 1);
        }
    }
    return r;
}

// The order is verification, question, transfer, so the operator is not asked to confirm a store
// that damaged data would stop.
int TDataSentakuBox::KyoyuDataUp(bool silent) {
    const int row = PerfectGrid1->FocusRow();
    if (row < 0) return 0;
    const int parentRow = GetParentRow(row);
    const int idx = PerfectGrid1->CellInt(parentRow, 15);
    if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return 0;
    TDataSentakuRec& e = DataArray[idx];
    const std::string folder = GetDataFolder(parentRow);
    if (DM->DataKensyou(SystemDef.HostName, folder, false, silent) == 0) {
        e.DATA_STATUS = 1;
        DataListRefresh(parentRow);
        return 0;
    }
    if (e.GASSAN == GassanMerged || e.GASSAN == GassanMergedBranch) {
        bool damaged = false;
        auto check = [&](TDataListRec& r) {
            // A record already marked damaged is not verified again. The verification here is
            // silent because one message below speaks for the whole merged set.
            if (r.DATA_STATUS == 1 || DM->DataKensyou(SystemDef.HostName, LocalPathOf(r, SystemDef.SysDir), false, true) == 0) {
                r.DATA_STATUS = 1;
                damaged = true;
            }
        };
        check(e);
        // Goes on after a damaged record, so that every damaged child is marked before the rows
        // are redrawn.
        for (TDataListRec& c : e.CHILDLIST) check(c);
        if (damaged) {
            RedrawEntry(parentRow);
            // In silent mode the returned 0 is the only sign to the caller that the store was
            // refused.
            if (!silent) {
                controls::TMessage2InfoRec rec;
                controls::InitMessage2InfoRec(2, rec);
                rec.Lines[0].Text = "合算・分散データに破損したデータが存在するため、共有データの保管を中止します。";
                rec.Lines[1].Text = "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
                rec.Lines[2].Text = "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。";
                controls::ShowMessageBox2(rec);
            }
            return 0;
        }
    }
    if (!silent && !ui::askYesNo("共有データの保管を行います。よろしいですか？")) return 0;
    int r = 0;
    {
        Progress progress(*this, "共有データ送信中", "共有データへ送信中…");
        try {
            r = ListCtl.PutKyoyuData(e, silent ? 1 : 0);
        } catch (const std::exception& ex) {
            ui::showWarning(ex.what());
            r = 0;
        }
        if (r == 1)
            forEntryRows(PerfectGrid1, parentRow, [this](int g) {
                PerfectGrid1->SetCell(g, 11, QStringLiteral("0"));
                PerfectGrid1->SetPicture(g, 9, 2);
            });
    }
    return r;
}

// element is an index into DataArray, not a grid row; one out of range is ignored. A merged entry
// passes the lock to its children, so parent and children stay in the same state.
void TDataSentakuBox::SetKyoyuLock(int taken, int element) {
    if (element < 0 || element >= static_cast<int>(DataArray.size())) return;
    TDataSentakuRec& e = DataArray[element];
    // taken 1 gives state 2 and anything else gives 1, the value a failed take also writes to the
    // working copy.
    const std::uint8_t state = taken == 1 ? 2 : 1;
    auto lock = [&](TDataListRec& r) {
        r.KYOYULOCK = taken;
        WriteDataListRow(r);
        // The same state goes to two places: here under the local working path, and below under
        // the share's own path.
        Check.Info.SetShareStatus(LocalPathOf(r, SystemDef.SysDir), state);
        ServerBox->SetShareState(r.PASNAME, state);
    };
    lock(e);
    if (e.GASSAN == GassanMerged || e.GASSAN == GassanMergedBranch)
        for (TDataListRec& c : e.CHILDLIST) lock(c);
}

// True also means that nothing was needed: a server mode, no focused row, or a kind other than 1.
bool TDataSentakuBox::SyncKyoyuData() {
    if (ConnectMode != 0) return true;
    const int row = PerfectGrid1->FocusRow();
    if (row < 0 || GetKyoyuKind(row) != 1) return true;
    // The take must come first, and a result of 0 or less skips the store. The store finds the
    // same entry because a successful take puts the focus on its parent row.
    return KyoyuDataDown(true) > 0 && KyoyuDataUp(true) > 0;
}
