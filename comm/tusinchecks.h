#pragma once
// The checks of the communication screen before a received copy replaces a data set: the
// comparison of company, fiscal period and journal count (agreed in a box when they differ), the
// two ways the restore step feeds it (a scratch restore of the copy, or the copy's information
// block), the merged-kind refusal, the merged-data settings saved around a receive, the label of
// a data version, and the screen's own connection to a company database.
#include "comm/tusinrun.h"

#include <string>
#include <vector>

// Connects run.IBDatabaseDAT to the company database of run.TargetFolder(). A failure is
// reported ("Bunsan DatConnected") and gives false.
bool OpenOwnConnection(TTusinRun& run);
// Ends the own transaction (commit when active) and disconnects.
void CloseOwnConnection(TTusinRun& run, bool commit = true);

// The lines of the difference box (empty: no difference): company, fiscal-year start and end,
// fewer journal entries, another data kind, an older data version. useEra shows the dates in the
// era calendar.
std::vector<std::string> DataInfoDifferences(const std::string& word, const TDataInfomationRec& source,
                                             const TDataInfomationRec& target, bool useEra);
// True: go on; false: stop (invalid information, or the box was not agreed).
bool CompareDataInfo(TTusinRun& run, const std::string& word, const TDataInfomationRec& source,
                     const TDataInfomationRec& target);
bool VerifyRestoreByFolder(TTusinRun& run, const std::string& word, const std::string& sourceHost,
                           const std::string& targetFolder, const std::string& sourceFolder);
bool VerifyRestoreByInfo(TTusinRun& run, const std::string& word, const TDataInfomationRec& source,
                         const std::string& targetFolder);

// The data kind (ACCDEF1 DATATYPE) and the data version (ACCVERSION) of a company database on
// this computer (a scratch restore), on a connection of its own, into rec. False when it cannot be
// read (nothing is shown; rec keeps what it had).
bool ReadKindAndVersion(const std::string& database, TDataInfomationRec& rec);

// The refusal of a received merged kind that does not fit the current one; empty when it fits.
std::string GassanRefusalText(int currentKind, int receivedKind);

// ACCREG 基本設定/合算データ区分 and 合算データ数 of the run's data set into / from
// run.GassanKind and run.GassanCount. True always (a failure is reported).
bool ReadGassanSettings(TTusinRun& run);
bool WriteGassanSettings(TTusinRun& run);

// The label of a data version in the slot list ("19消改版", "12.3", "20版", ...).
std::string GetVersionLabel(int major, int minor);
