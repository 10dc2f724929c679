#pragma once
// The data-set information service: what state a company data set is in and what it holds,
// without the caller opening it. It reads the company database itself, the data set's settings
// file beside the database (stand-alone mode: the file named like DataFile with the extension
// ".ini", sections DATASTS and DATAINFO) and, in the server modes, the data list of the system
// database; it writes the settings file, moves a data set between a shared folder and a local
// working folder, and answers whether the operator may use a data set and knows its password.
//
// The data module writes the settings file through TDataSetWriteBack (below) whenever it connects
// or releases a company database with its write-information option; the start-up installs one
// (DM->setDataSetWriteBack).
#include "core/TMessage2InfoRec.h"
#include "core/datamodule.h"
#include "core/seihinversionlist.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// States of a data set (TDataInfomationRec::Status).
enum TDataStatus : std::uint8_t {
    dsNoInfo = 0,     // the database could not be opened
    dsFree = 1,
    dsInUse = 2,      // connected by an operator, or attached on the database server
    dsLocked = 3,     // locked by an operator in the data list (server modes)
    dsSaving = 4,
    dsRestoring = 5,
    dsCopying = 6,
    dsPasting = 7,    // being copied into its folder
    dsDeleting = 8,
    dsCreating = 9,
    dsDamaged = 10,
};

// The names of the eleven states, by value.
inline constexpr std::array<std::string_view, 11> DataStatusNames{
    "－", "－", "使用中", "データロック中", "保存中", "復元中", "コピー中", "貼り付け中", "削除中", "新規作成中", "破損"};

struct TDataInfomationRec {
    std::uint8_t Status = 1;        // DATASTS STATUS
    std::int32_t OpKey = 0;         // DATASTS OPCODE: who holds it
    std::string OpName;             // DATASTS OPERATOR
    std::uint8_t ShareStatus = 1;   // DATASTS SHARE_STATUS: 1 at home, 2 taken out
    std::int32_t ShareOpKey = 0;    // DATASTS SHARE_OPCODE
    std::string ShareOpName;        // DATASTS SHARE_OPERATOR
    std::string ShareInstallation;  // DATASTS SHARE_INSTALLATION: the identity of the installation that took it out
    std::int32_t UpdateLock = 0;    // DATASTS UPDATE_LOCK (ACCDEF1.DATALOCK)
    std::int32_t ReadOnly = 0;      // DATASTS READ_ONLY (ACCDEF1.READ_ONLY from 12.0.0)
    std::string DataListName;       // DATAINFO DATALISTNAME (ACCDEF1.ENTTEXT)
    std::string Code;               // DATAINFO CODE (SCODE1)
    std::int32_t DataKbn = 0;       // DATAINFO DATAKBN (DATATYPE)
    std::int32_t CodeKbn = 0;       // DATAINFO CODEKBN (CODETYPE)
    std::string Shougou;            // DATAINFO SHOUGOU
    std::string Kana;               // DATAINFO KANA (SKANA)
    std::int32_t Nendo = 0;         // DATAINFO NENDO
    std::string Kishu;              // DATAINFO KISHU "yyyy/mm/dd"
    std::string Kimatu;             // DATAINFO KIMATU "yyyy/mm/dd"
    std::int32_t Tanto = 0;         // DATAINFO TANTO (TANTOU)
    std::int32_t Siten = 0;         // DATAINFO SITEN
    std::int32_t SitenCnt = 0;      // DATAINFO SITENCNT
    std::int32_t Bumon = 0;         // DATAINFO BUMON
    std::int32_t BumonCnt = 0;      // DATAINFO BUMONCNT
    std::int32_t Siwake = 0;        // DATAINFO SIWAKE: valid journal entries
    std::int32_t TotalSiwake = 0;   // DATAINFO TOTALSIWAKE
    std::int32_t VerMajor = 0, VerMinor1 = 0, VerMinor2 = 0;  // DATAINFO VERSION1 "%d.%d.%d"
    std::string VerText;            // DATAINFO VERSION2: the edition name of the version
    std::uint8_t GassanKbn = 0;     // DATAINFO GASSANKBN
    std::int32_t UseMyNumber = 0;   // DATAINFO USEMYNUMBER
    std::uint8_t CloudShare = 0;    // DATAINFO CLOUD_SHARE
    // The server modes' data lock (Status 3): the holder its list row names (TDataListRow YOBI1),
    // empty for a lock set to stay.
    std::string LockHolder;
};

