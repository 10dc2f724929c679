#pragma once
// TDataSentakuBox ("データ選択"): the screen on which an operator picks one company data set
// from the data list. It is a process form: RegisterDataSentakuForms() registers it under
// "QvDataSenkaku", and callers create it by that name, hand it parameter lines (SetParams) and
// run it (Execute). The wizard's lines SyoriType=3, JyokenSet=1, DataType=-13, CodeType=0,
// DataVerMajor=12 and FormStyle=2 list only the kinds 1 and 3 of major version 12, leave only
// ESC and F12 acting, and on F12 close with 1 leaving the chosen folder in SystemDef.DataDir
// (2 on Esc). The sort is stored in the operator's search conditions on close.
//
// The grid keeps the product family's columns, cell texts, colours and hidden values:
//   -1 REC (row header), 0 "No", 1 "コード", 2 "ｸﾗｳﾄﾞ" (picture), 3 "データ名", 4 "会計年度",
//   5 "会計期間", 6 "データフォルダ", 7 "バージョン", 8 "鍵" (picture, server modes),
//   9 "共有" (picture, stand-alone), and the hidden 10 DATALOCK, 11 shared state, 12 version
//   "%d.%d.%d", 13 update-blocked flag, 14 GASSAN, 15 element index, 16 child index,
//   17 DATA_STATUS, 18 CLOUD, 19 READ_ONLY.
//
// The data-set operations of F2 to F7 live in files of their own beside the screen: copy
// (TDataSentakuBoxCopy.cpp), new data set, split data, added rows and released assignments
// (TDataSentakuBoxNew.cpp), delete (TDataSentakuBoxDelete.cpp), save and restore
// (TDataSentakuBoxBackup.cpp, TDataSentakuBoxRestore.cpp), take-out and bring-back
// (TDataSentakuBoxTakeOut.cpp). The shared-data buttons take a data set of a shared server's
// area into its local working folder and store it back (TDataSentakuBoxKyoyu.cpp).
#include "controls/appsignals.h"
#include "core/syoriform.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/datacheck.h"
#include "dataselect/datakensaku.h"
#include "dataselect/formbase.h"
#include "dbupdate/TDbUpdateBox.h"

#include <QColor>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace controls {
class TxAnimeProgressDialog;
class TxPlButton;
}  // namespace controls

class DataListGrid;
class TCloudShareIO;
class TfmDataTusin;
class TDataListKensakuBox;
class TDataPlaceBox;
class TDataSyosaiInfoBox;
class TFileOperationBox;
class TFileOperationBoxEx1;
class TGassanDataCtl;
class TServerSentakuBox;

class TDataSentakuBox : public FormBase, public ISyoriForm {
    Q_OBJECT

public:
    explicit TDataSentakuBox(QWidget* parent = nullptr);
    ~TDataSentakuBox() override;

    // ISyoriForm.
    void SetParams(const std::vector<std::string>& params) override;
    int Execute(bool modal) override;

    // ---- State ----
    std::vector<std::string> Params;
    int SyoriType = 0;
    bool JyokenSet = false;
    bool ManualFree = false;
    TSyoriFormStyle FormStyle = TSyoriFormStyle::MDIChild;
    TDataSentakuRecArray DataArray;
    TDataListArray ChildArray;
    TDataSentakuRecDispArray DispArray;
    TDataKensakuRec StoredKensaku, ActiveKensaku, CallerKensaku;
    int SortCol = -1;
    bool SortDesc = false;
    std::string ChosenFolder, ChosenPath;  // outputs of F12
    std::string FolderAtOpen;
    // The last folder F12 tested and the test's result: closing looks at the folder at open
    // again, and must not show the same box a second time for a folder just refused.
    std::string LastCheckedFolder;
    int LastCheckResult = 0;
    bool CopyPending = false;
    std::string CopySource;
    bool EscFlag = false;
    std::int32_t DataPlaceNo = 0;
    std::string DataPlaceFolder;
    int TakeOutAction = 0;  // SyoriType 5: 0 save, 1 restore
    std::string TakeOutFolder;
    std::int32_t SavedAutoKyoyu = 0;
    int RowCounter = 0;
    int KeyMode = 0;  // 0 no row, 1 a row, 2 a row while a copy is pending
    std::array<QString, 13> FKeyCaption;  // ESC, F1 .. F12 (F9 to F11 do not exist here)
    QColor BackColor, OddRowBackColor, ForeColor{Qt::black}, FocusBorderColor;

