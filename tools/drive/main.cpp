// rendo-drive: runs the tool's real wizard offscreen with scripted answers and prints what
// happened (its options: rendo-drive --help).
#include "core/passwordprompt.h"
#include "db/lockfolder.h"
#include "linkage/TForm1.h"
#include "linkage/zarufenrendo.h"
#include "platform/folders.h"
#include "tools/drive/driver.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Printed whole by both usage() and help(). The option chain in main() is written separately, so a
// new option has to be entered in both places.
const char* const kUsage =
    "usage: rendo-drive [options] [-- ARGUMENT...]\n"
    "  --operator CODE        operator code for the sign-on\n"
    "  --password TEXT        its password (default: $RENDO_DRIVE_PASSWORD)\n"
    "  --group ID             group id, where the sign-on asks for one\n"
    "  --client-server        sign on in client/server mode (default stand-alone)\n"
    "  --data CODE|FOLDER     the data set to choose (company code or data folder); repeat it for\n"
    "                         each opening of the selection screen, which is cancelled when none is left\n"
    "  --end-period CELL      the end period: cell 0-15 of the period panel (default: the company's)\n"
    "  --tax included|excluded  (default: the company's)\n"
    "  --file PATH            the output file on the file page (and the answer of its save dialog)\n"
    "  --cancel-at PAGE       press Cancel on page 1-5 (the question is answered by --answer, else Yes)\n"
    "  --answer TEXT=BUTTON   answer a message containing TEXT with BUTTON (ok, cancel, yes, no, abort,\n"
    "                         retry, ignore or a number); other messages get their default button\n"
    "  --data-password TEXT   the answer to a data set's password question (default: cancelled)\n"
    "  --caller MSG,FUNC,FILE start the tool as a calling program would: with the argument\n"
    "                         \"<fd>,MSG,FUNC,FILE\" whose descriptor is a pipe; its line is printed\n"
    "  --screenshots DIR      save a picture of every page and dialog into DIR\n"
    "  --save-to FOLDER       on the selection screen, save the first data set chosen into FOLDER first\n"
    "  --signal NAME@POINT    send SIGTERM, SIGINT or SIGHUP (TERM, INT, HUP) at signon, save, page3,\n"
    "                         export or totals[:MS] (MS milliseconds, default 500, after the finish\n"
    "                         began, while it totals the balances)\n"
    "  --timeout SECONDS      give up after this long (default 120; exit status 124)\n"
    "  -- ARGUMENT...         the tool's own arguments, passed as they stand\n";


// The time-out runs on a thread of its own that blocks every signal: it needs no signal to reach
// a thread that takes it (the engine's threads block them all, and a mask the driver was started
// with reaches every thread), and no handler that the engine may put in place of the driver's.
void startTimeout(int seconds) {
    // The thread is detached, so nothing joins it: a run that finishes in time simply ends the
    // process while it still sleeps.
    std::thread([seconds] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // Written straight to the descriptor, since std::cout is shared with a main thread that
        // may be stuck and _Exit would not flush it. The size less one leaves out the closing zero
        // byte.
        const char text[] = "timeout\n";
        (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
        // The run may be stuck inside the engine: its folders go without waiting for it.
        db::releaseEngineLockFolder(false);
        platform::removeOwnTempDirs();
        // _Exit runs no destructors or exit handlers, which could wait for the stuck thread. That
        // is why the folders are removed by hand first.
        std::_Exit(124);
    }).detach();
}

// Never returning is part of its contract: the value and number lambdas in main() end in a call to
// it without returning anything.
[[noreturn]] void usage(const std::string& error) {
    std::cerr << "rendo-drive: " << error << "\n" << kUsage;
    std::exit(64);
}

[[noreturn]] void help() {
    std::cout << kUsage << std::flush;
    std::exit(0);
}

}  // namespace

