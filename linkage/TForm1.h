#pragma once
// TForm1: the linkage wizard window. Five pages lead the user from an introduction through the
// choice of one company data set, the calculation conditions (end period; tax included or
// excluded) and the output file to a confirmation; "完了(&F)" writes the intermediate file. The
// window also carries the start-up around the pages: its creation installs the framework hooks,
// reads the command line, the application information and the export object and runs the version
// gate; its initialisation builds the process-wide state; its first showing signs the operator
// on; closing releases the data set and the sign-on; its destruction writes the receiving
// program's settings file and answers a calling program.
//
// Started by a calling program (the four-item command line) the file page is absent and the
// answer is sent when the window is destroyed. There is no calling window to disable here.
#include "linkage/comdataexport.h"
#include "linkage/datachoice.h"
#include "linkage/startup.h"

#include <QWidget>

#include <memory>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QFrame;

namespace controls {
class TxAnimeProgressDialog;
class TxKikanPanel16;
class TxPlButton;
class TxWizard;
}  // namespace controls

class TfmDataTusin;

class TForm1 : public QWidget, private linkage::DataChoiceProgress {
    Q_OBJECT

public:
    // answer: where a calling program hears the result (attached when the command line names a
    // descriptor); not owned.
    explicit TForm1(linkage::CallerAnswer* answer = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // The creation steps after the controls exist: hooks, command line, application information,
    // export object, version gate, page texts. A fatal step shows its message and answers false;
    // the program then stops at once.
    bool FormCreate(linkage::CommandLineStatus status, const linkage::TCommandLine& commandLine);
    // The initialisation: the process-wide state and the data module. A failure is shown (its
    // text in an error box with a single Yes) and answers false; the program then terminates.
    bool Initialize();

    // ---- Controls ----
    controls::TxWizard* Wizard1;
    QPushButton* Button1;      // "< 戻る(&B)"
    QPushButton* Button2;      // "次へ(&N) >" / "完了(&F)"
    QPushButton* btnCancel;    // "ｷｬﾝｾﾙ"
    QFrame* Bevel1;
    controls::TxAnimeProgressDialog* xAnimeProgressDialog1;

    QWidget* page1;
    QWidget* Panel1a;
    QPlainTextEdit* Memo1a;
    QPlainTextEdit* Memo1b;

    QWidget* page2;
    QLabel* Label2a;
    controls::TxPlButton* btnDataSentaku;
    QTableWidget* listDataInfo;
    QLabel* Label2c;

    QWidget* page3;
    QLabel* Label3a;
    QGroupBox* GroupBox3a;
    controls::TxKikanPanel16* xKikanPanel3a;
    QGroupBox* GroupBox3b;
    QRadioButton* RadioButton3a;  // "税込み"
    QRadioButton* RadioButton3b;  // "税抜き"
    QLabel* Label3b;

    QWidget* page4;            // nullptr in command-line mode
    QLabel* Label4a;
    QGroupBox* GroupBox4a;
    QLineEdit* Edit4a;
    QPushButton* BitBtn4a;
    QLabel* Label4b;

    QWidget* page5;
    QWidget* Panel5a;
    QPlainTextEdit* Memo5a;
    QPlainTextEdit* Memo5b;

    // ---- State of the run ----
    int answer = 2;                 // 0 file created, 1 cancelled, 2 failed
    linkage::TCommandLine commandLine;
    std::string systemDrive;        // the root of the system's file system
    std::string documentsFolder;    // the user's documents folder
    bool signedOn = false;
    std::string initFailureText;
    std::unique_ptr<linkage::TUtiwakesyoDataExport> exporter;
    linkage::LinkageDataChoice dataChoice;
    // The data-communication screen of the cloud-share receive and send (made on first use,
    // owned by the window).
    TfmDataTusin* dataTusin = nullptr;

    bool commandLineMode() const { return commandLine.present; }
    // The program was told to end without closing the window (failed sign-on).
    bool terminateRequested() const { return m_terminate; }

    // ---- Handlers ----
    void Wizard1NextClicking(QObject* sender, bool finalState, bool& allowChange);
    void Wizard1NextClick(QObject* sender, bool finalState);
    void Wizard1PageChanged(int index);
    void btnDataSentakuClick();
    void xKikanPanel3aMouseUp();
    void BitBtn4aClick();
    void btnCancelClick();

    // Page rules and steps.
    bool LeaveDataPage();
    bool LeaveFilePage();
    void BuildConfirmation();
    void Finish();
    // Writes the file (errors pass on).
    void ExportLinkageFile();
    // The sign-on of the first showing.
    void SignOn();
    // The release at closing: data set, then the sign-on record.
    void ReleaseOnClose();

    // The page of a caption ("page1" ... "page5"), or nullptr.
    QWidget* pageByName(const QString& name) const;

signals:
    // The wizard has signed on and shows page 1 (for drivers and tests).
    void readyForInput();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void fillPageTexts();
    void terminateProgram();
    // The question of the cancel button; true when the user agrees to leave.
    bool confirmCancel();
    void formDestroy();
    // After a window above the wizard has closed: the wizard takes the keys again, with the focus
    // on the control that had it, or on the next button.
    void takeFocusBack(QWidget* before);

    // DataChoiceProgress
    void showProgress(const std::string& caption, const std::string& line) override;
    void stopProgress() override;
    void closeProgress() override;

    linkage::CallerAnswer* m_answer;
    bool m_hooksInstalled = false;
    bool m_shownOnce = false;
    bool m_terminate = false;
    bool m_released = false;
};
