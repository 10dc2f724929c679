/*
 * Takes a company data set from the operator's pick to an accepted, connected database, and gives
 * it back when it is dropped. The steps act on the folder in SystemDef.DataDir, so that must be
 * set before they run. ChooseData connects and checks the local copy, lets ReceiveBeforeUse fetch
 * and receive, then connects and checks again. ReleaseData runs the other way, with the cloud send
 * before the store. Retry answers lead back into the loop of ChooseData, where dataChosen tells
 * whether a data set has to be given back.
 */
#include "linkage/datachoice.h"

#include "core/TMessage2InfoRec.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/syoriform.h"
#include "core/sysutils.h"
#include "core/textroutines.h"
#include "dbupdate/updateclaim.h"
#include "linkage/dataselectcalls.h"
#include "linkage/startup.h"

#include <QCoreApplication>

namespace linkage {

namespace {

bool folderEmpty() { return TrimZenSpace(SystemDef.DataDir).empty(); }

}  // namespace

// With processingType 3 and the default major version the result is
// "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=12": name=value lines
// separated by carriage returns, with none after the last.
std::string LinkageDataChoice::SelectionParams(int processingType) const {
    return "SyoriType=" + std::to_string(processingType) + "\rJyokenSet=1\rDataType=" + std::to_string(-13) +
           "\rCodeType=" + std::to_string(0) + "\rDataVerMajor=" + requiredMajorVersion;
}

bool LinkageDataChoice::askRetry(const std::string& line1, const std::string& line2, const std::string& line3) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(3, rec);
    rec.Lines[0].Text = line1;
    rec.Lines[1].Text = line2;
    rec.Lines[2].Text = line3;
    return controls::ShowMessageBox2(rec) == ui::mrOk;
}

// A null DM gives false through the short-circuit, so a true result also proves that DM exists.
// checkRightsAndVersion relies on this and uses DM without a test.
bool LinkageDataChoice::connectCompany(bool writeInfo) {
    companyConnected = DM && DM->fnAccDatConnected(SystemDef.HostName, SystemDef.DataDir, writeInfo);
    return companyConnected;
}

// Closes the connection directly, without the fnAccDatDisconnected call that ReleaseConnected
// makes. It may be called again when nothing is connected.
void LinkageDataChoice::disconnectCompany() {
    if (DM && DM->IBDatabaseDAT.isConnected()) DM->IBDatabaseDAT.disconnect();
    companyConnected = false;
}

void LinkageDataChoice::giveUpOpening() {
    // The data set is left as the opening found it: a failed opening holds nothing.
    if (DM) DM->fnAccDatConnectFailed(SystemDef.DataDir);
    companyConnected = false;
}

