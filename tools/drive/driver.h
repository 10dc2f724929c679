#pragma once
// rendo-drive: the tool's real wizard (TForm1 with the real sign-on dialog and data-selection
// screen) driven by scripted answers. The message boxes are answered by a presenter that logs
// each one; the dialogs and pages are driven by a timer that looks at what is on screen.
#include "core/filedialogs.h"
#include "core/messages.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class TForm1;

namespace drive {

struct Script {
    std::optional<int> operatorCode;
    std::string password;
    std::optional<int> groupId;
    bool clientServer = false;
    // Each opening of the selection screen takes the next entry (a company code or a data
    // folder); with none left the screen is cancelled.
    std::deque<std::string> dataChoices;
    std::optional<int> endPeriod;      // panel cell 0-15
    std::optional<int> taxExcluded;    // 0 included, 1 excluded
    std::optional<std::string> file;   // the output file on its page
    std::optional<int> cancelAtPage;   // press Cancel on this page (1-5)
    std::optional<std::string> dataPassword;
    // Answers to message boxes: the first rule whose text occurs in the message decides.
    std::vector<std::pair<std::string, int>> answers;
    std::string screenshotDir;
    // Send the program signal `signal` at this point: "signon" (the sign-on box is filled and
    // confirmed with the request already there), "page3" (the data set is in use) or "export"
    // (just before the finish writes the file), or "save" (while the save of --save-to runs), or
    // "totals" (while the finish totals the balances: from another thread, signalDelayMs after
    // the finish began).
    std::string signalAt;
    int signal = 0;
    int signalDelayMs = 500;
    // Save the first chosen data set into this folder on the selection screen before choosing it.
    std::string saveTo;
};

// "ok", "cancel", "yes", "no", "abort", "retry", "ignore" or a number; nullopt otherwise.
std::optional<int> resultOfName(const std::string& name);
std::string nameOfResult(int result);

// Logs every message ("message <kind> -> <button>: <text>", line breaks written as \r) and
// answers it from the script, else with the box's default button.
class ScriptedMessages : public ui::MessagePresenter {
public:
    ScriptedMessages(const Script& script, std::ostream& out) : m_script(script), m_out(out) {}
    int show(const ui::MessageRequest& request) override;

private:
    const Script& m_script;
    std::ostream& m_out;
};

// The save dialog answers with the scripted file (else it is cancelled); folders are cancelled.
class ScriptedFileDialogs : public ui::FileDialogPresenter {
public:
    ScriptedFileDialogs(const Script& script, std::ostream& out) : m_script(script), m_out(out) {}
    std::optional<std::string> chooseFolder(const ui::FolderDialogRequest& request) override;
    std::optional<std::string> chooseSaveFile(const ui::SaveDialogRequest& request) override;

private:
    const Script& m_script;
    std::ostream& m_out;
};

class WizardDriver : public QObject {
    Q_OBJECT

public:
    WizardDriver(Script& script, std::ostream& out);

    // Starts driving the window (its sign-on has not run yet).
    void attach(TForm1& form);
    // The file the finish writes (known from page 5 on); empty before.
    const std::string& expectedFile() const { return m_expectedFile; }

private:
    void tick();
    void handleModal(QWidget* modal);
    bool actingOn(const QDialog* box) const;
    // Runs act on the dialog from an event of its own, marked as acting on it while it runs.
    void answer(QDialog* box, std::function<void(QDialog*)> act);
    void actOnPage(const QString& name);
    void next();
    void cancelWizard();
    bool signOn(QDialog* box);
    bool chooseData(QDialog* box);
    void screenshot(QWidget* widget, const QString& name);
    void signalAt(const char* point);

    Script& m_script;
    std::ostream& m_out;
    QPointer<TForm1> m_form;
    QTimer m_timer;
    bool m_ready = false;
    bool m_busy = false;       // a page action is running (it may wait in a dialog)
    bool m_saving = false;     // a save of the selection screen is running
    // The dialogs whose answer is running, innermost last.
    std::vector<QPointer<QDialog>> m_acting;
    // Cancels of a dialog that stays open before the run is ended (about two seconds of looks).
    static constexpr int kCancelsBeforeEnd = 50;
    bool m_ending = false;
    QString m_lastPage;
    int m_shot = 0;
    std::string m_expectedFile;
};

}  // namespace drive
