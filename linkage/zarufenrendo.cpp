#include "linkage/zarufenrendo.h"

#include "comm/TfmDataTusin.h"
#include "comm/TfrmTusinSettei.h"
#include "controls/WidgetMessagePresenter.h"
#include "print/printengine.h"
#include "controls/filedialogpresenter.h"
#include "controls/passwordprompt.h"
#include "controls/qttranslations.h"
#include "core/datainfomation.h"
#include "core/datamodule.h"
#include "db/enginecall.h"
#include "db/lockfolder.h"
#include "core/messages.h"
#include "db/attachment.h"
#include "linkage/TForm1.h"
#include "linkage/screencheck.h"
#include "linkage/startup.h"
#include "platform/atomicfile.h"
#include "platform/folders.h"
#include "platform/termination.h"
#include "webexport/analysisupload.h"

#include "dataselect/TDataSentakuBox.h"
#include "dbupdate/TfmWebMenuL.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace linkage {

namespace {

std::unique_ptr<TDM> g_dataModule;
// How long a main thread stuck in one call into the engine after a termination request has
// before the process ends without it.
constexpr std::chrono::seconds kStuckEngineGrace{5};
TDataSetWriteBack g_writeBack;

void centreOnScreen(QWidget& w) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
    }
}

}  // namespace

void CreateApplicationDataModule() {
    g_dataModule = std::make_unique<TDM>();
    DM = g_dataModule.get();
    DM->setDataSetWriteBack(&g_writeBack);
}

void DestroyApplicationDataModule() {
    if (g_dataModule) g_dataModule->setDataSetWriteBack(nullptr);
    g_dataModule.reset();
}

namespace {

int runProgram(CommandLineStatus status, const TCommandLine& line, CallerAnswer& answer, const ProgramOptions& options);

// Asked to end: every event loop returns (each modal screen and box as if cancelled, and one
// opened later at once), so that the steps unwind as after a cancel and the program reaches its
// end: the data set released, the sign-on removed, the answer "cancelled". A step that is busy
// (a backup, the totals) finishes or gives up at its next look at the request; none is cut off.
void endAllEventLoops() {
    QCoreApplication::exit(1);
    // exec() started after this moment would not know of it.
    QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
}

}  // namespace

void InstallProgramServices() {
    // The data-selection, data-communication, communication-settings and signed-on operator list
    // screens are started by their process names.
    RegisterDataSentakuForms();
    RegisterDataTusinForm();
    RegisterTusinSetteiForm();
    RegisterWebMenuLForm();
    // The data list's print and preview.
    InstallPrintEngine();
    // The relay send's upload to the web analysis service.
    webexport::InstallAnalysisUploader();
}

