#pragma once
// What a check of a company database found, shared by the tool and the check program
// (rendo-validate) that runs the engine's validation in a process of its own: a damaged file can
// crash the engine that reads it, and that must not end the tool.
#include "db/error.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/wait.h>

namespace validation {

// The check program, beside the running program.
inline constexpr const char* kProgramName = "rendo-validate";

// The check program's exit codes.
inline constexpr int kExitSound = 0;
inline constexpr int kExitDamaged = 1;
inline constexpr int kExitNotChecked = 2;  // the output's second line names the cause
inline constexpr int kExitUsage = 64;

enum class Verdict { Sound, Damaged, NotChecked };

// The first line of the check program's output: its verdict.
inline constexpr std::string_view verdictLine(Verdict v) {
    return v == Verdict::Sound ? "verdict: sound" : v == Verdict::Damaged ? "verdict: damaged" : "verdict: not checked";
}

// Why a check could not run (the cause of NotChecked), or what holds a database that refused an
// attachment. None: the error says nothing of the kind.
enum class Cause {
    None,
    Owner,     // another database user owns the file
    Checking,  // a connect met a check (a validation attachment) that holds it
    InUse,     // another program holds the file, or a check met others attached (it needs it alone)
    Shutdown,  // shut down: a restore bringing it online, or taken offline for maintenance
    Missing,   // the file cannot be opened (missing, no access)
    Limbo,     // sound, but a transaction of it is in limbo: its records cannot be read until
               // someone commits or rolls it back as its other database decided
    Other,     // no answer of the engine at all (the program missing, the server not ending)
};

inline constexpr std::string_view causeKey(Cause c) {
    switch (c) {
    case Cause::Owner: return "owner";
    case Cause::Checking: return "checking";
    case Cause::InUse: return "in-use";
    case Cause::Shutdown: return "shutdown";
    case Cause::Missing: return "missing";
    case Cause::Limbo: return "limbo";
    case Cause::Other: return "other";
    case Cause::None: break;
    }
    return "";
}

inline Cause causeFromKey(std::string_view key) {
    for (Cause c : {Cause::Owner, Cause::Checking, Cause::InUse, Cause::Shutdown, Cause::Missing, Cause::Limbo})
        if (key == causeKey(c)) return c;
    return Cause::Other;
}

// How a check program that wrote no verdict ended (its wait status): damage only when the engine
// crashed on the file. Killed (the out-of-memory killer's SIGKILL, a shutdown's SIGTERM) or ended
// any other way, it found nothing.
inline bool crashedOnTheFile(int waitStatus) {
    if (!WIFSIGNALED(waitStatus)) return false;
    switch (WTERMSIG(waitStatus)) {
    case SIGSEGV:
    case SIGBUS:
    case SIGABRT:
    case SIGFPE:
    case SIGILL: return true;
    default: return false;
    }
}

namespace gds {
inline constexpr std::int64_t secondaryCannotValidate = 335544461;  // others are attached
inline constexpr std::int64_t shutdown = 335544528;
inline constexpr std::int64_t ioOpenError = 335544734;
inline constexpr std::int64_t ioAccessError = 335544739;
inline constexpr std::int64_t taskDenied = 335544788;     // "You must be either SYSDBA or owner of the database"
inline constexpr std::int64_t damagedMode = 335545085;    // a check and an ordinary attachment met
inline constexpr std::int64_t alreadyOpened = 335545107;  // another engine instance has the file
inline constexpr std::int64_t loginFailed = 335544472;
inline constexpr std::int64_t networkError = 335544721;
}  // namespace gds

// What holds the database (or keeps the check from running), by the codes of a refused attachment;
// None for everything else, which for a check means the file itself is at fault.
inline Cause causeOf(const db::Error& e) {
    if (e.hasGdsCode(gds::damagedMode)) return Cause::Checking;
    if (e.hasGdsCode(gds::alreadyOpened) || e.hasGdsCode(gds::secondaryCannotValidate)) return Cause::InUse;
    if (e.hasGdsCode(gds::taskDenied)) return Cause::Owner;
    if (e.hasGdsCode(gds::shutdown)) return Cause::Shutdown;
    if (e.hasGdsCode(gds::ioOpenError) || e.hasGdsCode(gds::ioAccessError)) return Cause::Missing;
    if (e.hasGdsCode(gds::loginFailed) || e.hasGdsCode(gds::networkError)) return Cause::Other;
    return Cause::None;
}

}  // namespace validation
