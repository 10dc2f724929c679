#include "db/service.h"

#include "db/attachment.h"
#include "db/fbapi.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/servershare.h"
#include "platform/text.h"

#include <ibase.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace db {

namespace {

// "database ... shutdown": the file is not online (yet).
constexpr std::int32_t kShutdown = 335544528;

// How long the end of a server's action may lag behind its last line of output, and how long
// a restored database may take to come online.
constexpr auto kEndWait = std::chrono::seconds(10);
std::atomic<std::int64_t> g_serverEndWaitMs{std::chrono::milliseconds(kEndWait).count()};

// The embedded engine runs gbak inside this process, and gbak asks for the next volume of a cut
// backup (or a new file when one is full) on the process's own standard input: a terminal or an
// open pipe there would hold the action for ever. While a local action runs, standard input is
// /dev/null, so the question finds no answer and the action fails.
class StandardInputShield {
public:
    StandardInputShield() {
        std::lock_guard lock(s_mutex);
        if (s_users++ > 0) return;
        s_saved = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        const int nul = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nul >= 0) {
            if (nul != 0) {
                ::dup2(nul, 0);
                ::close(nul);
            }
        }
    }
    ~StandardInputShield() {
        std::lock_guard lock(s_mutex);
        if (--s_users > 0) return;
        if (s_saved >= 0) {
            ::dup2(s_saved, 0);
            ::close(s_saved);
            s_saved = -1;
        }
        // gbak may have met the end of /dev/null through stdio.
        std::clearerr(stdin);
    }
    StandardInputShield(const StandardInputShield&) = delete;
    StandardInputShield& operator=(const StandardInputShield&) = delete;

private:
    static inline std::mutex s_mutex;
    static inline int s_users = 0;
    static inline int s_saved = -1;
};

class ServiceHandle {
public:
    ServiceHandle(const std::string& host, const std::string& user, const std::string& password)
        : m_local(host.empty()) {
        if (m_local) m_shield.emplace();
        detail::Xpb spb(Firebird::IXpbBuilder::SPB_ATTACH);
        if (!user.empty()) spb.string(isc_spb_user_name, user);
        if (!password.empty()) spb.string(isc_spb_password, password);
        if (host.empty()) spb.string(isc_spb_config, "Providers=Engine12");
        std::string name = host.empty() ? "service_mgr" : host + ":service_mgr";
        Firebird::IProvider* provider = detail::master()->getDispatcher();
        struct Release { Firebird::IProvider* p; ~Release() { p->release(); } } release{provider};
        detail::KeepSignalHandlers keep;
        detail::Status st;
        m_svc = provider->attachServiceManager(&st, name.c_str(), spb.length(), spb.buffer());
    }
    ~ServiceHandle() {
        detail::QuietStatus st;
        m_svc->detach(&st);
        if (st.failed()) m_svc->release();
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;

    void start(detail::Xpb& spb) {
        detail::Status st;
        m_svc->start(&st, spb.length(), spb.buffer());
    }

    // Reads the output line by line until the action has ended; a failure of the action arrives
    // here as an error status. Lines read before a failure stay in lines.
    // No line while the action runs means it waits for input (a restore reading its backup from
    // standard input, a question for the next volume): it gets the end of the input, so that it
    // fails instead of waiting for ever. The output can also end well before the action has (a
    // backup closes its file after its last line, a restore still commits and brings the
    // database online). The embedded engine runs the action in a thread of this process: its
    // handle must not go, nor the process end, while it runs (the engine then fails inside it),
    // so it is read to its end. A server's action goes on without us: bounded, so that a server
    // that never says it has stopped is a failure, not a hang.
    void readLines(std::vector<std::string>& lines, const ServiceLineHandler& onLine) {
        // Asking for the line without asking whether it wants input is refused while it does.
        const unsigned char items[] = {isc_info_svc_stdin, isc_info_svc_line};
        const unsigned char endOfInput[] = {isc_info_svc_line, 0, 0};
        std::vector<unsigned char> buf(32000);  // the service protocol counts the buffer in 16 bits
        const auto serverWait = std::chrono::milliseconds(g_serverEndWaitMs.load());
        auto lastOutput = std::chrono::steady_clock::now();
        bool answerInput = false;
        bool ended = false;
        for (;;) {
            {
                detail::Status st;
                m_svc->query(&st, answerInput ? sizeof endOfInput : 0, answerInput ? endOfInput : nullptr,
                             sizeof items, items, static_cast<unsigned>(buf.size()), buf.data());
                answerInput = false;
            }
            std::string_view text;
            std::int64_t inputWanted = 0;
            for (const unsigned char* p = buf.data(); p + 3 <= buf.data() + buf.size();) {
                if (*p == isc_info_svc_line) {
                    const unsigned len = static_cast<unsigned>(isc_portable_integer(p + 1, 2));
                    if (p + 3 + len > buf.data() + buf.size()) break;
                    text = std::string_view(reinterpret_cast<const char*>(p + 3), len);
                    p += 3 + len;
                } else if (*p == isc_info_svc_stdin && p + 5 <= buf.data() + buf.size()) {
                    inputWanted = isc_portable_integer(p + 1, 4);
                    p += 5;
                } else {
                    break;
                }
            }
            if (!text.empty()) {
                std::string line = detail::textFromServer(text);
                if (onLine) onLine(line);
                lines.push_back(std::move(line));
                lastOutput = std::chrono::steady_clock::now();
                continue;
            }
            if (inputWanted > 0) {
                answerInput = true;
                continue;
            }
            if (ended) return;
            if (!number(isc_info_svc_running)) {
                ended = true;  // once more: what it wrote just before it ended
                continue;
            }
            if (!m_local && std::chrono::steady_clock::now() - lastOutput >= serverWait)
                throw Error("the service did not end after its output");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // A numeric answer of the service manager (0 when it gives none).
    std::int64_t number(unsigned char item) {
        unsigned char buf[16];
        detail::Status st;
        m_svc->query(&st, 0, nullptr, 1, &item, sizeof buf, buf);
        if (buf[0] != item) return 0;
        return isc_portable_integer(buf + 1, 4);
    }

    void readLines(const ServiceLineHandler& onLine) {
        std::vector<std::string> lines;
        readLines(lines, onLine);
    }

    std::vector<unsigned char> query(unsigned char item) {
        std::vector<unsigned char> buf(32000);  // the service protocol counts the buffer in 16 bits
        detail::Status st;
        m_svc->query(&st, 0, nullptr, 1, &item, static_cast<unsigned>(buf.size()), buf.data());
        return buf;
    }

private:
    bool m_local;
    std::optional<StandardInputShield> m_shield;  // before m_svc: outlives the detach
    Firebird::IService* m_svc = nullptr;
};

// gfix's message "Summary of validation errors" (facility 3, number 24).
constexpr std::int32_t kValidationSummary = 335740952;

// A backup is company data: its owner's alone whatever the umask. The file is made (or narrowed)
// before gbak writes it, so that no moment finds it readable by others.
void makePrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;  // gbak reports what is wrong with the name
    (void)!::fchmod(fd, 0600);
    ::close(fd);
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += '\r';
        out += l;
    }
    return out;
}

}  // namespace

