#pragma once
// The state of one run of the communication screen that its logic steps share: the processing
// type, the data folders and file names of the run, the data-set information service, the
// group's data-list rows, the merged-data settings, the cloud data set's version, the screen's
// own company connection, and the hooks through which the steps reach the screen (progress
// label, agreement box, topmost state). The screen (TfmDataTusin) owns one; the steps
// (tusinchecks, tusinbackup, tusincloudline, tusindatalist) take it by reference.
#include "core/datainfomation.h"
#include "core/datalistaccess.h"
#include "db/attachment.h"
#include "db/transaction.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the verification asks the user to agree to (the screen shows its TMessageBox, kind 2).
struct TTusinAgreement {
    std::string Caption;
    std::string MainText;
    std::string AgreeCaption;
    std::vector<std::string> Details;
    bool CentreOnScreen = false;  // the cloud-share types centre the box on the screen
};

// The group's data-list rows as the communication screen reads them.
using TTusinDataList = std::vector<TDataListRow>;

struct TTusinRun {
    TTusinRun();

    std::int32_t SyoriType = 0;
    std::string CloudDataFolder;   // the data folder of a cloud-share run (types 20 and above)
    std::string CloudDataName;
    std::string ReceiveFolder;
    std::string BackupFileName;    // DataBackupFile for the relay types, "cpacc.fbk" from 21 up
    TDataInfomation DataInfo;      // ConnectKind := ConnectMode
    TTusinDataList DataList;
    std::string GassanKind;        // ACCREG 基本設定/合算データ区分 of a received data set
    std::string GassanCount;       // ACCREG 基本設定/合算データ数
    std::array<std::int32_t, 3> CloudDataVersion{};  // ACCVERSION row 1 of the cloud data set
    std::int32_t CloudKind = 0;    // ACCREG 通信設定/クラウド区分
    std::int32_t CurrentRow = -1;  // the slot grid's focused row (-1 or 32700: none)
    bool RestoredFlag = false;
    // The cash-book receive has already reported its failure (the loader showed its log).
    std::uint8_t ReceiveFailureShown = 0;
    // The last ConnectCompanyData left a company database connected with its settings loaded.
    bool CompanyReady = false;

    // The screen's own connection to a company database, apart from DM's.
    db::Attachment IBDatabaseDAT;
    db::Transaction IBTransaction1;

    // Hooks of the screen; each may be empty.
    std::function<void(const std::string&)> ProgressLabel;  // the progress dialog's label
    std::function<void()> CloseProgress;
    std::function<void(bool)> SetTopmost;                    // false: out of the topmost band
    std::function<void()> ShowScreen;
    // True when the user ticked the agreement and pressed OK. Without a hook the box goes through
    // the message road (source "TMessageBox"), so that a run without a screen still asks.
    std::function<bool(const TTusinAgreement&)> AskAgreement;

    // The data folder the run works on: SystemDef.DataDir below type 20, CloudDataFolder from 20.
    std::string TargetFolder() const;
    // SystemDef.WinTempDir + "/ComS" and "/ComR"; the work area is SystemDef.TempDir.
    static std::string SendFolder();
    static std::string ReceiveFolderOfRun();
    static std::string WorkArea();
    bool IsCloudType() const { return SyoriType >= 20; }
};

// "major.minor.release" newer than 11.0.0.
bool NewerThan11(std::int32_t major, std::int32_t minor1, std::int32_t minor2);

// The communication screen's message dialogs.
// One "はい" button; details, when given, is the box's details part.
void TusinMessageYes(ui::MsgKind kind, const std::string& text, const std::string& details = {});
void TusinMessageOk(ui::MsgKind kind, const std::string& text);
