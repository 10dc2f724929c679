// TfmDataTusin: the deletion of data on the relay server or the cloud share (F5, the cash-book
// receive and the master send). Nothing local is touched.
#include "comm/TfmDataTusin.h"

#include "comm/TfmTusinSettiPas.h"
#include "comm/relayrequests.h"
#include "comm/tusinrun.h"
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"
#include "controls/TxPlButton.h"
#include "core/accrecord.h"
#include "core/messages.h"
#include "core/textroutines.h"

#include <QLabel>
#include <QTableWidget>

#include <filesystem>

namespace {

std::string framed(const std::string& text) { return comm::RelayRequests::framed(text); }

bool cellBlank(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return !item || TrimZenSpace(item->text().toStdString()).empty();
}

// The question before a deletion the clerk asked for; anything but Yes keeps the data, and it
// starts on No, so that an Enter too many deletes nothing.
bool askDeletion() {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Confirmation;
    r.text = framed("選択した中継サーバーのデータを削除します。実行しますか？");
    r.buttons = ui::MsgButtons::YesNo;
    r.defaultResult = ui::mrNo;
    return ui::showMessage(r) == ui::mrYes;
}

}  // namespace

// One deletion request with the progress dialog over the screen; true on "000" (every failure
// has shown its message).
static bool requestDeletion(TfmDataTusin& form, const std::string& code, const std::string& id, int slot) {
    controls::TxAnimeProgressDialog& progress = *form.xAnimeProgressDialog1;
    progress.setCaption(QStringLiteral("削除中"));
    progress.setInfoLabel(QStringLiteral("データ削除中…"));
    progress.setAviFile(QString::fromStdString((std::filesystem::path(SystemDef.ProgramDir) / "progress.avi").string()));
    progress.Show(&form);
    form.setCursor(Qt::WaitCursor);
    const bool done =
        form.Relay->request(comm::RelayStep::Delete, comm::slotRequest(code, form.Relay->settings().installationId, id, slot))
            .has_value();
    progress.Close();
    form.unsetCursor();
    return done;
}

void TfmDataTusin::DeleteServerData() {
    const int row = FocusedRow();
    if (row < 0 || row >= 10 || row >= PerfectGrid1->rowCount()) return;
    const bool cloud = Run.SyoriType >= 20;
    comm::TRelaySlotInfo& slot = Relay->serverInfo().Slots[row];
    if (cloud) {
        if (cellBlank(PerfectGrid1, row, 2)) return;
        if (slot.UseStatus == "2") {
            TusinMessageOk(ui::MsgKind::Information, "現在使用中のため削除できません。 ");
            return;
        }
        delete ReleaseDialog;
        ReleaseDialog = new TfmTusinSettiPas(this);
        ReleaseDialog->Label2->setText(QString::fromStdString(slot.SlotPassword));
        ReleaseDialog->PositionPending = false;
        if (ReleaseDialog->exec() != 1) return;
    } else {
        if (cellBlank(PerfectGrid1, row, 1)) {
            TusinMessageYes(ui::MsgKind::Information, framed("選択したフォルダには、データは存在しません。"));
            return;
        }
        if (!askDeletion()) return;
    }
    if (!requestDeletion(*this, cloud ? "1753" : "1750", AccInf.WEB_HOLDER, row + 1)) return;
    const int last = cloud ? 7 : 6;
    for (int c = 1; c <= last; ++c)
        if (QTableWidgetItem* item = PerfectGrid1->item(row, c)) item->setText(QString());
    // The slot is free now: a second F5 on it finds nothing to delete.
    slot.DataName.clear();
    activateWindow();
    Run.SetTopmost(false);
    if (cloud) {
        F[4]->setEnabled(false);
        TusinMessageYes(ui::MsgKind::Information, framed("クラウドシェアのデータを削除しました。"));
        if (row + 1 == AccInf.CLOUD_LINE) CurrentAreaName.clear();
    } else {
        TusinMessageYes(ui::MsgKind::Information, framed("中継サーバーのデータを削除しました。"));
    }
}

bool TfmDataTusin::DeleteCashBookData(int SlotKind) {
    if (SlotKind < 0 || SlotKind > 2) return false;
    const bool check = Run.SyoriType == 8;
    const int row = SlotKind;
    if (check && (row >= PerfectGrid1->rowCount() || cellBlank(PerfectGrid1, row, 1))) {
        TusinMessageYes(ui::MsgKind::Information, framed("選択したフォルダには、データは存在しません。"));
        return false;
    }
    // F5 of the server check deletes what the clerk picked: it asks as the relay-slot deletion
    // does. The deletions after a receive and before a master send were agreed to already.
    if (check && !askDeletion()) return false;
    const std::string& holder = m_runCashBookHolder.empty() ? AccInf.TusinHolder[1] : m_runCashBookHolder;
    if (!requestDeletion(*this, "1750", holder, SlotKind + 1)) return false;
    Relay->serverInfo().Slots[SlotKind].DataName.clear();
    if (check) {
        for (int c = 1; c <= 6; ++c)
            if (QTableWidgetItem* item = PerfectGrid1->item(row, c)) item->setText(QString());
        activateWindow();
        Run.SetTopmost(false);
        TusinMessageYes(ui::MsgKind::Information, framed("中継サーバーのデータを削除しました。"));
    }
    return true;
}
