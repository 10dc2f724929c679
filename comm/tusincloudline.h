#pragma once
// Small steps of the communication screen around the cloud-share line: the upload to the web
// analysis service after a relay send, the test for approved journal entries before cash-book
// exchange, the cloud data set's version before a cloud-share send and the clearing of a
// received data set's cloud-share area, the cloud-share time stamp, and the test that a
// communication ID and password are set.
#include "comm/tusinrun.h"
#include "platform/date.h"

#include <memory>
#include <string>

// The web analysis upload as the communication screen calls it: the three-digit status of one
// upload ("000" success) and the text of a status.
class IAnalysisUploader {
public:
    virtual ~IAnalysisUploader() = default;
    virtual std::string UploadData(const std::string& communicationId, int slot) = 0;
    virtual std::string GetStatusMessage(const std::string& status) = 0;
};
// Makes the uploader of one call; installed by the web analysis export. Empty: not available.
using AnalysisUploaderFactory = std::function<std::unique_ptr<IAnalysisUploader>()>;
void SetAnalysisUploaderFactory(AnalysisUploaderFactory factory);

// The status that stands for "no uploader in this build" (a client-side code).
inline constexpr const char* AnalysisUploadUnavailable = "800";

// Uploads the open data set (ID AccInf.WEB_HOLDER, slot run.CurrentRow + 1). False after the
// failure message, also when no uploader is installed.
bool UploadAnalysisData(TTusinRun& run);

// True when the data set holds approved journal entries, and also when that cannot be told (a
// failed connection or statement is reported and blocks the cash-book exchange).
bool HasApprovedJournals(TTusinRun& run);

// flag 1: run.CloudDataVersion := ACCVERSION row 1. flag 0: CLOUD_LINE := 0 for a data set newer
// than 11.0.0 (an older one is not touched). False after a reported failure.
bool ReadVersionOrClearCloudLine(TTusinRun& run, int flag);

// ACCDEF1.CLOUD_TIME := time for a data set newer than 11.0.0. False after a reported failure.
bool WriteCloudTime(TTusinRun& run, Date time);

// False after its warning when AccInf's communication ID or password is blank.
bool CheckCommSettings();
