#pragma once
// Pieces that the send and the receive flows share (not used elsewhere).
#include "comm/ftpclient.h"
#include "comm/tusintransfer.h"

#include <functional>
#include <string>

namespace tusinparts {

// The pacing pause after a change of step.
void Pause(const TTransferContext& c);
// Step box, screen and guard through the hooks (each may be empty).
void Step(const TTransferContext& c, int step, TStepState state, const std::string& text);
void Guarded(const TTransferContext& c, const std::function<void()>& body);
void CloseProgress(const TTusinRun& run);
// A failure message: error icon, the progress dialog closed first. Local file messages have one
// "はい" button, connection, transfer and server messages one OK button.
void LocalFailure(const TTusinRun& run, const std::string& text);
void NetFailure(const TTusinRun& run, const std::string& text);
std::string Framed(const std::string& text);
// Deletes a local file when it exists; false when it exists and cannot be deleted.
bool DeleteLocal(const std::string& file);
bool LocalExists(const std::string& file);
// QUIT and disconnect; a failure there is swallowed after a 100 ms sleep.
void QuitQuietly(comm::FtpClient& ftp);

}  // namespace tusinparts
