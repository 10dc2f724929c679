/*
 * Connects the database layer to the Firebird client: starts it once, turns its status vectors
 * into db::Error and builds its parameter blocks. master() has the lock folder chosen before it
 * touches the client, and util(), the status wrappers and Xpb get their interfaces through it. A
 * failed call on a Status ends in throwStatus(), which throws what errorFromStatus() builds. The
 * same wrappers report when their calls begin and end, so that the time the watched thread has
 * spent inside the engine can be read from outside it.
 */
#include "db/fbapi.h"

#include "db/enginecall.h"
#include "db/lockfolder.h"
#include "platform/text.h"

#include <ibase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <iterator>
#include <mutex>
#include <vector>

namespace db::detail {

namespace {

constexpr int kEngineSignals[] = {SIGINT, SIGTERM};

struct SavedHandlers {
    struct sigaction actions[std::size(kEngineSignals)];
};

std::mutex g_signalMutex;
// A stack for each thread, so nested KeepSignalHandlers objects each take back the entry they
// pushed.
thread_local std::vector<SavedHandlers> t_saved;

// SA_SIGINFO tells which of the two handler fields is in use, so it must match before either is
// compared.
bool sameHandler(const struct sigaction& a, const struct sigaction& b) {
    if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO)) return false;
    return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler;
}

}  // namespace

KeepSignalHandlers::KeepSignalHandlers() {
    std::lock_guard lock(g_signalMutex);
    SavedHandlers saved{};
    for (std::size_t i = 0; i < std::size(kEngineSignals); ++i) sigaction(kEngineSignals[i], nullptr, &saved.actions[i]);
    t_saved.push_back(saved);
}

KeepSignalHandlers::~KeepSignalHandlers() {
    std::lock_guard lock(g_signalMutex);
    const SavedHandlers saved = t_saved.back();
    t_saved.pop_back();
    for (std::size_t i = 0; i < std::size(kEngineSignals); ++i) {
        struct sigaction now {};
        sigaction(kEngineSignals[i], nullptr, &now);
        if (!sameHandler(now, saved.actions[i])) sigaction(kEngineSignals[i], &saved.actions[i], nullptr);
    }
}

namespace {
// Lets releaseEngineLockFolder() learn whether there is a client to shut down without calling
// master(), which would start one.
std::atomic<bool> g_masterTaken{false};
}

Firebird::IMaster* master() {
    // The engine reads its lock folder when it first starts: it is chosen before anything else.
    static Firebird::IMaster* m = (prepareEngineLockFolder(), g_masterTaken.store(true), Firebird::fb_get_master_interface());
    return m;
}

bool masterTaken() { return g_masterTaken.load(); }

namespace {
thread_local bool t_watched = false;
thread_local int t_depth = 0;
// When the watched thread's current call began (steady clock), 0 outside a call.
std::atomic<std::int64_t> g_watchedCallStart{0};

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Only the outermost call records its start, so a nested one does not restart the measurement. The
// time is raised to at least 1 because 0 means no call.
void engineCallStarts() {
    if (t_watched && t_depth++ == 0) g_watchedCallStart.store(std::max<std::int64_t>(steadyNow(), 1));
}

// An end without a counted start is ignored, which keeps the depth from going negative.
void engineCallEnds() {
    if (t_watched && t_depth > 0 && --t_depth == 0) g_watchedCallStart.store(0);
}

}  // namespace db::detail

namespace db {

void watchEngineCallsOfThisThread() { detail::t_watched = true; }

std::chrono::milliseconds watchedEngineCallDuration() {
    const std::int64_t start = detail::g_watchedCallStart.load();
    // The start is loaded once, so a call ending meanwhile cannot turn it into 0 between this test
    // and the subtraction.
    if (start == 0) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(detail::steadyNow() - start));
}

}  // namespace db

