#pragma once
// Internal to the database layer: the Firebird master interface and a status wrapper whose
// failures become db::Error. Nothing outside db/ includes this header.
#include "db/error.h"

#include <firebird/Interface.h>
#include <string>
#include <string_view>

namespace db::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();
// True once master() has been asked: the client library has started, and the engine may run.
bool masterTaken();

Error errorFromStatus(const Firebird::IStatus* status);
[[noreturn]] void throwStatus(const Firebird::IStatus* status);

// The API's templated calls clear their status before the call and check it after: the two
// mark the watched thread's time inside the engine (see db/enginecall.h).
void engineCallStarts();
void engineCallEnds();

// Status for the API's templated calls: every failing call throws db::Error.
class Status : public Firebird::BaseStatusWrapper<Status> {
public:
    Status() : BaseStatusWrapper(master()->getStatus()) {}
    ~Status() { status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    static void clearException(Status* s) {
        engineCallStarts();
        s->BaseStatusWrapper::clearException();
    }
    static void checkException(Status* s) {
        engineCallEnds();
        if (s->dirty && (s->getState() & Firebird::IStatus::STATE_ERRORS)) throwStatus(s->status);
    }
};

// Status for cleanup paths (rollback in a destructor, release after a failure): never throws.
class QuietStatus : public Firebird::BaseStatusWrapper<QuietStatus> {
public:
    QuietStatus() : BaseStatusWrapper(master()->getStatus()) {}
    ~QuietStatus() { status->dispose(); }
    QuietStatus(const QuietStatus&) = delete;
    QuietStatus& operator=(const QuietStatus&) = delete;
    static void clearException(QuietStatus* s) {
        engineCallStarts();
        s->BaseStatusWrapper::clearException();
    }
    static void checkException(QuietStatus*) { engineCallEnds(); }
    bool failed() const { return getState() & Firebird::IStatus::STATE_ERRORS; }
};

// Firebird's client puts handlers of its own on SIGINT and SIGTERM when the engine first loads
// (at the first attachment): they shut every connection down and leave the process running
// against them. The process's own handling decides: around each attachment the handlers in place
// before are put back (the default ones too, so a program without handlers of its own still ends).
class KeepSignalHandlers {
public:
    KeepSignalHandlers();
    ~KeepSignalHandlers();
    KeepSignalHandlers(const KeepSignalHandlers&) = delete;
    KeepSignalHandlers& operator=(const KeepSignalHandlers&) = delete;
};

// Parameter-block builder (DPB, SPB, TPB) that is disposed with its owner.
class Xpb {
public:
    explicit Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;

    Xpb& tag(unsigned char t);
    Xpb& integer(unsigned char t, int value);
    Xpb& string(unsigned char t, std::string_view value);
    Xpb& bytes(unsigned char t, const void* data, unsigned length);
    const unsigned char* buffer();
    unsigned length();

private:
    Status m_status;
    Firebird::IXpbBuilder* m_builder = nullptr;
};

// Character-set ids of RDB$CHARACTER_SETS that the layer treats specially.
inline constexpr unsigned csNone = 0;
inline constexpr unsigned csOctets = 1;

// Text from Firebird (status lines, service output): file names arrive as the bytes of the
// native (UTF-8) path, engine texts in the connection's CP932.
std::string textFromServer(std::string_view bytes);

// "host:path" names a database on a server; a plain path (also "C:\...") a local file.
bool isRemoteName(std::string_view database);

}  // namespace db::detail
