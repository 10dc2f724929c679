// The server-side file procedures of the system database (FILEOPERATION, DIRECTORYTEST,
// LONGTOSHORTFILENAME) and the blob transfer functions of the file-manager database
// (SP_FILETOBLOB, SP_BLOBTOFILE), as a UDR module. Their declarations are declare.sql and
// declare_fileman.sql beside this file; every path is confined to the data roots (fileconfine.h):
// a path outside them, like any failure, is an error for the caller, and the answer 0 keeps its
// one meaning "not there" (or "not done").
//
// Paths arrive as UTF-8 (the declarations say CHARACTER SET UTF8, so the engine converts from the
// connection's character set), which is what the Linux file system speaks.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

#include "fileconfine.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

using namespace Firebird;

namespace {

// Releases a reference-counted interface on scope exit.
template <typename T>
struct Released {
    T* p;
    ~Released() {
        if (p) p->release();
    }
};

// Firebird's number of the UTF8 character set.
constexpr unsigned kUtf8 = 4;

template <unsigned N>
std::string textOf(const FbVarChar<N>& v, ISC_SHORT isNull) {
    if (isNull) return {};
    return std::string(v.str, v.length);
}

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

[[noreturn]] void raise(ThrowStatusWrapper* status, const std::string& message) {
    const ISC_STATUS vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                                 reinterpret_cast<ISC_STATUS>(message.c_str()), isc_arg_end};
    throw FbException(status, vector);
}

// The roots in force. A listed root that is refused (another user could change what it names) is
// logged to the system log once per process, so that whoever listed it learns why it does not
// count; the roots are read on every call and must not flood the log.
std::vector<std::string> dataRoots() {
    std::vector<rendo::udr::RefusedRoot> refused;
    std::vector<std::string> roots = rendo::udr::loadDataRoots(&refused);
    if (!refused.empty()) {
        static std::mutex mutex;
        static std::set<std::pair<std::string, std::string>> logged;
        std::lock_guard<std::mutex> lock(mutex);
        for (const rendo::udr::RefusedRoot& r : refused)
            if (logged.emplace(r.path, r.reason).second)
                ::syslog(LOG_USER | LOG_WARNING, "rendo_udr: data root %s refused: %s", r.path.c_str(), r.reason.c_str());
    }
    return roots;
}

// A path the procedures may not touch, or a failure: an error for the caller, never the answer 0,
// which means "not there" (or "not done").
[[noreturn]] void refuse(ThrowStatusWrapper* status, const char* procedure, const std::string& path,
                         const char* what = "") {
    raise(status, std::string(procedure) + ": refused: " + rendo::udr::printablePath(path) +
                      " does not lie below a data root of the database server (" + what +
                      "the data roots are listed in " + rendo::udr::dataRootsSource() + ")");
}

void confine(ThrowStatusWrapper* status, const char* procedure, const std::vector<std::string>& roots,
             const std::string& path) {
    if (const std::string why = rendo::udr::malformedPath(path); !why.empty())
        raise(status, std::string(procedure) + ": " + why + ": " + rendo::udr::printablePath(path));
    if (!rendo::udr::withinDataRoots(roots, path)) refuse(status, procedure, path);
}

// The file of the database the call runs in, as the engine names it (isc_info_db_id: a count, then
// each item as a length byte and its bytes; the first item is the file).
std::string databaseFile(ThrowStatusWrapper* status, IExternalContext* context) {
    Released<IAttachment> att{context->getAttachment(status)};
    const unsigned char items[] = {isc_info_db_id, isc_info_end};
    unsigned char buf[1024] = {};
    att.p->getInfo(status, sizeof items, items, sizeof buf, buf);
    if (buf[0] != isc_info_db_id) return {};
    const unsigned length = buf[1] | (buf[2] << 8u);
    if (length < 2 || length > sizeof buf - 3 || buf[3] < 1 || buf[4] + 2u > length) return {};
    return std::string(reinterpret_cast<const char*>(buf + 5), buf[4]);
}

// The procedures act only for a database that itself lies below a root: a database made anywhere
// else (by any login that may create one) cannot declare them and reach the roots.
void confineCaller(ThrowStatusWrapper* status, IExternalContext* context, const char* procedure,
                   const std::vector<std::string>& roots) {
    const std::string db = databaseFile(status, context);
    if (db.empty() || !rendo::udr::withinDataRoots(roots, db)) refuse(status, procedure, db, "the calling database; ");
}

