#pragma once
// The tests the data-selection screen makes before it accepts a data set: the state of a data
// folder (free, in use, locked, damaged ...) with the box that tells why it cannot be used, the
// test of a chosen folder for each processing type, and the test whether a data set whose update
// is forbidden would need update steps. Messages go through the shared message road.
#include "dataselect/datainfo.h"
#include "dbupdate/updaterunner.h"

#include <string>

class TDataChoiceCheck {
public:
    int SyoriType = 0;                     // the screen's processing type
    dataselect::TDataInfomation Info;      // its ConnectKind follows ConnectMode at every test
    dataselect::TDataInfomationRec InfoRec;  // the information read by the last CheckDataStatus
    // The last test could not ask the server (its error was shown): nothing is known about the
    // folder, so nothing may be concluded from it (no "no data" box, no emptied row).
    bool ServerFailed = false;

    // Status 1 is free in stand-alone mode; in the server modes an attached data set (2) may be
    // used as well.
    static bool IsUsableStatus(int status, int connectMode);

    // The folder's state. Without the company database: with warnWhenEmpty the warning
    // "このフォルダには財務データがありません。\r" and 0, else 1. A state that is neither usable nor
    // 0 or 10 is shown in the box "選択データの状態" when showBox is set. A server that cannot be
    // asked gives -1 (after its error) and sets ServerFailed.
    int CheckDataStatus(const std::string& folder, bool warnWhenEmpty, bool showBox);
    // 1 data present and usable, 0 no data at the place, -1 not usable, -2 empty folder text
    // (processing type 3 only; the other types throw std::runtime_error), -3 damaged.
    int CheckDataFolder(const std::string& folder);

    // The update-blocked test of a row: with no version text or a flag other than 1 not blocked;
    // with flag 1 and no question blocked; with the question the flag becomes 1 exactly when
    // update steps above the version are pending, and so does the answer.
    static bool IsUpdateBlocked(const std::string& versionText, int& blockFlag, bool ask, TDbUpdateRunner& update);
};