namespace db::detail {

Firebird::IUtil* util() {
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

std::string textFromServer(std::string_view bytes) {
    if (text::isValidUtf8(bytes)) return std::string(bytes);
    return text::fromCp932Lossy(bytes);
}

Error errorFromStatus(const Firebird::IStatus* status) {
    const intptr_t* v = status->getErrors();
    std::vector<std::int64_t> codes;
    std::vector<std::string> parameters;  // those of the first code
    // Walks the vector cluster by cluster: a counted string takes three slots (tag, length,
    // pointer), the others two. Parameters are kept only while exactly one code has been read:
    // code A, string "T", code B, number 5 gives the codes A and B and the single parameter "T".
    for (const intptr_t* p = v; *p != isc_arg_end;) {
        const bool first = codes.size() == 1;
        switch (*p) {
        case isc_arg_gds:
            codes.push_back(p[1]);
            p += 2;
            break;
        case isc_arg_cstring:
            if (first && p[2])
                parameters.push_back(textFromServer(
                    std::string_view(reinterpret_cast<const char*>(p[2]), static_cast<std::size_t>(p[1]))));
            p += 3;
            break;
        case isc_arg_string:
            if (first && p[1]) parameters.push_back(textFromServer(reinterpret_cast<const char*>(p[1])));
            p += 2;
            break;
        case isc_arg_number:
            if (first) parameters.push_back(std::to_string(static_cast<std::int64_t>(p[1])));
            p += 2;
            break;
        default:  // interpreted, sql_state, warning: one value each
            p += 2;
            break;
        }
    }
    std::int32_t first = codes.empty() ? 0 : static_cast<std::int32_t>(codes.front());
    std::int32_t sqlCode = isc_sqlcode(v);

    std::vector<std::string> lines;
    // fb_interpret moves the cursor on by one message a call and returns 0 at the end; v itself
    // stays at the start.
    const ISC_STATUS* cursor = v;
    char buf[1024];
    while (fb_interpret(buf, sizeof buf, &cursor) > 0) lines.push_back(textFromServer(buf));
    if (lines.empty()) lines.push_back("Firebird error " + std::to_string(first));
    // fromFirebird() tests for a code other than 0, so 0 would make this look like a refusal of
    // the layer.
    if (first == 0) first = -1;  // a vector without a GDS code is still a Firebird failure
    return Error(first, sqlCode, std::move(lines), std::move(codes), std::move(parameters));
}

void throwStatus(const Firebird::IStatus* status) { throw errorFromStatus(status); }

// If this throws, the destructor does not run, but m_status, already constructed, is still
// released.
Xpb::Xpb(unsigned kind) { m_builder = util()->getXpbBuilder(&m_status, kind, nullptr, 0); }
Xpb::~Xpb() {
    if (m_builder) m_builder->dispose();
}
Xpb& Xpb::tag(unsigned char t) {
    m_builder->insertTag(&m_status, t);
    return *this;
}
Xpb& Xpb::integer(unsigned char t, int value) {
    m_builder->insertInt(&m_status, t, value);
    return *this;
}
// The length is passed along, so the value needs no terminating zero.
Xpb& Xpb::string(unsigned char t, std::string_view value) {
    m_builder->insertBytes(&m_status, t, value.data(), static_cast<unsigned>(value.size()));
    return *this;
}
Xpb& Xpb::bytes(unsigned char t, const void* data, unsigned length) {
    m_builder->insertBytes(&m_status, t, data, length);
    return *this;
}
const unsigned char* Xpb::buffer() { return m_builder->getBuffer(&m_status); }
unsigned Xpb::length() { return m_builder->getBufferLength(&m_status); }

// The colon must come after at least two characters and before any slash: "srv:/data/a.fdb" (colon
// 3, slash 4) is remote, "/data/a:b.fdb" (slash 0, colon 7) is local. A host name of one letter
// therefore counts as a drive.
bool isRemoteName(std::string_view database) {
    auto colon = database.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;  // "C:\data" is a drive letter
    auto slash = database.find_first_of("/\\");
    return slash == std::string_view::npos || colon < slash;
}

}  // namespace db::detail
