/*
 * Supplies the pieces from which a transfer flow is put together: the server query, the file
 * names, and helpers for pacing, hooks, failure messages and leaving an FTP session. The helpers
 * keep no state and work on the run and context passed in. Local file checks use error codes, so a
 * file system error comes back as a bool instead of an exception.
 */
#include "comm/tusintransfer.h"

#include "comm/relayrequest.h"
#include "comm/tusintransferparts.h"
#include "core/accrecord.h"
#include "core/longstep.h"
#include "core/messages.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

comm::ServerInfoQuery TransferServerInfoQuery(const TTusinRun& run, bool autoRun) {
    comm::ServerInfoQuery query;
    query.processingType = run.SyoriType;
    query.oemType = OemType;
    query.appType = AppType;
    query.autoRun = autoRun;
    // The cash-book types ask with the cash-book communication ID.
    const bool cashBook = run.SyoriType >= 3 && run.SyoriType <= 10;
    // SaveTusinSettei fills index 1 in mode 2 and WEB_HOLDER in the other modes, so a saved ID is
    // used by the next query.
    query.communicationId = cashBook ? AccInf.TusinHolder[1] : AccInf.WEB_HOLDER;
    query.useEra = SystemDef.Reserve4Bit10 == 1;
    return query;
}

TTransferFiles TransferFiles(const TTusinRun& run, int slot) {
    const bool cloud = run.IsCloudType();
    // Types outside these three use the send folder. A send of type 1 yields vqacc.lzh and
    // vqacc.wen there, with vqacc.wen also the remote name; the slot's own remote folder keeps
    // equal names apart.
    const bool receive = run.SyoriType == 2 || run.SyoriType == 21 || run.SyoriType == 22;
    const std::string folder = receive ? TTusinRun::ReceiveFolderOfRun() : TTusinRun::SendFolder();
    const std::string stem = cloud ? "cpacc" : "vqacc";
    TTransferFiles f;
    f.Archive = folder + "/" + stem + ".lzh";
    f.Backup = folder + "/" + run.BackupFileName;
    f.Cipher = folder + "/" + stem + ".wen";
    f.RemoteName = stem + ".wen";
    f.RemoteFolder = "/" + comm::slotText(slot);
    return f;
}

namespace tusinparts {

void Pause(const TTransferContext& c) {
    const int ms = c.Relay.settings().stepPauseMs;
    // The window answers meanwhile.
    if (ms > 0) longstep::run([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

void Step(const TTransferContext& c, int step, TStepState state, const std::string& text) {
    // Calling an empty std::function would throw, so an unset hook is skipped.
    if (c.Hooks.Step) c.Hooks.Step(step, state, text);
}

void Guarded(const TTransferContext& c, const std::function<void()>& body) {
    // A hook that is set must call body itself, otherwise the archive or cipher step does not run.
    if (c.Hooks.Guarded)
        c.Hooks.Guarded(body);
    else
        body();
}

void CloseProgress(const TTusinRun& run) {
    if (run.CloseProgress) run.CloseProgress();
}

void LocalFailure(const TTusinRun& run, const std::string& text) {
    CloseProgress(run);
    TusinMessageYes(ui::MsgKind::Error, text);
}

void NetFailure(const TTusinRun& run, const std::string& text) {
    CloseProgress(run);
    TusinMessageOk(ui::MsgKind::Error, text);
}

std::string Framed(const std::string& text) { return comm::RelayRequests::framed(text); }

bool LocalExists(const std::string& file) {
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    return fs::exists(file, ec);
}

bool DeleteLocal(const std::string& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return true;
    return fs::remove(file, ec) && !ec;
}

void QuitQuietly(comm::FtpClient& ftp) {
    try {
        if (ftp.connected()) ftp.quit();
    } catch (const std::exception&) {
        longstep::run([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    }
    // Stands outside the try block so that the connection is dropped whether or not QUIT
    // succeeded.
    ftp.disconnect();
}

}  // namespace tusinparts