    // ---- Owned objects ----
    TDataSentakuListCtl ListCtl;
    TDataChoiceCheck Check;  // with the data-set information service and its record
    TDbUpdateBox* DbUpdate;
    TDataListKensakuBox* KensakuBox;
    TDataSyosaiInfoBox* InfoBox;
    TDataPlaceBox* PlaceBox;
    TServerSentakuBox* ServerBox;
    std::unique_ptr<TCloudShareIO> CloudShare;
    controls::TxAnimeProgressDialog* xAnimeProgressDialog1;

    // ---- Controls ----
    QWidget* pnlTop;
    controls::TxPlButton* btnKyoyuDataDown;
    controls::TxPlButton* btnKyoyuDataUp;
    QCheckBox* cboxKyoyuDataAuto;
    controls::TxPlButton* btnCloudShare;
    QWidget* pnlDataMan;
    QComboBox* cmbDataMan;
    controls::TxPlButton* btnDataMan;
    controls::TxPlButton* btnSearch;
    controls::TxPlButton* btnSearchCancel;
    controls::TxPlButton* btnDataInfo;
    controls::TxPlButton* btnListUpdate;
    DataListGrid* PerfectGrid1;
    QLineEdit* txtIncSerch;
    QTimer* IncSerchTimer;
    QString IncSearchText;
    QPlainTextEdit* HintArea;
    QWidget* pnlBottom;
    controls::TxPlButton* ESC;
    std::array<controls::TxPlButton*, 8> FButtons{};  // F1 .. F8
    controls::TxPlButton* F12;

    // ---- The list (loading, filtering, drawing) ----
    void PrepareSyori();
    void InitDataList();
    int LoadDataList();
    void FilterDataList();
    void ShowDataList();
    void ShowDataList(int entry);
    void ShowDataRow(int row, const TDataListRec& rec);
    void FocusCurrentData();
    void SortByColumn(int column);
    void IncSerchTimerTimer();

    // ---- Rows and choices ----
    TDataListRec* GetRowRecord(int row);
    int GetParentRow(int row) const;
    std::string GetDataFolder(int row);
    int GetKyoyuKind(int row);
    int CheckDataStatus(const std::string& folder, bool warnWhenEmpty, bool showBox);
    int CheckDataFolder(const std::string& folder);
    bool IsUpdateBlocked(int row, bool ask);
    int AutoKyoyu(const std::string& direction, int row);
    void WriteDataListRow(const TDataListRec& rec);
    void LockCellClick(int row);

    // ---- Refresh and details ----
    bool DataListRefresh(int row);
    void SetRowFromInfo(TDataListRec& rec, bool reset);
    void LoadChildData(int row);
    void RemoveChildData(int row, bool all);
    void ReloadAndFocus(int top, const TDataListRec& rec);

    // Draws the element of a parent grid row again, with its child rows.
    void RedrawEntry(int parentRow);

    // ---- Shared data (TDataSentakuBoxKyoyu.cpp) ----
    void ConnectKyoyuHandlers();
    void btnKyoyuDataDownClick();
    void btnKyoyuDataUpClick();
    void cboxKyoyuDataAutoClick();
    // 1 done, 0 not possible or stopped, -1 refused.
    int KyoyuDataDown(bool silent);
    int KyoyuDataUp(bool silent);
    void SetKyoyuLock(int taken, int element);
    bool SyncKyoyuData();

    // ---- Cloud share (TDataSentakuBoxCloud.cpp) ----
    void btnCloudShareClick();
    // The communication screen of the cloud-share transfers (made on first use, owned by the form).
    TfmDataTusin& dataTusin();
    TfmDataTusin* DataTusin = nullptr;
    // Brings a cloud-share data set up to date before it is copied or saved: the newest copy of
    // its area is received and the area checked (in the server modes with the row locked). 0 to
    // go on (also for a row that does not take part in the cloud share), 1 to 9 when not.
    int CloudShareBringUpToDate(int row);
    // The screen's panels, off while a cloud-share transfer blocks it.
    void SetPanelsEnabled(bool enabled);