int RunZarufenRendo(int argc, char** argv, const ProgramOptions& options) {
    // SIGTERM, SIGINT and SIGHUP cancel: the run winds down as after Cancel (see runProgram).
    const int terminationFd = platform::installTerminationHandlers();
    // The user-interface thread may be waiting in a statement (the balances' procedures): the
    // statement is cancelled at the request, so that the thread sees the request at once.
    platform::onTerminationRequest([] { db::cancelRunningStatements(); });
    // A file-size limit fails a write as an error instead of ending the process mid-write.
    platform::ignoreFileSizeSignal();
    // The embedded engine's lock folder, before any thread starts (it is set in the environment).
    db::prepareEngineLockFolder();
    db::watchEngineCallsOfThisThread();
    // The command line first: a descriptor it names is taken before this process opens a file.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    TCommandLine line;
    CommandLineStatus status = ReadCommandLine(args, line);
    // Kept to the process's end: the forced end below may still answer.
    static CallerAnswer answer;
    if (line.callerWindow >= 0 && status != CommandLineStatus::None && !answer.attach(line.callerWindow))
        status = CommandLineStatus::Malformed;
    // A main thread stuck inside the engine (a lock folder whose mutex a killed engine left held)
    // never sees the request: a few seconds on, the caller hears "cancelled", this process's own
    // folders go, and the process ends as the signal ends a program; what the run holds is left as
    // a kill leaves it, for the next run to free.
    platform::endIfStuckAfterRequest(kStuckEngineGrace, db::watchedEngineCallDuration,
                                     [answerDue = status == CommandLineStatus::Read, message = line.replyMessage,
                                      function = line.functionNumber] {
                                         if (answerDue) answer.send(message, function, 1);
                                         db::releaseEngineLockFolder(false);
                                         platform::removeOwnTempDirs();
                                     });

    // Without a screen Qt's X platform would end the process before the caller heard anything.
    if (!QCoreApplication::instance()) {
        if (const std::string missing = UnreachableScreen(); !missing.empty()) {
            std::cerr << kProgramFileName << ": " << missing << std::endl;
            if (status == CommandLineStatus::Read) answer.send(line.replyMessage, line.functionNumber, 2);
            return 2;
        }
    }

    // Qt must not read the tool's argument as one of its own options.
    static int qtArgc = 1;
    static char programName[] = "zarufen-rendo";
    static char* qtArgv[] = {programName, nullptr};
    std::optional<QApplication> app;
    if (!QCoreApplication::instance()) app.emplace(qtArgc, qtArgv);
    controls::InstallQtJapaneseTranslations();

    static QtFileDialogPresenter fileDialogs;
    if (options.installWidgetPresenters) {
        controls::installMessagePresenter();
        ui::setFileDialogPresenter(&fileDialogs);
        controls::installPasswordPrompt();
    }

    InstallProgramServices();

    std::optional<QSocketNotifier> termination;
    if (terminationFd >= 0) {
        termination.emplace(terminationFd, QSocketNotifier::Read);
        QObject::connect(&*termination, &QSocketNotifier::activated, [terminationFd] {
            char buf[16];
            while (::read(terminationFd, buf, sizeof buf) > 0) {
            }
            endAllEventLoops();
        });
    }
    // A request that came before the notifier existed.
    if (platform::terminationRequested()) QTimer::singleShot(0, [] { endAllEventLoops(); });

    // No exception ends the program without a word: it is shown, and a caller whose argument was
    // read gets the answer 2.
    try {
        return runProgram(status, line, answer, options);
    } catch (const std::exception& e) {
        try {
            DestroyApplicationDataModule();
            ui::showError(kUnexpectedErrorMessage, e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    if (status == CommandLineStatus::Read) answer.send(line.replyMessage, line.functionNumber, 2);
    return 2;
}

namespace {

int runProgram(CommandLineStatus status, const TCommandLine& line, CallerAnswer& answer, const ProgramOptions& options) {
    StartLocks locks = TakeStartLocks();
    if (!locks.own) {
        if (locks.details.empty()) {
            ui::showInformation(locks.refusal);
        } else {
            // Not a refusal but a failure: a caller whose argument was read hears of it.
            ui::showError(locks.refusal, locks.details);
            if (status == CommandLineStatus::Read) answer.send(line.replyMessage, line.functionNumber, 2);
        }
        return 2;
    }
    // The application's name is the caption of a message box that names none. It is not set as
    // Qt's display name, which the platform would append to every window's caption.
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));

    int result = 2;
    {
        auto form = std::make_unique<TForm1>(&answer);
        if (form->FormCreate(status, line) && form->Initialize()) {
            centreOnScreen(*form);
            if (options.onWindowReady) options.onWindowReady(*form);
            form->show();
            QCoreApplication::processEvents();
            while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
            // The sign-on may already have ended the program while the pending events ran.
            if (!form->terminateRequested() && !platform::terminationRequested()) QApplication::exec();
        } else {
            QCoreApplication::processEvents();
        }
        // Ended by a signal: cancelled, unless the file was made before it came.
        if (platform::terminationRequested() && form->answer != 0) form->answer = 1;
        form->ReleaseOnClose();
        result = form->answer;
        form.reset();
    }
    DestroyApplicationDataModule();
    return result;
}

}  // namespace

}  // namespace linkage
