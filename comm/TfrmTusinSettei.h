#pragma once
// TfrmTusinSettei ("通信設定"): the communication ID and password of the open company data set,
// for relay exchange (mode 1, with the analysis-service switch), for the cash book (mode 2) and
// for the cloud share with the choice of an area (modes 5 and 6, opened by the data-selection
// screen through CloudShareSetting). Registered as "QvTusinSettei". What it stores goes into the
// company database (tusinsettei).
#include "controls/TBSDI.h"
#include "core/syoriform.h"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace controls {
class TxEdit;
class TxMaskEdit;
class TxPlButton;
class TxRadioButton;
}  // namespace controls

class TfrmTusinSettei : public controls::TBSDI, public ISyoriForm {
    Q_OBJECT

public:
    explicit TfrmTusinSettei(QWidget* parent = nullptr);
    ~TfrmTusinSettei() override;

    // ---- ISyoriForm ----
    int Execute(bool modal) override;
    void SetParams(const std::vector<std::string>& params) override;

    // 0 closed with F12 (saved), 9 left otherwise or refused, 1 empty folder. Then
    // CloudLineAtClose and NewAreaChosen tell the caller what to do.
    int CloudShareSetting(const std::string& folder);
    void Prepare(int flag);
    void LoadSettings();
    bool HasApprovedJournals();

    // ---- State ----
    int SyoriType = 0;
    std::vector<std::string> Params;
    std::string DataFolder;
    int LoadedCloudLine = 0;
    int ChosenCloudLine = 0;
    int CloudLineAtClose = 0;
    bool NewAreaChosen = false;
    bool SettingCancelled = false;
    bool AreaChosenOnScreen = false;
    std::string LoadedConId;
    std::string LoadedPassword;
    int CheckState = 0;
    std::string HelpPage = "tsusin05.html";

    // The area choice of the communication screen (type 25 in mode 5, 26 in mode 6): true when
    // an area was chosen; area and its data name (trimmed) then tell which. Tests put their own
    // in; empty: the communication screen runs.
    std::function<bool(int type, const std::string& folder, int& area, std::string& dataName, std::string& currentName)>
        ChooseArea;

    // ---- Controls ----
    QLabel* Label42;
    controls::TxMaskEdit* txtConID;
    QLabel* Label43;
    QLabel* Label2;
    QLabel* Label16;
    controls::TxEdit* txtConPasswd;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QCheckBox* CheckBox1;
    controls::TxPlButton* xURLButton;
    controls::TxRadioButton* RadioButton1;
    controls::TxRadioButton* RadioButton2;
    QLabel* Label5;
    controls::TxPlButton* btnKyouyu;
    QPlainTextEdit* HintArea;
    controls::TxPlButton* F12;
    controls::TxPlButton* ESC;
    controls::TxPlButton* F1;
    controls::TxPlButton* xPlButton2;
    QPushButton* Button1;
    QPushButton* Button2;

    // ---- Handlers ----
    void ESCClick();
    void F1Click(controls::TxPlButton* sender);
    void txtConIDExit();
    void txtConPasswdExit();
    void btnKyouyuClick();
    void xURLButtonClick();
    // The ID field's text with blanks as spaces ("abcd-12  -    ").
    std::string ConIdText() const;

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int s(int v) const;
    bool connectData();
    bool disconnectData();
    // FormCloseQuery: false keeps the screen open.
    bool closeQuery();
    // FormClose's questions: false keeps the screen open.
    bool closeConfirmed();
    bool handleKey(int key);
    void setAreaLabel(int area);

    bool m_connectedHere = false;
};

// Registers the screen under "QvTusinSettei" and installs it as the data-selection screen's
// cloud-share settings.
void RegisterTusinSetteiForm();
