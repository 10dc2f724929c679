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
class TfmTusinSettiPas;
struct TTusinRun;
struct TSlotListLayout;
struct TTusinAgreement;

namespace comm { class RelayRequests; }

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

    // The transfer flows of the relay types (set by the run of the processing types; empty:
    // F12 and F5 do nothing for them).
    std::function<bool()> SendData;
    std::function<bool()> ReceiveData;
    std::function<void(int row)> DeleteServerData;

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
    // The server-information request of the first activation, then the slot list.
    void OpenServerInfo();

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
    void applyColumns(const TSlotListLayout& layout);
    bool agree(const TTusinAgreement& a);
    void formActivate();

    std::unique_ptr<TTusinRun> m_run;
    std::unique_ptr<TSlotListLayout> m_layoutPtr;
    TSlotListLayout& m_layout;
    int m_highlightRow = -1;
};

// Registers the screen under "QvDataTusin".
void RegisterDataTusinForm();