namespace detail {
void setServerServiceEndWait(std::chrono::milliseconds wait) { g_serverEndWaitMs = wait.count(); }
}  // namespace detail

Service::Service(std::string host, std::string user, std::string password)
    : m_host(std::move(host)), m_user(std::move(user)), m_password(std::move(password)) {}

void Service::backup(const std::string& database, const std::string& backupFile,
                     const BackupOptions& o, const ServiceLineHandler& onLine) {
    ServiceHandle svc(m_host, m_user, m_password);
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup);
    spb.string(isc_spb_dbname, database);
    spb.string(isc_spb_bkp_file, backupFile);
    if (o.verbose()) spb.tag(isc_spb_verbose);
    int flags = 0;
    if (o.ignoreLimbo()) flags |= isc_spb_bkp_ignore_limbo;
    if (o.noGarbageCollect()) flags |= isc_spb_bkp_no_garbage_collect;
    if (o.nonTransportable()) flags |= isc_spb_bkp_non_transportable;
    if (flags) spb.integer(isc_spb_options, flags);
    if (!isRemote()) makePrivateFile(backupFile);
    svc.start(spb);
    svc.readLines(onLine);
    if (!isRemote()) (void)!::chmod(backupFile.c_str(), 0600);
}

void Service::restore(const std::string& backupFile, const std::string& database,
                      const RestoreOptions& o, const ServiceLineHandler& onLine) {
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore);
    spb.string(isc_spb_bkp_file, backupFile);
    spb.string(isc_spb_dbname, database);
    if (o.verbose()) spb.tag(isc_spb_verbose);
    if (o.pageBuffers() > 0) spb.integer(isc_spb_res_buffers, o.pageBuffers());
    if (o.pageSize() > 0) spb.integer(isc_spb_res_page_size, o.pageSize());
    int flags = 0;
    if (o.replace()) flags |= isc_spb_res_replace;
    if (o.create()) flags |= isc_spb_res_create;
    if (o.deactivateIndexes()) flags |= isc_spb_res_deactivate_idx;
    spb.integer(isc_spb_options, flags);
    const bool local = m_host.empty();
    std::error_code ec;
    const bool existed = local && std::filesystem::exists(database, ec);
    {
        ServiceHandle svc(m_host, m_user, m_password);
        svc.start(spb);
        svc.readLines(onLine);
    }
    waitUntilOnline(database, local && !existed);
    // The engine makes the restored database 0660: it takes the mode of its folder's data instead.
    if (local) platform::settleDataModes(database);
}