// Reads the options into one Script, installs the scripted presenters, runs the wizard to its end
// and then prints the file, the caller's answer and the exit status, in that order.
int main(int argc, char** argv) {
    // The embedded engine's lock folder, before Qt starts its threads (it is set in the environment).
    db::prepareEngineLockFolder();
    // The presenters, the password prompt and the driver all hold references to this object, so it
    // is declared before them and has to outlive them.
    drive::Script script;
    std::vector<std::string> toolArgs;
    std::string caller;
    int timeout = 120;
    // Read before the options, so that --password replaces it.
    if (const char* p = std::getenv("RENDO_DRIVE_PASSWORD")) script.password = p;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own index on, so the value is not read as an option next. Whatever
        // follows is taken, even a text that starts with dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        // stoi stops at the first character that is no digit, so the used length is compared:
        // "12x" uses 2 of 3 characters and is refused. Text without a number and values outside
        // int throw, and end in the same usage error.
        auto number = [&](const std::string& v) {
            try {
                std::size_t used = 0;
                const int n = std::stoi(v, &used);
                if (used == v.size()) return n;
            } catch (const std::exception&) {
            }
            usage(a + ": not a number: " + v);
        };
        // --data and --answer append when repeated and their order counts: data choices are used
        // up from the front, and the first answer rule that matches decides.
        if (a == "--operator") script.operatorCode = number(value());
        else if (a == "--password") script.password = value();
        else if (a == "--group") script.groupId = number(value());
        else if (a == "--client-server") script.clientServer = true;
        else if (a == "--data") script.dataChoices.push_back(value());
        else if (a == "--end-period") script.endPeriod = number(value());
        else if (a == "--tax") {
            const std::string v = value();
            if (v == "included") script.taxExcluded = 0;
            else if (v == "excluded") script.taxExcluded = 1;
            else usage("--tax takes included or excluded");
        } else if (a == "--file") script.file = value();
        else if (a == "--cancel-at") script.cancelAtPage = number(value());
        else if (a == "--answer") {
            const std::string v = value();
            // Split at the last equals sign, so the message text may contain some itself:
            // "a=b=yes" gives the text "a=b" and the button "yes".
            const std::size_t eq = v.rfind('=');
            if (eq == std::string::npos) usage("--answer takes TEXT=BUTTON");
            const auto result = drive::resultOfName(v.substr(eq + 1));
            if (!result) usage("--answer: unknown button " + v.substr(eq + 1));
            script.answers.emplace_back(v.substr(0, eq), *result);
        } else if (a == "--data-password") script.dataPassword = value();
        else if (a == "--caller") caller = value();
        else if (a == "--screenshots") script.screenshotDir = value();
        else if (a == "--save-to") script.saveTo = value();
        else if (a == "--signal") {
            const std::string v = value();
            const std::size_t at = v.find('@');
            const std::string name = v.substr(0, at);
            // An unknown name becomes 0, which the check below refuses together with an unknown
            // point.
            script.signal = name == "TERM" ? SIGTERM : name == "INT" ? SIGINT : name == "HUP" ? SIGHUP : 0;
            if (at != std::string::npos) script.signalAt = v.substr(at + 1);
            // "totals:MS" sends it MS milliseconds after the finish began.
            if (const std::size_t colon = script.signalAt.find(':'); colon != std::string::npos) {
                // "totals:250" leaves the point "totals" and a delay of 250. The suffix has to be
                // cut off before the point is compared with the known names.
                script.signalDelayMs = number(script.signalAt.substr(colon + 1));
                script.signalAt.erase(colon);
                if (script.signalAt != "totals") usage("--signal: only totals takes a delay");
            }
            const std::string& p = script.signalAt;
            if (!script.signal || (p != "signon" && p != "save" && p != "page3" && p != "export" && p != "totals"))
                usage("--signal takes TERM, INT or HUP @ signon, save, page3, export or totals[:MS]");
        }
        else if (a == "--timeout") timeout = number(value());
        else if (a == "--help" || a == "-h") help();
        else if (a == "--") {
            // Takes everything left and brings i to argc, which also ends the outer loop.
            for (++i; i < argc; ++i) toolArgs.emplace_back(argv[i]);
        } else usage("unknown option " + a);
    }
    if (!caller.empty() && !toolArgs.empty()) usage("--caller and tool arguments exclude each other");

    // Zero or a negative number means no limit. Starting here lets the limit cover the start of Qt
    // as well as the run.
    if (timeout > 0) startTimeout(timeout);

    // The calling program's end of the answer.
    int pipeFds[2] = {-1, -1};
    if (!caller.empty()) {
        // Close-on-exec keeps the write end out of programs started during the run; a copy held
        // there would keep the read at the end waiting.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            std::perror("rendo-drive: pipe");
            return 70;
        }
        // The tool runs in this same process, so the plain descriptor number is valid for it:
        // descriptor 7 gives "7,MSG,FUNC,FILE".
        toolArgs.push_back(std::to_string(pipeFds[1]) + "," + caller);
    }

    // Has to be set before QApplication is built, which picks its platform then. It replaces a
    // value from the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to these, so they must live as long as it does. The tool's
    // arguments are kept out, so Qt cannot take any of them for its own.
    static int qtArgc = 1;
    static char name[] = "rendo-drive";
    static char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);

    drive::ScriptedMessages messages(script, std::cout);
    drive::ScriptedFileDialogs files(script, std::cout);
    ui::setMessagePresenter(&messages);
    ui::setFileDialogPresenter(&files);
    // An empty optional stands for a cancelled question. The log tells only which of the two
    // happened, not the password.
    SetPasswordPrompt([&script](const TPasswordPromptRequest& request) -> std::optional<std::string> {
        std::cout << "password question: " << request.Message << " -> "
                  << (script.dataPassword ? "answered" : "cancelled") << std::endl;
        return script.dataPassword;
    });

    // Built after the application, since its timer depends on Qt's event handling, and before the
    // options whose callback refers to it.
    drive::WizardDriver driver(script, std::cout);
    linkage::ProgramOptions options;
    // The scripted presenters set above are to stay in place for the run.
    options.installWidgetPresenters = false;
    options.onWindowReady = [&driver](TForm1& form) { driver.attach(form); };

    std::vector<std::string> all{linkage::kProgramFileName};
    all.insert(all.end(), toolArgs.begin(), toolArgs.end());
    std::vector<char*> toolArgv;
    // These pointers lead into the strings of all, which must not grow or change from here on. The
    // closing null is not counted: one tool argument gives a count of 2 and 3 pointers.
    for (std::string& s : all) toolArgv.push_back(s.data());
    toolArgv.push_back(nullptr);

    const int status = linkage::RunZarufenRendo(static_cast<int>(all.size()), toolArgv.data(), options);

    const std::string& file = driver.expectedFile();
    if (!file.empty()) {
        // With an error code a path that cannot be looked at counts as not written instead of
        // throwing.
        std::error_code ec;
        std::cout << "file: " << file << (std::filesystem::is_regular_file(file, ec) ? "" : " (not written)") << std::endl;
    }
    // The write end goes first: while this process holds it open, the read below would never see
    // the end of the data.
    if (pipeFds[0] >= 0) {
        ::close(pipeFds[1]);
        std::string line;
        char buf[256];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) line.append(buf, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        // Trailing line breaks are gone by now, so an answer of nothing else also prints as
        // "none".
        std::cout << "answer: " << (line.empty() ? "none" : line) << std::endl;
    }
    std::cout << "exit: " << status << std::endl;
    return status;
}
