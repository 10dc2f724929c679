/*
 * Runs the export wizard from a script, without a person at the screen, and writes each step as a
 * line of text. Once attach has given it the form, a timer looks at the screen at short intervals:
 * an open modal dialog is answered first, otherwise the wizard page on show gets its step and the
 * next button is pressed. Steps run as events of their own, because they may open dialogs and wait
 * in them while the timer goes on. Message boxes and file dialogs are answered from a script too,
 * by ScriptedMessages and ScriptedFileDialogs. Parts of the script are used up on the way: data
 * choices, the save target and the signal each serve once.
 */
#include "tools/drive/driver.h"

#include "controls/TxKikanPanel16.h"
#include "controls/TxPlButton.h"
#include "controls/TxProgressForm.h"
#include "controls/TxWizard.h"
#include "controls/eventguard.h"
#include "controls/kikancell.h"
#include "core/datamodule.h"
#include "core/messageexchange.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/TForm1.h"
#include "linkage/wizardtexts.h"

#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TLogonBox.h"
#include "controls/TxEdit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace drive {

namespace {

const char* kindName(ui::MsgKind kind) {
    switch (kind) {
    case ui::MsgKind::Error: return "Error";
    case ui::MsgKind::Warning: return "Warning";
    case ui::MsgKind::Information: return "Information";
    case ui::MsgKind::Confirmation: return "Confirmation";
    case ui::MsgKind::None: break;
    }
    return "None";
}

// Keeps a message on one line of the log, so that the log can be compared line by line. A line
// break becomes the visible characters \r\n. Going byte by byte does no harm to UTF-8 text, as the
// bytes of its multi-byte characters are never CR or LF.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// The answer when the script has none: the default the request names, else the button that agrees
// or goes on, except that Abort is taken where abort, retry and ignore are offered. Custom buttons
// give the result of the first one, or Ok when the list is empty.
int defaultAnswer(const ui::MessageRequest& r) {
    if (r.defaultResult != ui::mrNone) return r.defaultResult;
    switch (r.buttons) {
    case ui::MsgButtons::Ok:
    case ui::MsgButtons::OkCancel: return ui::mrOk;
    case ui::MsgButtons::YesNo:
    case ui::MsgButtons::YesNoCancel: return ui::mrYes;
    case ui::MsgButtons::RetryCancel: return ui::mrRetry;
    case ui::MsgButtons::AbortRetryIgnore: return ui::mrAbort;
    case ui::MsgButtons::Custom: return r.customButtons.empty() ? ui::mrOk : r.customButtons.front().result;
    }
    return ui::mrOk;
}

// The place of a name is its result number: "yes" stands at index 6 and means 6. resultOfName and
// nameOfResult both rely on this, so a new name may only go where its number is.
const char* const kResultNames[] = {"none", "ok",  "cancel",   "abort",     "retry", "ignore",
                                    "yes",  "no",  "all",      "notoall",   "yestoall", "close"};

// Clicks the middle of the widget; a cell of 40 by 20 is hit at (20, 10). sendEvent delivers at
// once, so the widget's handlers have run when this returns and the caller can read the new state.
void sendClick(QWidget* target) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

// A key as the keyboard gives it: pressed and released on the focused widget of the window, so
// that the screen's own key handling (and its error guard) runs.
void pressKey(QWidget* window, int key) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

// The mark is a property of the dialog itself and goes away with it, so a later dialog starts
// unmarked even at the same address. A property never set reads as false.
bool handled(QObject* o) { return o->property("rendoDriveHandled").toBool(); }
void markHandled(QObject* o) { o->setProperty("rendoDriveHandled", true); }

}  // namespace

