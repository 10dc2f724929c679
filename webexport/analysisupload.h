#pragma once
// The web analysis upload as the communication screen's relay send calls it: each call makes one
// TFtpWebDbSqlDump on DM's open data set with the settings of the application information file,
// runs it and frees it.
namespace webexport {

// Installs the upload as the communication screen's analysis uploader.
void InstallAnalysisUploader();

}  // namespace webexport
