/*
 * Sets up the state of a run, derives its folders from the system settings and the processing
 * type, compares version numbers and shows the one-button messages of the steps.
 */
#include "comm/tusinrun.h"

#include "core/accrecord.h"
#include "core/messages.h"
#include "core/sysfolders.h"

// The transaction is bound to IBDatabaseDAT, so that member has to stay declared before
// IBTransaction1.
TTusinRun::TTusinRun() : IBTransaction1(IBDatabaseDAT, db::TransactionKind::ReadCommitted) {
    DataInfo.ConnectKind = ConnectMode;
    BackupFileName = DataBackupFile;
}

std::string TTusinRun::TargetFolder() const {
    return StripTrailingDelimiter(SyoriType < 20 ? SystemDef.DataDir : CloudDataFolder);
}

std::string TTusinRun::SendFolder() { return StripTrailingDelimiter(SystemDef.WinTempDir + "/ComS"); }
std::string TTusinRun::ReceiveFolderOfRun() { return StripTrailingDelimiter(SystemDef.WinTempDir + "/ComR"); }
std::string TTusinRun::WorkArea() { return StripTrailingDelimiter(SystemDef.TempDir); }

bool NewerThan11(std::int32_t major, std::int32_t minor1, std::int32_t minor2) {
    if (major != 11) return major > 11;
    if (minor1 != 0) return minor1 > 0;
    return minor2 > 0;
}

void TusinMessageYes(ui::MsgKind kind, const std::string& text, const std::string& details) {
    ui::MessageRequest r;
    r.kind = kind;
    r.text = text;
    r.details = details;
    r.buttons = ui::MsgButtons::Custom;
    r.customButtons = {{"はい", ui::mrYes}};
    ui::showMessage(r);
}

void TusinMessageOk(ui::MsgKind kind, const std::string& text) {
    ui::MessageRequest r;
    r.kind = kind;
    r.text = text;
    ui::showMessage(r);
}