int fileOperation(ThrowStatusWrapper* status, IExternalContext* context, const std::string& mode,
                  const std::string& path1, const std::string& path2) {
    const bool known = mode == "FEXIST" || mode == "FCOPY" || mode == "FDEL";
    if (!known) return 0;
    std::string failure;
    try {
        const std::vector<std::string> roots = dataRoots();
        confineCaller(status, context, "FILEOPERATION", roots);
        confine(status, "FILEOPERATION", roots, path1);
        if (mode == "FCOPY") confine(status, "FILEOPERATION", roots, path2);
        if (mode == "FEXIST") return rendo::udr::fileExists(roots, path1) ? 1 : 0;
        if (mode == "FCOPY") return rendo::udr::copyFile(roots, path1, path2) ? 1 : 0;
        return rendo::udr::deleteFile(roots, path1) ? 1 : 0;
    } catch (const FbException&) {
        throw;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    raise(status, "FILEOPERATION(" + mode + "): " + failure);
}

int directoryTest(ThrowStatusWrapper* status, IExternalContext* context, const std::string& mode,
                  const std::string& path) {
    const bool known = mode == "DEXIST" || mode == "MKDIR" || mode == "RMDIR";
    if (!known) return 0;
    std::string failure;
    try {
        const std::vector<std::string> roots = dataRoots();
        confineCaller(status, context, "DIRECTORYTEST", roots);
        confine(status, "DIRECTORYTEST", roots, path);
        if (mode == "DEXIST") return rendo::udr::directoryExists(roots, path) ? 1 : 0;
        if (mode == "MKDIR") return rendo::udr::makeDirectory(roots, path) ? 1 : 0;
        return rendo::udr::removeDirectory(roots, path) ? 1 : 0;
    } catch (const FbException&) {
        throw;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    raise(status, "DIRECTORYTEST(" + mode + "): " + failure);
}

}  // namespace

// FILEOPERATION(MODE, FILEPATH1, FILEPATH2) RETURNS (WBOOL)
FB_UDR_BEGIN_PROCEDURE(fileoperation)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(40, kUtf8), mode)
        (FB_INTL_VARCHAR(4096, kUtf8), filepath1)
        (FB_INTL_VARCHAR(4096, kUtf8), filepath2)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->wboolNull = FB_FALSE;
        out->wbool = fileOperation(status, context, upperAscii(textOf(in->mode, in->modeNull)),
                                   textOf(in->filepath1, in->filepath1Null),
                                   textOf(in->filepath2, in->filepath2Null));
        pending = true;
    }

    FB_UDR_FETCH_PROCEDURE
    {
        bool row = pending;
        pending = false;
        return row;
    }

    bool pending = false;
FB_UDR_END_PROCEDURE

// DIRECTORYTEST(MODE, FILEPATH1) RETURNS (WBOOL)
FB_UDR_BEGIN_PROCEDURE(directorytest)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(40, kUtf8), mode)
        (FB_INTL_VARCHAR(4096, kUtf8), filepath1)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->wboolNull = FB_FALSE;
        out->wbool = directoryTest(status, context, upperAscii(textOf(in->mode, in->modeNull)),
                                   textOf(in->filepath1, in->filepath1Null));
        pending = true;
    }

    FB_UDR_FETCH_PROCEDURE
    {
        bool row = pending;
        pending = false;
        return row;
    }

    bool pending = false;
FB_UDR_END_PROCEDURE

// LONGTOSHORTFILENAME(LONGNAME) RETURNS (SHORTNAME): there are no short names on this system, so
// the answer is the resolved path; a path outside the data roots gives an empty text.
FB_UDR_BEGIN_PROCEDURE(longtoshortfilename)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(4096, kUtf8), longname)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTL_VARCHAR(4096, kUtf8), shortname)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        std::string result;
        try {
            const std::vector<std::string> roots = dataRoots();
            const std::string db = databaseFile(status, context);
            if (!db.empty() && rendo::udr::withinDataRoots(roots, db))
                result = rendo::udr::normalisedPath(roots, textOf(in->longname, in->longnameNull));
        } catch (...) {
            result.clear();
        }
        if (result.size() > sizeof(out->shortname.str)) result.clear();
        out->shortnameNull = FB_FALSE;
        out->shortname.length = static_cast<ISC_USHORT>(result.size());
        std::memcpy(out->shortname.str, result.data(), result.size());
        pending = true;
    }

    FB_UDR_FETCH_PROCEDURE
    {
        bool row = pending;
        pending = false;
        return row;
    }

    bool pending = false;
