/*
 * Opens, identifies and releases the company database that DM shares with the rest of the program,
 * for the length of a communication run. Connecting, disconnecting and reconnecting take their
 * folder from runFolder, so SyoriType and CloudDataFolder must not change in between. These three
 * also finish by committing whatever is still active on IBTransactionDEF.
 */
#include "comm/tusincompany.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/messages.h"

#include "core/sysfolders.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kConnectWarning = "　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n ";

// A failed commit is swallowed so that the result the caller has already worked out stands.
void endDefTransaction() {
    try {
        if (DM->IBTransactionDEF.isActive()) DM->IBTransactionDEF.commit();
    } catch (const std::exception&) {
    }
}

// SyoriType 19 still uses the current data folder; 20 and above use the cloud folder.
std::string runFolder(const TTusinRun& run) { return run.SyoriType < 20 ? SystemDef.DataDir : run.CloudDataFolder; }

}  // namespace

std::uint8_t ConnectCompanyData(TTusinRun& run, std::uint8_t automatic, bool& releaseOnClose) {
    std::uint8_t result = automatic;
    // When already connected, AccInf is not loaded again, releaseOnClose keeps its value and
    // automatic is returned as it came.
    run.CompanyReady = DM->IBDatabaseDAT.isConnected();
    if (!DM->IBDatabaseDAT.isConnected()) {
        if (DM->fnAccDatConnected(SystemDef.HostName, runFolder(run), true)) {
            run.CompanyReady = true;
            if (!DM->fnGetAccInfo()) {
                TusinMessageOk(ui::MsgKind::Warning, kConnectWarning);
                run.CompanyReady = false;
                result = 0;
            }
            // Checked even after fnGetAccInfo failed. A missing default facility gives 0 without a
            // warning here and leaves CompanyReady as it is.
            if (!DM->fnGetExistsOpeDefSisetu()) {
                releaseOnClose = true;
                result = 0;
            }
        } else {
            TusinMessageOk(ui::MsgKind::Warning, kConnectWarning);
            result = 0;
        }
    }
    endDefTransaction();
    return result;
}

bool CompanyConnectedTo(const std::string& folder) {
    if (!DM->IBDatabaseDAT.isConnected()) return false;
    std::string name = DM->IBDatabaseDAT.databaseName();
    // "host:path" through the server; a local path has no colon on this system.
    if (const auto colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
    std::error_code ec;
    // weakly_canonical resolves links and dot parts, so two spellings of one path compare equal.
    // The second call overwrites ec, but a failure here yields an empty path, which cannot equal
    // the data file's path.
    const fs::path connected = fs::weakly_canonical(fs::path(name), ec);
    const fs::path named = fs::weakly_canonical(fs::path(StripTrailingDelimiter(folder)) / DataFile, ec);
    return !ec && connected == named;
}

std::uint8_t DisconnectCompanyData(TTusinRun& run) {
    std::uint8_t result = 1;
    try {
        if (DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(runFolder(run), true, false);
    } catch (const std::exception&) {
        result = 0;
    }
    endDefTransaction();
    return result;
}

// For SyoriType 20 and above the cloud folder is reconnected, yet a failure clears
// SystemDef.DataDir all the same.
void ReconnectAtClose(TTusinRun& run) {
    if (!DM->IBDatabaseDAT.isConnected()) {
        if (DM->fnAccDatConnected(SystemDef.HostName, runFolder(run), true)) {
            if (!DM->fnGetAccInfo()) {
                TusinMessageOk(ui::MsgKind::Warning, kConnectWarning);
                SystemDef.DataDir.clear();
            }
            // The hosting menu's notices are not installed in this system.
        } else {
            TusinMessageOk(ui::MsgKind::Warning, kConnectWarning);
            SystemDef.DataDir.clear();
        }
    }
    endDefTransaction();
}