    // ---- Data-set operations ----
    // The copy record: the marked source (its ENTTEXT and DISPNAME the new name, RESERVE_NO the
    // source element's index); a restore keeps the backup's SHOUGOU, KISHU, KIMATU, VER_TEXT and
    // GASSAN in it.
    TDataListRec CopyRec;
    TFileOperationBox* FileOpBox = nullptr;        // created on first use
    TFileOperationBoxEx1* FileOpBoxEx1 = nullptr;  // created on first use
    std::unique_ptr<TGassanDataCtl> GassanCtl;     // created on first use
    // F2: key mode 1 marks the focused row as the source, 2 pastes into it. 1 done, 0 not.
    int DataCopy(int keyMode);
    // Makes the merged-data kind stored in the row's database match its row (after a paste or a
    // restore).
    void WriteGassanKubun(int row);
    void CopyChildRows(int row);
    // 0 nothing done, 1 saved, -1 failed. An empty target asks for the folder.
    int DataBackup(const std::string& target);
    // 0 nothing done, 1 restored, -1 refused at the collation or failed. An empty source asks.
    int DataRestore(const std::string& source);
    // 1 when deleted; 0 when nothing was deleted (a refusal, a declined agreement, a database that
    // could not be dropped, a folder that could not be removed) or the list row could not be deleted.
    int DataDelete(bool report);
    int DataNew();
    void BunsanDataAdd();
    void AreaAdd();
    int WariateKaijo();
    // F3 in client/server mode on a row with data: take-out or bring-back (TDataSentakuBoxTakeOut.cpp).
    int DataTakeOut();
    // "backup" keeps the connection state, "local" switches to this computer's stand-alone data
    // list, "server" puts the kept state back.
    void SwitchConnection(const std::string& how);
    // The focused row locked with this operator's code (or unlocked) and written; the lock names no
    // holder (it stays until it is taken away).
    void SetLockCell(bool locked);
    struct SavedConnection {
        int ConnectMode = 0;
        std::string HostName, SysDir, DataDir;
        std::int32_t AllFacilities = 0;
        std::int32_t VerMajor = 0, VerMinor1 = 0, VerMinor2 = 0;
    } SavedConn;
    // Stores a shared row taken to this computer without a question, and marks it taken again.
    void StoreTakenShared(int row);
    // Switches the cloud-share line of a pasted or restored data set off; warns when it could not.
    void ClearCloudLine(const std::string& folder);

    // ---- Keys, hints, buttons ----
    void SetFKeyCaptions();
    void SetHintTexts();

    // The event handlers of the form.
    void ESCClick();
    void F1Click();
    void F12Click();
    void FKeyClick(int n);  // F2 .. F8
    void btnSearchClick(bool cancel);
    void btnListUpdateClick();
    void btnDataInfoClick();
    void cmbDataManChange();
    void cmbDataManExit();
    void btnDataManClick();
    void PerfectGrid1CellClick(int row, int column);
    void PerfectGrid1CellGotFocus(int row, int column);
    void PerfectGrid1CellLostFocus(int row, int column);
    bool PerfectGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // Ends the screen with a result, through the closing rules (which may keep it open).
    void CloseWith(int result);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    bool closeQuery(int& result);
    void formClose();
    bool isFree(const TDataListRec& rec) const;
    QString folderText(const std::string& path) const;
    bool m_closing = false;
    bool m_focusOnShow = true;
    controls::AppSignalHandlers m_appSignals;  // last: its handlers end before the members above
};

// The registered data path of the last choice (SystemDef keeps only the data folder); it
// differs from SystemDef.DataDir for the working copy of a shared data set.
extern std::string DataSentakuRegisteredPath;

// Registers the data-selection screen under "QvDataSenkaku" (once; later calls do nothing).
void RegisterDataSentakuForms();