void LinkageDataChoice::ReleaseConnected(bool updateList) {
    if (DM && DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(SystemDef.DataDir, true, updateList);
    companyConnected = false;
}

void LinkageDataChoice::showProgress(const std::string& caption, const std::string& line) {
    if (m_progress) m_progress->showProgress(caption, line);
}
void LinkageDataChoice::stopProgress() {
    if (m_progress) m_progress->stopProgress();
}
void LinkageDataChoice::closeProgress() {
    if (m_progress) m_progress->closeProgress();
}

// Needs a connected database. Each refusal keeps one order: stop the animation, ask, release the
// data set whatever the answer, then return Retry or Stop. After anything but Passed the caller
// has to connect again.
LinkageDataChoice::Check LinkageDataChoice::checkRightsAndVersion() {
    if (!DM->fnGetExistsOpeDefSisetu()) {
        stopProgress();
        const bool retry = askRetry(kNoRightLine, kChooseAnotherLine);
        ReleaseConnected(false);
        return retry ? Check::Retry : Check::Stop;
    }
    DM->fnGetDataBaseVer(SystemDef.DataVersion);
    if (!IsSupportedVersion(SystemDef.DataVersion, requiredVersion)) {
        stopProgress();
        const bool retry = askRetry(kOldDataLine, "データバージョン:" + requiredVersion + "以降のデータを選択して下さい。",
                                    kChooseAnotherLine);
        ReleaseConnected(false);
        return retry ? Check::Retry : Check::Stop;
    }
    // An update of the data set writes its new version before its steps are whole: the data are
    // not what the version says while it runs (another computer's, as a rule), nor after one that
    // did not end until the update is resolved.
    const dbupdate::UpdateRun run = dbupdate::ProbeUpdateRun(SystemDef.DataDir + "/" + DataFile);
    if (run.State == dbupdate::RunState::Live) {
        stopProgress();
        const std::string text = dbupdate::UpdateRunningText(run);
        // Only the first carriage return splits the text: "A\rB" gives the lines "A" and "B".
        // Without one, substr(0, npos) takes the whole text and the second line stays empty.
        const std::size_t cut = text.find('\r');
        const bool retry = askRetry(text.substr(0, cut), cut == std::string::npos ? std::string() : text.substr(cut + 1),
                                    kChooseAnotherLine);
        ReleaseConnected(false);
        return retry ? Check::Retry : Check::Stop;
    }
    if (run.State == dbupdate::RunState::Unfinished) {
        stopProgress();
        const bool retry = askRetry(kUpdateUnfinishedLine, kRunUpdateAgainLine, kChooseAnotherLine);
        ReleaseConnected(false);
        return retry ? Check::Retry : Check::Stop;
    }
    return Check::Passed;
}

bool LinkageDataChoice::ChooseData(int processingType, bool openScreen) {
    if (folderEmpty()) openScreen = true;
    SystemDef.DataVersion.clear();
    SystemDef.ProcRirekiWritten = 0;

    bool choice = false;
    bool giveBack = true;  // the first pass, and every pass after a failure on the copy in use
    bool open = openScreen;
    while (true) {
        // The flag is cleared at once, so a retry after a refused local copy does not send and
        // store the earlier data set a second time.
        if (giveBack) {
            giveBack = false;
            if (dataChosen) {
                ReleaseConnected(false);
                ReleaseData();
            }
        }

        // The preset 1 makes a skipped screen count as a choice: with openScreen false the first
        // pass takes the folder already in SystemDef.DataDir. Later passes show the screen.
        int result = 1;
        if (open) {
            result = startSelectionScreen ? startSelectionScreen(SelectionParams(processingType))
                                          : SyoriKidouProc(kDataSelectProcessName, 1, SelectionParams(processingType));
        }
        open = true;
        if (result == 1) {
            choice = true;
        } else if (dataChosen) {
            // The earlier choice stays valid: it is connected again below.
            choice = true;
            SystemDef.DataDir = previousDataFolder;
        } else {
            choice = false;
            SystemDef.DataDir.clear();
            previousDataFolder.clear();
        }
        // A cancelled screen with no earlier choice ends here, because the folder was just cleared
        // and choice is false.
        if (folderEmpty()) return choice;

        // The local copy.
        if (!connectCompany(true) || !DM->fnGetAccInfo()) {
            giveUpOpening();
            if (askRetry(kConnectFailedLine, kChooseAnotherLine)) continue;
            choice = false;
            break;
        }
        // A refused data set is given back before anything is fetched or received for it.
        const Check local = checkRightsAndVersion();
        if (local == Check::Stop) {
            choice = false;
            break;
        }
        // The earlier folder becomes current again before the screen reopens. giveBack stays
        // false, since nothing was fetched or received for the refused data set.
        if (local == Check::Retry) {
            SystemDef.DataDir = previousDataFolder;
            continue;
        }

        // No retry box is shown for this failure; the loop goes straight back to the screen.
        // ReceiveBeforeUse has already disconnected, so no ReleaseConnected is needed.
        if (ReceiveBeforeUse() <= 0) {
            SystemDef.DataDir = previousDataFolder;
            continue;
        }

        // The copy in use.
        dataChosen = true;
        showProgress("接続中", "会計データに接続中です…");
        // Both flags still false after the block mean that the operator wants another data set.
        bool passed = false;
        bool stop = false;
        try {
            if (!connectCompany(true)) {
                giveUpOpening();
                stopProgress();
                if (!askRetry(kConnectFailedLine, kChooseAnotherLine)) stop = true;
            } else {
                if (!DM->fnGetAccInfo()) {
                    giveUpOpening();
                    stopProgress();
                    if (!askRetry(kConnectFailedLine, kChooseAnotherLine)) stop = true;
                } else {
                    const Check check = checkRightsAndVersion();
                    if (check == Check::Passed) passed = true;
                    if (check == Check::Stop) stop = true;
                }
                if (!stop) previousDataFolder = SystemDef.DataDir;
            }
        } catch (...) {
            closeProgress();
            throw;
        }
        closeProgress();
        if (passed) return true;
        if (stop) {
            choice = false;
            break;
        }
        // This copy was already fetched and received, so the next pass must give it back before
        // another one is chosen.
        giveBack = true;
    }
    // Covers a Stop on the copy in use. A first choice refused on its local copy leaves dataChosen
    // false and has nothing to give back.
    if (!choice && dataChosen) ReleaseData();
    return choice;
}

// Runs after success and failure alike. processEvents can run pending handlers of the window, so
// callers must expect state to change here; without an application object it is skipped.
void LinkageDataChoice::closingSteps() {
    disconnectCompany();
    WaitWithMessages(100);
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

int LinkageDataChoice::ReceiveBeforeUse() {
    int result = -1;
    try {
        disconnectCompany();
        // The order matters: the cloud receive starts only after the fetch has succeeded. If
        // either fails, result keeps its -1.
        if (FetchKyoyuData(SystemDef.Reserve4Bit1) >= 1 && CloudShareSync(0) >= 1) result = 1;
    } catch (...) {
        closingSteps();
        throw;
    }
    closingSteps();
    return result;
}

void LinkageDataChoice::ReleaseData() {
    try {
        disconnectCompany();
        // The store depends on the send: when CloudShareSync gives -1, StoreKyoyuData is not
        // called.
        if (CloudShareSync(1) == 1) StoreKyoyuData(SystemDef.Reserve4Bit1);
    } catch (...) {
        closingSteps();
        throw;
    }
    closingSteps();
}

int LinkageDataChoice::CloudShareSync(int mode) {
    // The line is used only by the own edition's accounting application outside a terminal
    // service, for a data set with an area.
    if (OemType != 0 || ConnectMode == 2 || AppType != 0 || AccInf.CLOUD_LINE <= 0) return 1;
    // Only 1 to 9 count as failure, so a cloudShare result of 0 makes the receive return 1, while
    // 3 makes it return -1.
    auto failed = [](int r) { return r >= 1 && r <= 9; };
    if (mode == 0) {
        // The data set is marked in use before the receive starts, and a refused mark prevents the
        // receive.
        if (!MarkDataListInUse(true)) return -1;
        if (!cloudShare || failed(cloudShare(0, SystemDef.DataDir))) return -1;
        return 1;
    }
    int result = 1;
    if (!cloudShare || failed(cloudShare(1, SystemDef.DataDir))) result = -1;
    // The mark is removed even when the send failed, so a failed send does not leave the data set
    // marked in use; result still reports the failure.
    if (!MarkDataListInUse(false)) result = -1;
    return result;
}

int LinkageDataChoice::FetchKyoyuData(int option) {
    if (ConnectMode != 0 || folderEmpty()) return 1;
    return FetchSharedData(option, m_progress);
}

int LinkageDataChoice::StoreKyoyuData(int option) {
    if (ConnectMode != 0 || folderEmpty()) return 1;
    // Tested before option, so a data set that LinkageDataKensyou found damaged gives 0 and is not
    // stored, even with option 0.
    if (SystemDef.DataDamaged == 1) return 0;
    if (option == 0) return 1;
    return StoreSharedData(m_progress);
}

bool LinkageDataChoice::MarkDataListInUse(bool inUse) {
    if (folderEmpty()) return false;
    // Other connect modes have no row to change here and still get true, which lets CloudShareSync
    // go on.
    if (ConnectMode == 1) MarkDataListRowInUse(inUse);
    return true;
}

}  // namespace linkage
