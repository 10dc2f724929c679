#pragma once
// The data send and receive of the communication screen: a data set backed up, archived,
// enciphered and put by FTP into a relay slot (type 1) or the data set's cloud-share area (type
// 20), and the way back (types 2, 21 and 22), with the relay web host's start and completion
// notices. The flows are logic; what they show on the screen (the step box, the screen's enabled
// state, the Esc guard of the archive and cipher steps, a changed slot row) goes through hooks.
#include "comm/relayrequests.h"
#include "comm/tusinrun.h"

#include <functional>
#include <string>

enum class TStepState { Waiting, Running, Finished };

struct TTransferHooks {
    // Shows the step box with step 1 running: the receive texts when receive is set, the fifth
    // step when step5 is set, caption when not empty.
    std::function<void(bool receive, bool step5, const std::string& caption)> OpenWait;
    std::function<void(int step, TStepState state, const std::string& text)> Step;
    std::function<void()> CloseWait;
    // The screen (and for the receive its F12 and F5) disabled while a flow runs.
    std::function<void(bool enabled)> EnableScreen;
    // Runs an archive or cipher step with Esc kept from the screen; empty: runs it directly.
    std::function<void(const std::function<void()>&)> Guarded;
    // The slot of a row (0-based) changed in the server information.
    std::function<void(int row)> SlotChanged;
};

struct TTransferContext {
    TTusinRun& Run;
    comm::RelayRequests& Relay;
    TTransferHooks Hooks;
    bool AutoRun = false;
    std::string WaitCaption;  // the cloud-share send's step box caption (empty: its own)
};

// The server-information query of the run's type, as the screen asks it.
comm::ServerInfoQuery TransferServerInfoQuery(const TTusinRun& run, bool autoRun);

// TfmDataTusin.SendData: 0 sent, 1 not sent (cancelled, or failed after its message).
int SendData(TTransferContext& c);

// TfmDataTusin.ReceiveData: 0 received, 1 not received (cancelled, or failed after its message
// where there is one).
int ReceiveData(TTransferContext& c);

// The names of a transfer's files: the remote name and the three local files of the send or
// receive folder.
struct TTransferFiles {
    std::string Archive, Backup, Cipher, RemoteName, RemoteFolder;
};
TTransferFiles TransferFiles(const TTusinRun& run, int slot);