FB_UDR_END_PROCEDURE

// SP_FILETOBLOB(FILEPATH) RETURNS BLOB: the file's bytes as a new blob of the calling transaction.
FB_UDR_BEGIN_FUNCTION(sp_filetoblob)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(4096, kUtf8), filepath)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_BLOB, content)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        if (in->filepathNull) raise(status, "SP_FILETOBLOB: no file path");
        try {
            const std::vector<std::string> roots = dataRoots();
            confineCaller(status, context, "SP_FILETOBLOB", roots);
            confine(status, "SP_FILETOBLOB", roots, textOf(in->filepath, in->filepathNull));
            rendo::udr::ConfinedReader reader(roots, textOf(in->filepath, in->filepathNull));
            Released<IAttachment> att{context->getAttachment(status)};
            Released<ITransaction> tra{context->getTransaction(status)};
            IBlob* blob = att.p->createBlob(status, tra.p, &out->content, 0, nullptr);
            try {
                char buf[32768];
                while (std::size_t n = reader.read(buf, sizeof buf))
                    blob->putSegment(status, static_cast<unsigned>(n), buf);
                blob->close(status);
            } catch (...) {
                try {
                    blob->cancel(status);
                } catch (...) {
                }
                throw;
            }
            out->contentNull = FB_FALSE;
        } catch (const rendo::udr::ConfineError& e) {
            raise(status, std::string("SP_FILETOBLOB: ") + e.what());
        }
    }
FB_UDR_END_FUNCTION

// SP_BLOBTOFILE(FILEPATH, CONTENT) RETURNS BIGINT: writes the blob to the file (replacing it
// through a temporary file) and answers the number of bytes written.
FB_UDR_BEGIN_FUNCTION(sp_blobtofile)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(4096, kUtf8), filepath)
        (FB_BLOB, content)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_BIGINT, written)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        if (in->filepathNull) raise(status, "SP_BLOBTOFILE: no file path");
        if (in->contentNull) raise(status, "SP_BLOBTOFILE: no content");
        try {
            const std::vector<std::string> roots = dataRoots();
            confineCaller(status, context, "SP_BLOBTOFILE", roots);
            confine(status, "SP_BLOBTOFILE", roots, textOf(in->filepath, in->filepathNull));
            rendo::udr::ConfinedWriter writer(roots, textOf(in->filepath, in->filepathNull));
            Released<IAttachment> att{context->getAttachment(status)};
            Released<ITransaction> tra{context->getTransaction(status)};
            IBlob* blob = att.p->openBlob(status, tra.p, &in->content, 0, nullptr);
            ISC_INT64 total = 0;
            try {
                char buf[32768];
                for (;;) {
                    unsigned n = 0;
                    int r = blob->getSegment(status, sizeof buf, buf, &n);
                    if (r == IStatus::RESULT_NO_DATA) break;
                    writer.write(buf, n);
                    total += n;
                }
                blob->close(status);
            } catch (...) {
                try {
                    blob->close(status);
                } catch (...) {
                }
                throw;
            }
            writer.commit();
            out->writtenNull = FB_FALSE;
            out->written = total;
        } catch (const rendo::udr::ConfineError& e) {
            raise(status, std::string("SP_BLOBTOFILE: ") + e.what());
        }
    }
FB_UDR_END_FUNCTION

FB_UDR_IMPLEMENT_ENTRY_POINT

namespace {

// Firebird's UDR framework links one node per routine into these lists from the routines' static
// constructors, hands them to the engine when it loads the module and never frees them. They are
// freed when the module is unloaded (the embedded engine unloads it when it shuts down), so that
// a process that ran the routines in its own engine keeps nothing of a module that is gone.
template <typename T>
void freeRegistrations(Udr::RegistrationNode<T>*& list) {
    while (Udr::RegistrationNode<T>* node = list) {
        list = node->next;
        delete node;
    }
}

struct RegistrationsFreedAtUnload {
    ~RegistrationsFreedAtUnload() {
        freeRegistrations(Udr::regFunctions);
        freeRegistrations(Udr::regProcedures);
        freeRegistrations(Udr::regTriggers);
    }
} registrationsFreedAtUnload;

}  // namespace