// Raised by GetShareData (damaged shared copy, unreachable shared folder); the message is for
// the user.
class EDataInfomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TDataInfomation {
public:
    // Clears DataInfo and fills VersionList (unsorted).
    TDataInfomation();

    std::uint8_t ConnectKind = 0;   // 0 stand-alone, 1 and 2 the server modes; callers set ConnectMode
    TDataInfomationRec DataInfo;
    // What holds the company database that the last ReadIniFile (GetDataInfo) could not open
    // (TDM::DatConnectRefusal; None when it was opened, not needed, or refused for another reason).
    validation::Cause ConnectRefusal = validation::Cause::None;
    // Why the share's lock could not be had by the last share operation ("<lock file>（<reason>）");
    // empty when it was.
    std::string ShareLockFailure;
    TSeihinVersionList VersionList;
    controls::TMessage2InfoRec MsgInfo;

    // Status 1, ShareStatus 1, every other number 0 and every text empty.
    static void ClearDataInfoRec(TDataInfomationRec& rec);

    // Fills the record from the company database of DM (connected first when it is not, with the
    // name it has). A dynamic SQL error (335544569) passes on; other failures are reported and
    // give false (the database is then disconnected when this call connected it).
    bool GetDataInfoRec(TDataInfomationRec& rec);
    // Connects the folder's company database, fills the record, releases it. False when the
    // database file does not exist or cannot be connected.
    bool GetDataInfoRecByPath(const std::string& folder, TDataInfomationRec& rec);
    // Writes the record's name (cut to 40 bytes), update lock and read-only flag into ACCDEF1 of
    // the folder's company database, after filling name (when blank) and version from it.
    void UpdateDataInfomation(const std::string& host, const std::string& folder, TDataInfomationRec& rec);

    // The state and information of the data set in the folder: from its settings file
    // (ConnectKind 0) or from the data list and the database (1, 2). False: stand-alone, neither
    // database nor settings file; server modes, the data set is locked in the data list (Status
    // 3) or its lock cannot be told (the lock query failed after its message; Status 0).
    bool ReadIniFile(const std::string& host, const std::string& folder, TDataInfomationRec& rec);
    // ReadIniFile with SystemDef.HostName.
    bool GetDataInfo(const std::string& folder, TDataInfomationRec& rec);

    // The state operations act only for a non-empty folder in stand-alone mode (ConnectKind not
    // 1 or 2); they answer false when the settings file cannot be written.
    // Status 1 removes OPCODE and OPERATOR; any other status writes the signed-on operator.
    bool SetDataStatus(const std::string& folder, std::uint8_t status);
    // As SetDataStatus with the share keys; a mark of taken out names this installation too
    // (SHARE_INSTALLATION, installation::Identity; left out when the installation has none).
    bool SetShareStatus(const std::string& folder, std::uint8_t status);
    // section "DATASTS", "DATAINFO", or empty for both; DataInfo becomes rec.
    bool WriteIniFile(const std::string& folder, const std::string& section, const TDataInfomationRec& rec);
    bool WriteIniValue(const std::string& folder, const std::string& section, bool remove, const std::string& value,
                       const std::string& key);
    // With a section: that section from a cleared record ("DATAINFO" filled from the database).
    // Without: connects and releases the database with the write-information option, which
    // rewrites the file.
    void RefreshIniFile(const std::string& folder, const std::string& section);

    // The share's mark names this installation and the signed-on operator. A mark that names no
    // installation (one an earlier version wrote) is this installation's only when this
    // installation has no identity either.
    static bool IsMarkOfThisInstallation(const TDataInfomationRec& share);
    // A mark of taken out that this installation may give back: its own
    // (IsMarkOfThisInstallation), or one without an installation by the signed-on operator.
    static bool IsOwnShareMark(const TDataInfomationRec& share);
    // The shared folder is marked taken out by someone else than this installation's operator:
    // its mark names another installation or operator. A mark that names no installation is
    // judged as before, by the working copy: it is another's unless the working copy is marked
    // taken out by the same operator. DataInfo becomes the shared folder's information.
    bool IsTakenByAnother(const std::string& shareFolder, const std::string& workFolder);
    // Copies the working copy back into the shared folder: 1 done (both at home again), 0 not
    // (a share the copy held stays taken out, one it did not hold stays at home), -1 taken out by
    // another installation (IsTakenByAnother; nothing copied).
    int PutShareData(const std::string& shareFolder, const std::string& workFolder, bool silent);
    // Takes the data set out of the shared folder into the working folder: the share is claimed
    // first (ClaimShare), then copied; a copy that fails gives the claim back. 1 done, 0 not
    // possible, -1 refused (damaged when silent, or taken out already: nothing is copied).
    // Throws EDataInfomationError unless silent.
    int GetShareData(const std::string& shareFolder, const std::string& workFolder, bool silent);

