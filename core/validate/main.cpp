// rendo-validate: validates one company database and reports its verdict (see
// core/validation.h). The tool runs it in a process of its own, so that an engine that crashes on
// a damaged file ends this process and not the tool; a crash before the verdict counts as damage
// there, a kill does not.
//   rendo-validate [--host HOST] DATABASE
// The database user and password come from ISC_USER and ISC_PASSWORD, never from the command
// line. Standard output: the verdict's line first (verdictLine), written before the engine is
// shut down, so that a crash afterwards does not change it; then the cause (not checked) and the
// validation's report or the engine's answer. The exit code says the same. A sound file with a
// transaction in limbo is not checked ("limbo"): nothing in it is damaged, but the records of
// that transaction cannot be read until someone resolves it; the report names each one and
// what to do. Warnings of the validation alone are a sound file, and are reported.
#include "core/validation.h"
#include "db/attachment.h"
#include "db/lockfolder.h"
#include "db/service.h"
#include "platform/folders.h"

#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <signal.h>
#include <string>
#include <vector>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build (scripts/sanitize). The engine can crash on a damaged file (it decompresses
// a damaged record past the end of its buffer; AddressSanitizer's allocator puts an unmapped page
// there, so in that build it crashes every time). Such a crash must end this program by its
// signal, as in the ordinary build: that is how the tool tells damage from a check that could not
// run. AddressSanitizer's handlers would turn it into an exit with code 1 and a report of their
// own; its checks of this program's memory stay.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
}
#endif

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

int report(validation::Verdict verdict, validation::Cause cause, const std::string& text) {
    std::cout << validation::verdictLine(verdict) << '\n';
    if (verdict == validation::Verdict::NotChecked) std::cout << validation::causeKey(cause) << '\n';
    std::cout << text << std::endl;
    return verdict == validation::Verdict::Sound     ? validation::kExitSound
           : verdict == validation::Verdict::Damaged ? validation::kExitDamaged
                                                     : validation::kExitNotChecked;
}

// The transactions of the database in limbo; a list that cannot be had (the file taken by
// another program the moment after the validation) is said as such.
std::vector<std::int64_t> limboTransactions(const std::string& host, const std::string& database, std::string& failure) {
    try {
        db::Attachment a(host.empty() ? database : host + ":" + database,
                         db::AttachmentOptions().setUser(env("ISC_USER")).setPassword(env("ISC_PASSWORD")).setCharset("NONE"));
        std::vector<std::int64_t> limbo = a.limboTransactions();
        a.disconnect();
        return limbo;
    } catch (const db::Error& e) {
        failure = "the transactions in limbo could not be listed: " + e.statusText();
        return {};
    }
}

std::string limboReport(const std::vector<std::int64_t>& limbo, const std::string& database) {
    std::string text;
    for (std::int64_t t : limbo) text += "Transaction " + std::to_string(t) + " is in limbo.\r";
    // The transaction was the first phase of a commit over several databases that never learned
    // its end. Which end is right only the other databases of that commit tell.
    text += "Its records cannot be read until it is committed or rolled back. Ask the database administrator to "
            "resolve it as the other database of its two-phase commit decided: gfix -list " + database +
            " names them; then gfix -commit N or gfix -rollback N.";
    return text;
}

int validate(const std::string& host, const std::string& database) {
    try {
        db::ValidationResult r = db::Service(host, env("ISC_USER"), env("ISC_PASSWORD")).validate(database);
        if (r.errorsFound) return report(validation::Verdict::Damaged, validation::Cause::None, r.text);
        std::string failure;
        const std::vector<std::int64_t> limbo = limboTransactions(host, database, failure);
        if (!limbo.empty())
            return report(validation::Verdict::NotChecked, validation::Cause::Limbo,
                          limboReport(limbo, host.empty() ? database : host + ":" + database) +
                              (r.text.empty() ? "" : "\r" + r.text));
        if (!failure.empty()) r.text += (r.text.empty() ? "" : "\r") + failure;
        return report(validation::Verdict::Sound, validation::Cause::None, r.text);
    } catch (const db::Error& e) {
        validation::Cause cause = validation::causeOf(e);
        // A check meets a mode it cannot share with whatever is attached, be that a check or an
        // ordinary attachment: either way the data is in use.
        if (cause == validation::Cause::Checking) cause = validation::Cause::InUse;
        // Any other refusal of the attachment's parameters or mode says nothing of the file, nor
        // does an engine that could not start (its lock folder, as a rule).
        if (cause == validation::Cause::None && (e.gdsCode() == db::gds::badDpbContent || db::engineStartFailure(e)))
            cause = validation::Cause::Other;
        if (cause != validation::Cause::None) return report(validation::Verdict::NotChecked, cause, e.statusText());
        // Whatever else the engine says of the file (not a database, corrupt, a failed read)
        // is damage.
        return report(validation::Verdict::Damaged, validation::Cause::None, e.statusText());
    } catch (const std::exception& e) {
        return report(validation::Verdict::NotChecked, validation::Cause::Other, e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A crash on a damaged file leaves no core image of company data behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // A check whose tool has gone holds the file for nobody: it ends with the tool.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return validation::kExitNotChecked;
    db::prepareEngineLockFolder();

    std::string host;
    std::string database;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (database.empty() && !a.empty() && a[0] != '-') {
            database = a;
        } else {
            std::cerr << "usage: rendo-validate [--host HOST] DATABASE\n";
            return validation::kExitUsage;
        }
    }
    if (database.empty()) {
        std::cerr << "usage: rendo-validate [--host HOST] DATABASE\n";
        return validation::kExitUsage;
    }

    const int code = validate(host, database);
    // The engine's threads are stopped before the process ends: ending with them still running
    // can crash in the engine's clean-up, and the verdict stands in any case.
    fb_shutdown(10000, fb_shutrsn_app_stopped);
    db::releaseEngineLockFolder(false);
    platform::removeOwnTempDirs();
    std::_Exit(code);
}