// A restore whose backup ends early (a cut file, or a next volume that nobody gives) ends
// without an error status and leaves the new database shut down: only the database itself
// tells. It is also online only a moment after the service has ended. So the restore is done
// when the database is online; one that stays shut down is a failed restore, and a file it
// created is removed again.
void Service::waitUntilOnline(const std::string& database, bool createdHere) {
    const std::string name = m_host.empty() ? database : m_host + ":" + database;
    // Refused as shut down: gbak is still attached to bring it online. Attached but shut down:
    // gbak has left it so, unless the very moment between its two attachments was met.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int mode = -1;
        try {
            Attachment a(name, AttachmentOptions().setUser(m_user).setPassword(m_password).setCharset("NONE"));
            {
                Transaction tr(a);
                TransactionGuard guard(tr);
                Statement q(tr, "SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE");
                q.execute();
                mode = q.fetch() ? q.field(0).asInt() : -1;
                q.close();
                guard.commit();
            }
            a.disconnect();
            if (mode == 0) return;
        } catch (const Error& e) {
            if (e.gdsCode() != kShutdown) throw;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= (mode < 0 ? kEndWait : std::chrono::seconds(1))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (createdHere) {
        std::error_code ec;
        std::filesystem::remove(database, ec);
    }
    throw Error("the restore did not complete: the backup ended before its end and the database stayed shut down");
}

ValidationResult Service::validate(const std::string& database, const ServiceLineHandler& onLine) {
    ServiceHandle svc(m_host, m_user, m_password);
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_repair);
    spb.string(isc_spb_dbname, database);
    spb.integer(isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full | isc_spb_rpr_ignore_checksum);
    std::vector<std::string> lines;
    try {
        svc.start(spb);
        svc.readLines(lines, onLine);
    } catch (const Error& e) {
        // Firebird 3 ends a validation that found damage with its summary as the error status
        // ("Summary of validation errors", "Number of ... errors : n"): that is the report.
        if (e.gdsCode() != kValidationSummary) throw;

        for (const auto& l : e.statusLines()) {
            if (onLine) onLine(l);
            lines.push_back(l);
        }
    }
    // The summary counts errors first, then warnings ("Number of database page warnings : 1").
    // Any line but a warning count is damage, and so is a summary whose counts did not arrive
    // (the embedded engine's status does not always carry them).
    ValidationResult r;
    bool summary = false;
    for (const auto& l : lines) {
        const std::string t = text::trim(l);
        if (t.empty()) continue;
        if (t == "Summary of validation errors")
            summary = true;
        else if (t.starts_with("Number of ") && t.find(" warnings") != std::string::npos)
            r.warningsFound = true;
        else
            r.errorsFound = true;
    }
    if (summary && !r.warningsFound) r.errorsFound = true;
    r.text = joinLines(lines);
    return r;
}

std::vector<std::string> Service::attachedDatabases() {
    // The service manager answers this only to an administrator. The embedded engine trusts any
    // user name (the file's permissions are the guard), so locally it is asked as SYSDBA; the
    // server checks the given user's rights.
    ServiceHandle svc(m_host, m_host.empty() ? std::string("SYSDBA") : m_user, m_password);
    std::vector<unsigned char> buf = svc.query(isc_info_svc_svr_db_info);
    std::vector<std::string> names;
    const unsigned char* p = buf.data();
    const unsigned char* end = p + buf.size();
    if (*p != isc_info_svc_svr_db_info) throw Error("unexpected answer of the service manager");
    ++p;
    while (p < end && *p != isc_info_flag_end && *p != isc_info_end) {
        unsigned char tag = *p++;
        if (tag == isc_spb_num_att || tag == isc_spb_num_db) {
            p += 4;
        } else if (tag == isc_spb_dbname) {
            unsigned len = static_cast<unsigned>(isc_portable_integer(p, 2));
            p += 2;
            if (p + len > end) break;
            names.push_back(detail::textFromServer(std::string_view(reinterpret_cast<const char*>(p), len)));
            p += len;
        } else {
            throw Error("unexpected item in the service manager's database list");
        }
    }
    return names;
}

}  // namespace db
