#pragma once
// TfmDataTusin ("データ通信"): the data-communication screen. The relay types show the relay
// server's ten slots (type 8 the three cash-book folders) with a row of function keys; the
// cloud-share selection types show the same grid laid out for the ten cloud-share areas; the
// automatic types and the cloud-share entry points use the form only as the holder of the run's
// state (Run, Relay). Registered as "QvDataTusin".
//
// The grid is filled from the slot table of the last server-information reply
// (Relay->serverInfo()); the logic of the run lives in the tusin* files, on Run.
#include "controls/TBSDI.h"
#include "core/syoriform.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class TfmHikakuMess2;
class TfmTusinSettiPas;
struct TDifferenceLayout;
struct TTusinRun;
struct TTransferHooks;
struct TSlotListLayout;
struct TTusinAgreement;

namespace comm {
class RelayRequests;
struct RelaySettings;
}  // namespace comm

namespace controls {
class TMessageBox;
class TxAnimeProgressDialog;
class TxPlButton;
}  // namespace controls

class TfmDataTusin : public controls::TBSDI, public ISyoriForm {
    Q_OBJECT

public:
    explicit TfmDataTusin(QWidget* parent = nullptr);
    ~TfmDataTusin() override;

    // ---- ISyoriForm ----
    int Execute(bool modal) override;
    void SetParams(const std::vector<std::string>& params) override;

    // ---- State ----
    // The run's state (the logic steps work on it); owned by the form.
    TTusinRun& Run;
    std::unique_ptr<comm::RelayRequests> Relay;
    std::vector<std::string> Params;
    bool ReleaseOnClose = false;
    bool RunOnActivate = false;
    bool AutoRun = false;
    bool ArchiverLoaded = true;  // the archive layer is our own and always there
    std::string CurrentAreaName;
    int SelectedArea = 0;
    bool AreaChosen = false;
    std::string HelpPage;

    std::string WaitCaption;  // the step box's caption of a cloud-share send (empty: its own)

    // "データ通信" (own edition) or "データ送受信": the busy message's word for the run.
    std::string ProcessWord = "データ通信";
    int ReceiveKind = 0;  // the cash-book folder (0-2) a cash-book receive takes

    // Runs the difference dialog modally and answers its result (tests put their own in).
    std::function<void(TfmHikakuMess2&)> RunDifferenceDialog;

    // ---- Controls ----
    QWidget* pnlClient;
    QLabel* Label1;
    QTableWidget* PerfectGrid1;
    QWidget* pnlBottom;
    QPlainTextEdit* HintArea;
    controls::TxPlButton* ESC;
    std::array<controls::TxPlButton*, 8> F;  // F1 .. F8 (F[0] is F1)
    controls::TxPlButton* F12;
    controls::TxAnimeProgressDialog* xAnimeProgressDialog1;
    controls::TMessageBox* MessageBox;
    TfmTusinSettiPas* ReleaseDialog = nullptr;

    // ---- Operations ----
    void Prepare(int flag);
    void SetFKeyCaptions();
    void ShowSlotList();
    int GetDataListRecord();
    bool UpdateDataListRecord(int index);
    std::uint8_t ConnectCompanyData(std::uint8_t automatic);
    std::uint8_t DisconnectCompanyData();
    void F1Click(controls::TxPlButton* sender);
    void ESCClick(controls::TxPlButton* sender);
    // The opening of a screen run of types 1, 2, 25 and 26: the busy test, the wait box, the
    // question (or warning) when another operator has the data set attached, the
    // server-information request, then the slot list.
    void OpenServerInfo();
    // Where the requests and transfers connect (read from the installation's settings when the
    // screen is made).
    void SetRelaySettings(const comm::RelaySettings& settings);

    // The transfers (types 1 and 20; 2, 21 and 22): 0 done, 1 not done.
    int SendData();
    int ReceiveData();
    // The cash-book exchange (types 3, 5, 7, 9; 4, 6, 10): true when sent, or received and
    // imported by the cash-book loader (slot kind 0 the import dialog, 1 the automatic import, 2
    // the replacement of the company database).
    bool SendCashBook();
    bool ReceiveCashBook(int SlotKind);

    // Deletes the data of the focused relay slot (types below 20) or cloud-share area on the
    // server, after the checks and the question of the type.
    void DeleteServerData();
    // Deletes one of the three cash-book folders (slot kind 0-2 = "01"-"03"); true when the
    // server answered "000". Type 8 asks nothing but refuses an empty row and reports success.
    bool DeleteCashBookData(int SlotKind);
    // Before a cash-book send into a folder that holds data: -1 declined, 1 the differences shown
    // were accepted, 2 no difference.
    int CompareBeforeSend(int folder);
    // The end entry of the operation history.
    void PutEndHistory();

    // ---- Cloud-share entry points (0 done, 1 to 9 not done) ----
    int CloudShareAreaCheck(const std::string& folder);
    int CloudShareAreaSelect(const std::string& folder);
    int CloudShareInfo(const std::string& folder);
    int CloudShareSend(const std::string& folder, const std::string& dataName, std::uint8_t automatic);
    // allowInUse: 5 and 6 tell an area or a data set in use instead of refusing it.
    int CloudShareReceive(const std::string& folder, std::uint8_t automatic, std::uint8_t allowInUse);
    // Into Run.ReceiveFolder (the work area's "receive"), which keeps its value for the caller.
    int CloudShareReceiveToFolder(const std::string& folder, std::uint8_t automatic);

    // The row and column of the grid's focused cell (-1 when none).
    int FocusedRow() const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int s(int v) const;
    void cellGotFocus(int row);
    void cellLostFocus(int row);
    void releaseArea();
    void chooseArea();
    // F1: the screen's page of the manual, or the word that the manual is not installed.
    void showHelpPage();
    void applyColumns(const TSlotListLayout& layout);
    bool agree(const TTusinAgreement& a);
    void formActivate();
    TTransferHooks transferHooks();
    int runTransfer(bool send);
    // The company database of a cloud-share run: connected and loaded for folder.
    bool connectCloudCompany(const std::string& folder, std::uint8_t automatic);
    void releaseCloudCompany();
    int showAreaScreen(int type, const std::string& folder);
    void openWait2();
    void closeWait2();
    // The run of Execute after the settings checks: the cash-book types and type 8.
    int runRelayTypes(bool modal, int& result);
    int showScreen(bool modal);
    void setCaptionOfType();
    // The wait box of the server-information request: the first stage, then the second.
    void openInfoWait();
    void infoWaitSecondStage();
    void closeInfoWait();
    // The difference dialog with the lines that layout places; true for "はい". era: the dates
    // in the operator's era calendar.
    bool showDifference(const std::string& heading, const std::string& second, bool refusal, bool era,
                        const TDifferenceLayout& layout, int folder);
    bool otherScreensOpen();

    // The cash-book ID the run's server information was asked with: the folders it listed are
    // deleted with it, also after a receive has loaded the received data set's settings.
    std::string m_runCashBookHolder;
    std::unique_ptr<TTusinRun> m_run;
    std::unique_ptr<TSlotListLayout> m_layoutPtr;
    TSlotListLayout& m_layout;
    int m_highlightRow = -1;
};

// Registers the screen under "QvDataTusin".
void RegisterDataTusinForm();
