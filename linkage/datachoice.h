#pragma once
// The data choice of the linkage wizard: the operator picks one company data set on the
// data-selection screen ("QvDataSenkaku", started by process name), its company database is
// connected through DM, its settings are read into AccInf, and data sets the operator may not use
// or whose data version is too old are refused. A data set on a shared server is taken into its
// local working folder before use and put back afterwards; a data set on the cloud-share line
// receives the newest cloud copy before use and is sent back afterwards.
//
// The refusal checks run twice: on the local copy as soon as it is connected (so that a refused
// data set is neither fetched nor received and stays as it was), and again on the copy in use.
//
// The wizard window owns one and calls it from its data page and when it closes. Everything runs
// on the user-interface thread.
#include <functional>
#include <string>

namespace linkage {

inline constexpr const char* kDataSelectProcessName = "QvDataSenkaku";
inline constexpr const char* kConnectFailedLine = "データの接続に失敗しました。";
inline constexpr const char* kChooseAnotherLine = "データ選択画面を開き、別のデータを選択しますか？";
inline constexpr const char* kNoRightLine = "このデータを扱う権限がありません。";
inline constexpr const char* kUpdateUnfinishedLine = "前回のデータベースの更新が完了していません。";
inline constexpr const char* kRunUpdateAgainLine = "データベースの更新をもう一度実行し、データを復元して下さい。";
inline constexpr const char* kOldDataLine = "このプログラムで処理できるデータバージョンに達していません。";

// The progress window that the long steps show (the window supplies it).
class DataChoiceProgress {
public:
    virtual ~DataChoiceProgress() = default;
    virtual void showProgress(const std::string& caption, const std::string& line) = 0;
    // Stops the animation before a message is shown over the window.
    virtual void stopProgress() = 0;
    virtual void closeProgress() = 0;
};

class LinkageDataChoice {
public:
    explicit LinkageDataChoice(DataChoiceProgress* progress = nullptr) : m_progress(progress) {}

    // From the export object.
    std::string requiredVersion = "12.0.0";
    std::string requiredMajorVersion = "12";

    // State of the run.
    std::string previousDataFolder;  // data folder of the last successful choice
    bool dataChosen = false;         // a data set has been chosen at least once
    bool companyConnected = false;   // the chosen data set's company database is connected

    // Starts the selection screen modally with the parameter lines and returns its result (1: a
    // data set was chosen and its folder is in SystemDef.DataDir). Default: SyoriKidouProc.
    std::function<int(const std::string& params)> startSelectionScreen;

    // The cloud-share line of the data-communication screen for the current data folder: mode 0
    // the automatic receive, 1 the automatic send; 0 done, 1 to 9 not done. The wizard window
    // supplies it (it keeps one communication screen); without it nothing is received or sent
    // and the data set counts as not usable.
    std::function<int(int mode, const std::string& folder)> cloudShare;

    // True when a data set is chosen, connected and accepted.
    bool ChooseData(int processingType, bool openScreen);
    // 1 when the shared-data fetch and the cloud receive both succeeded, else not above 0.
    int ReceiveBeforeUse();
    // Gives a data set back: disconnect, cloud send, shared-data store.
    void ReleaseData();
    // Shared data: 1 done or nothing to do, 0 or negative on failure.
    int FetchKyoyuData(int option);
    int StoreKyoyuData(int option);
    // Mode 0 receive, 1 send: 1 done or nothing to do, -1 on failure.
    int CloudShareSync(int mode);
    // False only when the current data folder is empty.
    bool MarkDataListInUse(bool inUse);

    // Releases the chosen data set when its company database is connected (fnAccDatDisconnected
    // with the current folder and write-info on) and clears the connected flag.
    void ReleaseConnected(bool updateList);

    // The parameter lines for the selection screen.
    std::string SelectionParams(int processingType) const;

private:
    enum class Check { Passed, Retry, Stop };
    bool connectCompany(bool writeInfo);
    void disconnectCompany();
    // An opening that connected (marking the data set in use) and then failed: disconnected,
    // with the data set's status back as the opening found it.
    void giveUpOpening();
    // The rights and the data version of the connected data set; a refusal asks whether to
    // choose another one and releases the refused data set.
    Check checkRightsAndVersion();
    // The retry box (kind 3, OK and Cancel): true for OK.
    static bool askRetry(const std::string& line1, const std::string& line2, const std::string& line3 = {});
    void closingSteps();
    void showProgress(const std::string& caption, const std::string& line);
    void stopProgress();
    void closeProgress();

    DataChoiceProgress* m_progress;
};

}  // namespace linkage
