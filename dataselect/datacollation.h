#pragma once
// The checks a paste and a restore share before they overwrite a data set: the destination
// check with the merged-kind rule, the collation of company name, fiscal period and entry
// count with the operator's agreement, the name of a copy, and which merged-data kind and child
// count are written into the destination database afterwards. No widgets: the boxes go through
// the message road.
#include "core/datainfomation.h"
#include "dataselect/datalistrec.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace datacollation {

// The source's name followed by "～コピー", cut to 40 bytes of Shift_JIS at a character boundary
// and trimmed of half- and full-width blanks.
std::string CopyName(const std::string& entText);

// True when a source of merged kind `source` may not be restored or pasted onto a destination of
// kind `destination`: 0 -> 1/2, 10 -> 1/2, 1 -> 2, 2 -> 1.
bool IsForbiddenGassan(int source, int destination);

// The difference lines of the collation (empty: nothing differs); the label ("貼り付け" or
// "復元") goes before "元" and "先". standAloneRestoreOfMerged adds the note that the merged
// destination's split data sets go away.
std::vector<std::string> DifferenceLines(const std::string& label, const TDataInfomationRec& source,
                                         const TDataInfomationRec& destination, bool noteChildrenRemoved);

// 1 to go on, 0 to stop. A source or destination without company name and period is refused
// with its warning; differences are shown in the agreement box "データ照合チェックの結果".
// beforeBox runs before any box (it closes the progress window).
int CompareDataInfo(const std::string& label, const TDataInfomationRec& source, const TDataInfomationRec& destination,
                    const std::function<void()>& beforeBox = {});

// 1 to go on, 0 to stop: an empty destination is refused; a destination folder holding a
// database is refreshed and read, its merged kind tested against the source's and the two
// collated; a folder without a database is used as it is, a missing one created. connectMode
// decides where the folder is looked at (DM->DExist, DM->FExist, DM->MkDir).
int CheckDestination(const std::string& label, const TDataInfomationRec& source, const std::string& destination,
                     int connectMode, const std::function<void()>& beforeBox = {});

// The kind and count WriteGassanKubun stores for a source kind s (remembered in the copy record)
// and a destination row kind t; nothing when the destination is left as it is.
std::optional<std::pair<int, int>> GassanKubunToWrite(int connectMode, int s, int t, int destinationChildren);

// Writes 基本設定/合算データ区分 and 基本設定/合算データ数 (整数) into the company database of the
// folder (the count is 0 for the kinds 0 and 10) and releases it with its information written.
// False when the database could not be connected; errors of the writes pass on after the release.
bool WriteGassanKubunTo(const std::string& host, const std::string& folder, int kind, int count);

// Restores and pastes write into a staging folder below the target first: a failed restore
// must not take the data set it was to replace with it. The staging folder of a data folder.
std::string StagingFolder(const std::string& target);
// Puts the staged database in place of the target's (connectMode: where the files are) and
// removes the staging folder. False when it could not be moved (the target is then unchanged).
bool MoveStagedDatabase(const std::string& target, int connectMode);
// Removes the staging folder and what is in it.
void RemoveStaging(const std::string& target, int connectMode);
// Removes what a save or a restore killed on the way left in a data folder: the partial backup
// "vqacc.fb_" beside the database and the restore's staging folder.
void RemoveInterruptedWork(const std::string& folder, int connectMode);
// What a copy, paste or restore cut short left of a local data folder. The former folder that a
// paste moved aside (".old-<name>" beside it) takes its place again when the folder lost its
// database between the two renames (with the paste's staged copy), and goes once the folder
// holds a database; the staging a
// paste or restore made (".paste-<name>", ".restoring", the database's ".paste" file) goes when
// cleanStaging is set (a staging folder is never the only copy: its source is still there).
// With cleanStaging (a data folder of this computer's list) a copy, save or restore mark that no
// running run holds goes as well (ClearAbandonedMark).
// Gives the folders that are the only copy of data and could not be put back, to be named.
std::vector<std::string> RecoverInterruptedCopy(const std::string& folder, bool cleanStaging);

// The copy marks ("コピー中") that the copies of this process hold (core/heldmarks.h): a copy
// source is held from its first F2 until its paste ends or is given up, by the screen that marked
// it (one source a holder; a new one replaces the last).
void HoldCopyMark(const std::string& folder, const void* holder);
void ReleaseCopyMark(const void* holder);
bool IsCopyMarkHeld(const std::string& folder);
// The data set of a local folder marked as being copied, saved or restored by a run that no
// longer runs (no run of this process holds the mark) is free again, and what a killed save or
// restore left beside it goes; a run that runs keeps its mark. True when a mark went.
bool ClearAbandonedMark(const std::string& folder);

}  // namespace datacollation