    // The steps of GetShareData and PutShareData, for a take-out or put-back of several folders
    // (a merged data set with its split data sets) that holds the share from its first step to
    // its last. The share's mark is read and written under the share's lock (ShareLockFile in
    // the shared folder, held only for that moment), so that of two installations at once one
    // claims it and the other finds it taken. The lock file has the mode of the folder's data
    // files (platform::dataFileMode: shared with the group in a group-shared folder); when it
    // cannot be had, ShareLockFailure names it and the system's reason.
    //
    // Claims the shared folder for the working copy before anything is copied: its mark (and
    // then the working copy's) becomes taken out by this operator, written and read back. 1
    // claimed, -1 damaged or taken out already (DataInfo: the share's information; nothing
    // written), 0 not possible (the working folder or the mark cannot be written; nothing stays
    // marked). Throws EDataInfomationError for an unreachable share unless silent.
    int ClaimShare(const std::string& shareFolder, const std::string& workFolder, bool silent);
    // Copies the data set of a share this copy claimed into the working folder: 1 done (still
    // claimed), 0 the copy failed (the claim given back).
    int CopyClaimedShare(const std::string& shareFolder, const std::string& workFolder);
    // The put-back's hold on the shared folder: 1 the working copy holds it already, 2 it was at
    // home and is claimed now, -1 another installation holds it (DataInfo: the holder), 0 it
    // cannot be marked.
    int HoldShareForPutBack(const std::string& shareFolder, const std::string& workFolder);
    // Copies the working copy's data set into the shared folder it holds; the share stays held.
    // True when everything arrived.
    bool CopyBackToShare(const std::string& shareFolder, const std::string& workFolder, bool silent);
    // Gives the share back: the shared folder goes home unless another holds it (a mark that is
    // not this installation's, IsMarkOfThisInstallation; one without an installation by another
    // operator), and the working copy is no taken one. False when another's mark stayed.
    bool ReleaseShare(const std::string& shareFolder, const std::string& workFolder);
    // Sets the share state when it differs: 1 changed, 0 not.
    int ChangeShareStatus(const std::string& folder, std::uint8_t status);

    // May the signed-on operator use the data set (permitted for every facility)? Shows why not.
    bool IsDataSiyouKengen(const std::string& folder);
    // Is the data password known (asks for it through TDM::CheckDataPassword)? Shows why not.
    bool IsDataPasswordAuth(const std::string& folder);
    // "評価版" for 0.x (x > 0), else the edition name from VersionList, else "major.minor".
    std::string GetVersionName(std::int32_t major, std::int32_t minor) const;

    // The settings file of a data folder.
    static std::string IniFilePath(const std::string& folder);
    // The lock file of a shared folder; it is none of the data set's files (DataFile's name with
    // any extension), so that no copy of the data set takes it along.
    static constexpr const char* ShareLockFile = "kyoyu.lock";

private:
    bool stateOpsAllowed(const std::string& folder) const;
    bool writeStatusKeys(const std::string& folder, const char* statusKey, const char* opKey, const char* opName,
                         const char* installationKey, std::uint8_t status);
    bool readIniStandAlone(const std::string& host, const std::string& folder, TDataInfomationRec& rec);
    bool readIniServer(const std::string& host, const std::string& folder, TDataInfomationRec& rec);
};

// The write-back of the data module: builds the information of the connected data set with
// TDataInfomation and writes the settings file (stand-alone) and, on release, the data-list row
// through DM->dataListAccess() (skipped when none is installed). The start-up creates one for
// the life of DM and installs it with DM->setDataSetWriteBack.
class TDataSetWriteBack : public IDataSetWriteBack {
public:
    void dataSetConnected(const std::string& folder, bool writeSettingsFile) override;
    void dataSetReleasing(const std::string& folder, bool writeSettingsFile, bool updateDataList) override;
    void dataSetConnectFailed(const std::string& folder, bool writeSettingsFile) override;

private:
    // The status section that the first mark of the folder's current opening found (its lines as
    // they stood; none when there was none), until the opening is released or given up.
    struct Found {
        std::string folder;
        std::vector<std::pair<std::string, std::string>> status;
    };
    std::optional<Found> m_found;
};
