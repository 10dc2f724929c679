#pragma once
// What the tool calls of the data selection and sign-on directly: the sign-on dialog, the silent
// writer of the default application settings file, and the shared-data and data-list operations
// of the data-list controller. The data-selection screen itself is started by its process name.
#include <string>

namespace linkage {

class DataChoiceProgress;

// Creates the sign-on dialog with the application as owner and, when it initialised, shows it
// modally: true when an operator signed on.
bool RunLogonBox();

// Writes the default application settings file at SystemDef.SettingsFile through the data-server
// settings dialog, which is created but never shown: true on success.
bool WriteDefaultSettingsFile();

// A data set of SystemDef.DataDir that lies on the shared server and is not taken out yet is
// taken out into its working folder (the operator's shared-data option must be on): 1 done or
// nothing to do, 0 or negative not (a box has told why). option: the operator's shared-data option.
int FetchSharedData(int option, DataChoiceProgress* progress);
// A data set of SystemDef.DataDir taken out by this working copy is put back after the data check:
// 1 done or nothing to do, 0 or negative not (a box has told why).
int StoreSharedData(DataChoiceProgress* progress);
// Client/server mode: the data-list row of SystemDef.DataDir gets DATALOCK = the operator's code
// (inUse) or 0.
void MarkDataListRowInUse(bool inUse);

}  // namespace linkage