// Tries the names first, then a number that must fill the whole text: "yes" gives 6, "42" gives
// 42, and "42x" gives nothing because only two of its three characters were read. Text that is no
// number, or one too large for an int, makes stoi throw and also gives nothing. Upper and lower
// case count as different.
std::optional<int> resultOfName(const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(kResultNames)); ++i)
        if (name == kResultNames[i]) return i;
    try {
        std::size_t used = 0;
        const int n = std::stoi(name, &used);
        if (used == name.size()) return n;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The engine's page reads and fetches of the company database's attachment, printed when the
// file is made, so that a benchmark can judge the page cache without a tracer.
void printPageReads(std::ostream& out) {
    if (!DM || !DM->IBDatabaseDAT.isConnected()) return;
    try {
        // Firebird's monitoring tables keep the same figures for the length of a transaction, so a
        // transaction of its own is needed to see the present ones. It only reads, hence the
        // rollback. A failure is written to the log and does not stop the run.
        db::Transaction t(DM->IBDatabaseDAT);
        t.start();
        db::Statement q(t, "SELECT I.MON$PAGE_READS, I.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A\n"
                           "JOIN MON$IO_STATS I ON I.MON$STAT_ID = A.MON$STAT_ID\n"
                           "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        q.execute();
        if (q.fetch()) out << "page reads: " << q.field(0).asInt64() << " fetches: " << q.field(1).asInt64() << std::endl;
        q.close();
        t.rollback();
    } catch (const std::exception& e) {
        out << "page reads: unknown (" << e.what() << ")" << std::endl;
    }
}

// The reverse of resultOfName: 6 gives "yes", and a number outside the table, such as 42 or -1, is
// written in digits, which resultOfName reads back.
std::string nameOfResult(int result) {
    if (result >= 0 && result < static_cast<int>(std::size(kResultNames))) return kResultNames[result];
    return std::to_string(result);
}

// A script answer applies when its text occurs anywhere in the message, and the first match wins,
// so a narrow text must stand before a broader one. Answers are not used up: a message that comes
// again gets the same answer.
int ScriptedMessages::show(const ui::MessageRequest& request) {
    int result = defaultAnswer(request);
    if (request.text == linkage::kCreatedMessage) printPageReads(m_out);
    for (const auto& [text, answer] : m_script.answers) {
        if (request.text.find(text) != std::string::npos) {
            result = answer;
            break;
        }
    }
    m_out << "message " << kindName(request.kind) << " -> " << nameOfResult(result) << ": " << oneLine(request.text);
    if (!request.details.empty()) m_out << " [details: " << oneLine(request.details) << "]";
    m_out << std::endl;
    return result;
}

// The script has no say over folders, so this dialog counts as cancelled each time; an empty
// result is the cancel.
std::optional<std::string> ScriptedFileDialogs::chooseFolder(const ui::FolderDialogRequest& request) {
    m_out << "folder dialog: " << request.title << " -> cancelled" << std::endl;
    return std::nullopt;
}

// Returns the script's file as it stands, without looking at the disk. With no file in the script
// the dialog counts as cancelled.
std::optional<std::string> ScriptedFileDialogs::chooseSaveFile(const ui::SaveDialogRequest& request) {
    m_out << "save dialog: " << request.title << " -> " << (m_script.file ? *m_script.file : "cancelled") << std::endl;
    return m_script.file;
}

// ---------------------------------------------------------------- the wizard

WizardDriver::WizardDriver(Script& script, std::ostream& out) : m_script(script), m_out(out) {
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, &WizardDriver::tick);
}

// The timer starts at once and does not wait for readyForInput, because the sign-on dialog has to
// be answered before the form gives that signal. Until then m_ready keeps tick away from the
// pages, but not from dialogs.
void WizardDriver::attach(TForm1& form) {
    m_form = &form;
    connect(&form, &TForm1::readyForInput, this, [this] {
        m_ready = true;
        m_out << "signed on" << std::endl;
    });
    m_timer.start();
}

// Dialogs and pages share one counter, so the files sort in the order of the run, as in
// 01-TLogonBox.png, 02-page1.png. The arg calls apply to the file name part only, so a '%1' in the
// folder's name is left alone.
void WizardDriver::screenshot(QWidget* widget, const QString& name) {
    if (m_script.screenshotDir.empty() || !widget) return;
    QDir().mkpath(QString::fromStdString(m_script.screenshotDir));
    const QString file = QString::fromStdString(m_script.screenshotDir) + QStringLiteral("/%1-%2.png").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(name);
    if (widget->grab().save(file)) m_out << "screenshot: " << file.toStdString() << std::endl;
}

// The order of the tests matters. During a save only the signal is given and no dialog is touched;
// then a modal dialog goes before the page, since the page beneath it cannot take input.
void WizardDriver::tick() {
    if (!m_form) return;
    if (m_saving) {
        signalAt("save");
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        handleModal(modal);
        return;
    }
    // m_busy stays set until actOnPage has returned, including the time it waits in a dialog, so a
    // page is not acted on twice at once. A hidden or disabled form is simply looked at again at
    // the next tick.
    if (!m_ready || m_busy || !m_form->isVisible() || !m_form->isEnabled()) return;
    QWidget* page = m_form->Wizard1->currentWidget();
    if (!page) return;
    const QString name = page->objectName();
    m_busy = true;
    // The action may open dialogs and wait in them: it runs from an event of its own, so that
    // this timer goes on looking at what is on screen meanwhile.
    QTimer::singleShot(0, this, [this, name] {
        actOnPage(name);
        m_busy = false;
    });
}

// m_acting is a stack, as an answer may open a further dialog that is answered while the first one
// still waits. The pointers in it turn null when their dialog is destroyed and then match no box.
bool WizardDriver::actingOn(const QDialog* box) const {
    for (const QPointer<QDialog>& p : m_acting)
        if (p == box) return true;
    return false;
}

void WizardDriver::answer(QDialog* box, std::function<void(QDialog*)> act) {
    // One answer at a time: the next look at the dialog waits until this one has run to its end.
    box->setProperty("rendoDriveAnswering", true);
    QPointer<QDialog> p = box;
    // The dialog may be gone before this event runs, or be destroyed by act itself, so the pointer
    // is tested both times. An answer nested inside act has popped its own entry by the time act
    // returns, so pop_back removes the right one.
    QTimer::singleShot(0, this, [this, p, act = std::move(act)] {
        if (!p) return;
        m_acting.push_back(p);
        act(p);
        m_acting.pop_back();
        if (p) p->setProperty("rendoDriveAnswering", false);
    });
}

void WizardDriver::handleModal(QWidget* modal) {
    // The progress window asks nothing and must be left alone: the code below rejects a dialog for
    // which it knows no step.
    if (qobject_cast<controls::TxProgressForm*>(modal)) return;
    auto* box = qobject_cast<QDialog*>(modal);
    if (!box) return;
    // An answer is on its way to the dialog, or the dialog is still handling the last one (its
    // handler may turn the event loop in a long step of its own): what it leads to shows once it
    // is over. An answer that came in the middle of the handling would be lost.
    if (actingOn(box) || box->property("rendoDriveAnswering").toBool()) return;
    // This is the name in the Qt meta object, so the comparisons below depend on the dialog
    // classes declaring Q_OBJECT and keeping their names.
    const QString cls = QString::fromLatin1(box->metaObject()->className());
    if (handled(box)) {
        // Acted on and still open (its own check refused): cancelled, again at each look until it
        // closes (a cancel that it refused meanwhile is not the last word). One that never closes
        // ends the run as a termination request does, with the tool's own answer.
        if (m_ending) return;
        // The count is kept on the dialog, so each dialog has its own. If kCancelsBeforeEnd were
        // 3, the looks that read 0, 1 and 2 would each send a cancel and the look that reads 3
        // would end the run.
        const int cancels = box->property("rendoDriveCancels").toInt();
        box->setProperty("rendoDriveCancels", cancels + 1);
        if (cancels == 0) m_out << "dialog stays open: " << cls.toStdString() << "; cancelled" << std::endl;
        if (cancels == kCancelsBeforeEnd && !m_ending) {
            m_ending = true;
            m_out << "dialog refuses to close: " << cls.toStdString() << "; the run is ended" << std::endl;
            ::kill(::getpid(), SIGTERM);
            return;
        }
        answer(box, [](QDialog* p) { p->reject(); });
        return;
    }
    // Marked before the answer is queued: if the dialog is still open once the answer has run, the
    // branch above takes it as refused. The screenshot comes before the answer and shows the
    // dialog as it opened.
    markHandled(box);
    m_out << "dialog: " << cls.toStdString() << std::endl;
    screenshot(box, cls);
    answer(box, [this, cls](QDialog* p) {
        // signOn and chooseData may close and destroy the dialog, so it is reached through the
        // guard afterwards. A dialog with no step here, or a sign-on for which the script has no
        // operator, is rejected.
        QPointer<QDialog> guard = p;
        bool acted = false;
        if (cls == QLatin1String("TLogonBox")) acted = signOn(p);
        else if (cls == QLatin1String("TDataSentakuBox")) acted = chooseData(p);
        if (!acted && guard) {
            m_out << "dialog cancelled: " << cls.toStdString() << std::endl;
            guard->reject();
        }
    });
}

// Does nothing unless the script names this point and its signal is still unsent. The log line is
// flushed and the signal number cleared before kill, because the process may handle the signal, or
// end, before kill returns.
void WizardDriver::signalAt(const char* point) {
    if (m_script.signalAt != point || !m_script.signal) return;
    m_out << "signal " << m_script.signal << " at " << point << std::endl;
    const int sig = m_script.signal;
    m_script.signal = 0;  // once
    ::kill(::getpid(), sig);
}

bool WizardDriver::signOn(QDialog* dialog) {
    auto* box = qobject_cast<TLogonBox*>(dialog);
    if (!box || !m_script.operatorCode) return false;
    // Given while the sign-on dialog is open and nothing has been filled in yet.
    signalAt("signon");
    (m_script.clientServer ? box->btnCS : box->btnSA)->setChecked(true);
    if (m_script.groupId && box->txtGroupID) box->txtGroupID->setText(QString::number(*m_script.groupId));
    box->txtOpCode->setText(QString::number(*m_script.operatorCode));
    box->txtPassword->setText(QString::fromStdString(m_script.password));
    m_out << "sign-on: operator " << *m_script.operatorCode << (m_script.clientServer ? " client/server" : " stand-alone")
          << std::endl;
    // The click may close the dialog, so box is not used after it. The result is true even if the
    // sign-on is refused; the dialog then stays open and handleModal cancels it at a later look.
    box->OKBtn->Click();
    return true;
}

// Each opening of the box takes the next data choice; with none left, ESC leaves it. Once the box
// is known to be the right one the result is true on every path, since the key sent here is the
// answer and the caller must not reject the box as well.
bool WizardDriver::chooseData(QDialog* dialog) {
    QPointer<TDataSentakuBox> box = qobject_cast<TDataSentakuBox*>(dialog);
    if (!box) return false;
    if (m_script.dataChoices.empty()) {
        m_out << "data selection: none left; ESC" << std::endl;
        pressKey(box, Qt::Key_Escape);
        return true;
    }
    const std::string wanted = m_script.dataChoices.front();
    // Taken off the list before the search, so a choice that is not listed is not tried again when
    // the box opens the next time.
    m_script.dataChoices.pop_front();
    const std::filesystem::path wantedFolder = std::filesystem::path(wanted).lexically_normal();
    for (int row = 0; row < box->PerfectGrid1->Rows(); ++row) {
        const TDataListRec* rec = box->GetRowRecord(row);
        if (!rec) continue;
        // A choice is a data code or a folder, and the first row that fits either one is taken.
        // Folders are compared as text in normal form, so /data/x/../0001 equals /data/0001. A
        // record without a code can be found by its folder only.
        const bool byCode = !rec->DATACODE.empty() && rec->DATACODE == wanted;
        const bool byFolder = std::filesystem::path(box->GetDataFolder(row)).lexically_normal() == wantedFolder;
        if (!byCode && !byFolder) continue;
        box->PerfectGrid1->SetFocusCell(row, 0);
        // Copied here because the name is logged after the save, and rec is then no longer needed.
        const std::string name = rec->SHOUGOU;
        if (!m_script.saveTo.empty()) {
            // The wizard's screen has no F6 of its own: the save runs as F6 runs it elsewhere,
            // inside the screen's error guard, and leaves the screen as F6 does (the focus back
            // on the row, the keys' captions set again).
            m_out << "data selection: save " << wanted << " to " << m_script.saveTo << std::endl;
            // While this is set, tick gives the "save" signal and leaves the dialogs alone. saved
            // keeps its 0 if the guard ends the backup before it has an answer.
            m_saving = true;
            int saved = 0;
            controls::guardHandler("TDataSentakuBox.FKeyClick", [&] { saved = box->DataBackup(m_script.saveTo); });
            m_saving = false;
            // Cleared so that one save is made in the whole run; later data choices go straight to
            // F12.
            m_script.saveTo.clear();
            m_out << "data selection: save answered " << saved << std::endl;
            // The save may turn the event loop, and the box can be gone afterwards; its pointer is
            // then null.
            if (!box) return true;
            controls::guardHandler("TDataSentakuBox.FKeyClick", [&] {
                box->PerfectGrid1->setFocus();
                if (box->PerfectGrid1->FocusRow() >= 0)
                    box->PerfectGrid1CellGotFocus(box->PerfectGrid1->FocusRow(), std::max(0, box->PerfectGrid1->FocusCol()));
                box->SetFKeyCaptions();
            });
        }
        m_out << "data selection: " << wanted << " (" << name << "); F12" << std::endl;
        pressKey(box, Qt::Key_F12);
        return true;
    }
    m_out << "data selection: " << wanted << " is not listed; ESC" << std::endl;
    pressKey(box, Qt::Key_Escape);
    return true;
}

// The same button goes on from a page and, on page5, starts the finish.
void WizardDriver::next() { m_form->Button2->click(); }

// The question this click may raise is answered like any other message: by the script if a text
// matches, else by its default.
void WizardDriver::cancelWizard() {
    m_out << "cancel" << std::endl;
    m_form->btnCancel->click();
}

// Does the step of one page and moves on. Progress is judged by the page's name alone: if a check
// on page3 refuses to go on, the next tick finds page3 again, and the wizard is cancelled instead
// of being tried without end.
void WizardDriver::actOnPage(const QString& name) {
    if (!m_form) return;
    if (name != m_lastPage) {
        m_lastPage = name;
        m_out << "page: " << name.toStdString() << std::endl;
        screenshot(m_form, name);
    } else {
        // The last step left the wizard where it was: nothing more can be done.
        m_out << "wizard stays on " << name.toStdString() << std::endl;
        // Put in front because the first match wins: a script answer that declines the cancel
        // would otherwise keep the wizard open.
        m_script.answers.insert(m_script.answers.begin(), {linkage::kCancelQuestion, ui::mrYes});
        cancelWizard();
        return;
    }
    // The number follows the four letters of "page": "page3" gives 3. A name without a number
    // there gives 0.
    const int number = name.mid(4).toInt();
    // Comes before the cancel test, so the signal is given even when the script cancels at page 3.
    if (name == QLatin1String("page3")) signalAt("page3");
    if (m_script.cancelAtPage && *m_script.cancelAtPage == number) {
        cancelWizard();
        return;
    }
    if (name == QLatin1String("page2")) {
        m_out << "open data selection" << std::endl;
        // Returns only after the data selection has closed; meanwhile the timer finds the box and
        // chooseData answers it. The form may have gone by then, so it is tested again.
        m_form->btnDataSentaku->Click();
        if (!m_form) return;
        for (int row = 0; row < m_form->listDataInfo->rowCount(); ++row) {
            auto* key = m_form->listDataInfo->item(row, 0);
            auto* value = m_form->listDataInfo->item(row, 1);
            m_out << "data: " << (key ? key->text().toStdString() : "") << "=" << (value ? value->text().toStdString() : "")
                  << std::endl;
        }
    } else if (name == QLatin1String("page3")) {
        if (m_script.endPeriod) {
            controls::TxKikanPanel16* panel = m_form->xKikanPanel3a;
            // An unknown cell is not clicked. The log line below reads the period back from the
            // panel, so it shows what the wizard took and not what the script asked for.
            if (controls::KikanCell* cell = panel->Cell(*m_script.endPeriod)) sendClick(cell);
            m_out << "end period: cell " << panel->Edno() << " (start " << panel->Stno() << ")" << std::endl;
        }
        // Three cases: unset leaves the wizard's own choice, false clicks the included button,
        // true the excluded one.
        if (m_script.taxExcluded) (*m_script.taxExcluded ? m_form->RadioButton3b : m_form->RadioButton3a)->click();
        m_out << "tax: " << (m_form->RadioButton3a->isChecked() ? "included" : "excluded") << std::endl;
    } else if (name == QLatin1String("page4")) {
        // Without a file in the script the path that the wizard proposes stays.
        if (m_script.file) m_form->Edit4a->setText(QString::fromStdString(*m_script.file));
        m_out << "file box: " << m_form->Edit4a->text().toStdString() << std::endl;
    } else if (name == QLatin1String("page5")) {
        for (const QString& line : m_form->Memo5b->toPlainText().split(QLatin1Char('\n')))
            m_out << "confirmation: " << line.toStdString() << std::endl;
        // Worked out before the finish starts, while the form and its exporter are certain to be
        // there.
        m_expectedFile = linkage::ExportFilePath(m_form->exporter->exportFile, m_form->documentsFolder);
        signalAt("export");
        if (m_script.signalAt == "totals" && m_script.signal) {
            // The user-interface thread is busy with the totals then: the signal comes from aside.
            const int sig = m_script.signal, delay = m_script.signalDelayMs;
            m_script.signal = 0;
            m_out << "signal " << sig << " during the totals, " << delay << " ms after the finish began" << std::endl;
            // The thread takes copies and does not touch the driver, so it can be detached and may
            // outlive it. The number is cleared beforehand, so the signal is sent once.
            std::thread([sig, delay] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                ::kill(::getpid(), sig);
            }).detach();
        }
    }
    // A step above may have ended with the form destroyed, and next uses it without a test.
    if (!m_form) return;
    next();
}

}  // namespace drive
