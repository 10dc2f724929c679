#include "dbupdate/updateclaim.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dbupdate {

namespace {

const char* const kMarkName = "dataup.run";
// The temporary names of a mark on its way: hidden, and no scan of data sets takes them for data.
const char* const kMarkTempPrefix = ".dataup.run.";
const char* const kSessionName = "RENDO_DATAUP";
const char* const kSessionComputer = "RENDO_DATAUP_PC";

std::string markPathOf(const std::string& databaseFile) { return (fs::path(databaseFile).parent_path() / kMarkName).string(); }

bool claimFolderHere(const std::string& databaseFile) {
    std::error_code ec;
    return fs::is_directory(fs::path(databaseFile).parent_path(), ec);
}

// The session names the database as every computer names it: the path of its data folder.
// A context value holds 255 bytes: a longer path is named by its digest.
std::string claimSessionKey(const std::string& databaseFile) {
    std::string key = text::asciiLower(databaseFile);
    if (key.size() <= 240) return key;
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "#%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// The system database where the run's session lives: the server's, reached from every computer.
// Stand-alone and a server named 127.0.0.1 (its files opened here) have none.
std::optional<std::string> claimSessionDatabase() {
    if (ConnectMode != 1 && ConnectMode != 2) return std::nullopt;
    if (SystemDef.HostName.empty() || SystemDef.HostName == "127.0.0.1" || SystemDef.SysDir.empty()) return std::nullopt;
    return TDM::DatabaseName(SystemDef.HostName, SystemDef.SysDir, DataDefFile);
}

struct flock claimWholeFile(short type) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fl;
}

bool markLockedByOther(int fd) {
    struct flock fl = claimWholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

std::string readMarkText(int fd) {
    std::string text;
    char buf[1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() > 64 * 1024) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

std::string markField(const std::string& text, const std::string& key) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

bool sameMarkFile(int fd, const std::string& path) {
    struct stat a{}, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the server's sessions say of the database's run, seen from a connection of this computer.
struct SessionView {
    bool asked = false;       // the system database answered
    bool found = false;       // another connection carries the database's name
    std::string computer;     // of that connection
    std::string user;         // this computer's database user
    bool seesAll = false;     // this user sees every connection (SYSDBA, the owner, RDB$ADMIN)
};

void claimLookAtSessions(db::Attachment& a, const std::string& key, SessionView& v) {
    db::Transaction tr(a);
    tr.start();
    {
        db::Statement who(tr,
                          "SELECT CURRENT_USER, CURRENT_ROLE, (SELECT FIRST 1 R.RDB$OWNER_NAME FROM RDB$RELATIONS R "
                          "WHERE R.RDB$RELATION_NAME = 'RDB$DATABASE') FROM RDB$DATABASE");
        who.execute();
        if (who.fetch()) {
            v.user = text::asciiUpper(who.field(0).asStringTrimmed());
            const std::string role = text::asciiUpper(who.field(1).asStringTrimmed());
            const std::string owner = who.field(2).isNull() ? std::string() : text::asciiUpper(who.field(2).asStringTrimmed());
            v.seesAll = v.user == "SYSDBA" || role == "RDB$ADMIN" || (!owner.empty() && owner == v.user);
        }
        who.close();
    }
    {
        db::Statement q(tr,
                        "SELECT FIRST 1 (SELECT FIRST 1 P.MON$VARIABLE_VALUE FROM MON$CONTEXT_VARIABLES P "
                        "WHERE P.MON$ATTACHMENT_ID = V.MON$ATTACHMENT_ID AND P.MON$VARIABLE_NAME = :PCNAME) "
                        "FROM MON$CONTEXT_VARIABLES V WHERE V.MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                        "AND V.MON$VARIABLE_NAME = :NAME AND V.MON$VARIABLE_VALUE = :KEY");
        q.setString("PCNAME", kSessionComputer).setString("NAME", kSessionName).setString("KEY", key);
        q.execute();
        if (q.fetch()) {
            v.found = true;
            v.computer = q.field(0).isNull() ? std::string() : q.field(0).asStringTrimmed();
        }
        q.close();
    }
    tr.commit();
    v.asked = true;
}

SessionView claimSessionsFromHere(const std::string& key) {
    SessionView v;
    const auto database = claimSessionDatabase();
    if (!database) return v;
    try {
        db::Attachment a(*database, TDM::connectionOptions());
        claimLookAtSessions(a, key, v);
    } catch (const std::exception&) {
        v = SessionView{};
    }
    return v;
}

// Whether the mark's session (named in its text) would be seen from here when it lived.
bool claimSessionVisible(const std::string& markText, const SessionView& v) {
    if (markField(markText, "session").empty()) return true;  // none was held: the lock alone tells
    if (!v.asked) return false;
    return v.seesAll || text::asciiUpper(markField(markText, "dbuser")) == v.user;
}

// A mark's temporary file that a killed run left on its way (none holds its lock) goes.
void removeLeftTemporaryMarks(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kMarkTempPrefix, 0) != 0) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        const bool held = markLockedByOther(fd);
        ::close(fd);
        if (!held) ::unlink(it->path().c_str());
    }
}

}  // namespace

UpdateRun ProbeUpdateRun(const std::string& databaseFile) {
    UpdateRun run;
    const std::string mark = markPathOf(databaseFile);
    bool exists = false, readable = false;
    std::string text;
    if (claimFolderHere(databaseFile)) {
        const int fd = ::open(mark.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            exists = readable = true;
            text = readMarkText(fd);
            const bool held = markLockedByOther(fd);
            ::close(fd);
            run.Computer = markField(text, "computer");
            run.Phase = markField(text, "phase");
            if (held) {
                run.State = RunState::Live;
                return run;
            }
        } else if (errno != ENOENT) {
            exists = true;  // there, but not ours to read: whether it lives cannot be told
        }
    } else if ((ConnectMode == 1 || ConnectMode == 2) && DM) {
        exists = DM->FExist(mark, ConnectMode);
    }
    const bool server = claimSessionDatabase().has_value();
    if (server) {
        const SessionView v = claimSessionsFromHere(claimSessionKey(databaseFile));
        if (v.found) {
            run.State = RunState::Live;
            if (!v.computer.empty()) run.Computer = v.computer;
            return run;
        }
        if (!exists) return run;
        const bool visible = readable ? claimSessionVisible(text, v) : (v.asked && v.seesAll);
        run.State = visible ? RunState::Unfinished : RunState::Live;
        return run;
    }
    if (exists) run.State = readable ? RunState::Unfinished : RunState::Live;
    return run;
}

std::string UpdateRunningText(const UpdateRun& run) {
    std::string text = "このデータは、データベースの更新中のため処理を行うことが出来ません。\r更新が終わってから、もう一度実行して下さい。";
    if (!run.Computer.empty()) text += "\r(更新中のコンピュータ: " + run.Computer + ")";
    return text;
}

bool UpdateAllowsUse(const std::string& folder, bool allowUnfinished) {
    const UpdateRun run = ProbeUpdateRun((fs::path(folder) / DataFile).string());
    if (run.State == RunState::Live) {
        ui::showWarning(UpdateRunningText(run));
        return false;
    }
    if (run.State == RunState::Unfinished && !allowUnfinished) {
        ui::showWarning(kUpdateUnfinishedText);
        return false;
    }
    return true;
}

UpdateClaim::~UpdateClaim() { Release(); }

void UpdateClaim::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_session.isConnected()) {
        try {
            m_session.disconnect();
        } catch (const std::exception&) {
            // The server drops the session with the connection in any case.
        }
    }
    m_key.clear();
    m_user.clear();
    m_active = false;
}

bool UpdateClaim::Begin(const std::string& databaseFile, bool withSession, UpdateRun& other) {
    Release();
    m_databaseFile = databaseFile;
    other = {};
    // The session first: from the moment anything of this run stands, it is seen to live.
    const auto database = withSession ? claimSessionDatabase() : std::nullopt;
    SessionView view;
    if (database) {
        const std::string key = claimSessionKey(databaseFile);
        try {
            m_session.connect(*database, TDM::connectionOptions());
            {
                db::Transaction tr(m_session);
                tr.start();
                db::Statement set(tr, "SELECT RDB$SET_CONTEXT('USER_SESSION', :NAME, :KEY), "
                                      "RDB$SET_CONTEXT('USER_SESSION', :PCNAME, :PC) FROM RDB$DATABASE");
                set.setString("NAME", kSessionName).setString("KEY", key);
                set.setString("PCNAME", kSessionComputer).setString("PC", SystemDef.PCName);
                set.execute();
                set.fetch();  // the select sets them when its row is fetched
                set.close();
                tr.commit();
            }
            claimLookAtSessions(m_session, key, view);
            m_key = key;
            m_user = view.user;
        } catch (const std::exception&) {
            // Without the server's word the run is seen by its mark's lock alone.
            if (m_session.isConnected()) m_session.disconnect();
            view = SessionView{};
        }
        if (view.found) {
            other.State = RunState::Live;
            other.Computer = view.computer;
            Release();
            return false;
        }
    }
    if (claimFolderHere(databaseFile)) {
        removeLeftTemporaryMarks(fs::path(databaseFile).parent_path());
        const std::string mark = markPathOf(databaseFile);
        // A live run holds the mark: this one is refused, named by what the mark says.
        auto refuse = [&](int fd, const std::string& text) {
            ::close(fd);
            other.State = RunState::Live;
            other.Computer = markField(text, "computer");
            other.Phase = markField(text, "phase");
            Release();
            return false;
        };
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int fd = ::open(mark.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) break;  // none stands (or it is not ours to lock: cleared as before)
            struct flock fl = claimWholeFile(F_WRLCK);
            if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) return refuse(fd, readMarkText(fd));
            // The mark was replaced between the open and the lock: look again.
            if (!sameMarkFile(fd, mark)) {
                ::close(fd);
                continue;
            }
            const std::string text = readMarkText(fd);
            if (!claimSessionVisible(text, view)) return refuse(fd, text);
            m_fd = fd;
            break;
        }
    }
    m_active = true;
    return true;
}

bool UpdateClaim::WriteMark(const std::string& text) {
    const fs::path folder = fs::path(m_databaseFile).parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + folder.string());
    std::string temp;
    int fd = -1;
    std::random_device random;
    for (int i = 0; i < 16 && fd < 0; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temp = std::string(kMarkTempPrefix) + suffix;
        fd = ::openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    auto fail = [&](const std::string& what) {
        const int err = errno;
        if (fd >= 0) {
            ::unlinkat(dir, temp.c_str(), 0);
            ::close(fd);
        }
        ::close(dir);
        throw std::system_error(err, std::generic_category(), what + " " + (folder / kMarkName).string());
    };
    if (fd < 0) fail("cannot write");
    // Locked before it has its name: the mark is never seen unheld while this run lives.
    struct flock fl = claimWholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) fail("cannot lock");
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write");
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail("cannot write");
    if (m_fd < 0) {
        // The first write makes the mark: no run that came meanwhile loses its own.
        if (::linkat(dir, temp.c_str(), dir, kMarkName, 0) != 0) {
            if (errno != EEXIST) fail("cannot write");
            ::unlinkat(dir, temp.c_str(), 0);
            ::close(fd);
            ::close(dir);
            return false;
        }
        ::unlinkat(dir, temp.c_str(), 0);
    } else if (::renameat(dir, temp.c_str(), dir, kMarkName) != 0) {
        fail("cannot write");
    }
    ::fsync(dir);
    ::close(dir);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    return true;
}

void UpdateClaim::RemoveMark() {
    const std::string mark = markPathOf(m_databaseFile);
    if (m_fd >= 0) {
        if (sameMarkFile(m_fd, mark)) ::unlink(mark.c_str());
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // A mark this run could not lock (not its to open): it goes unless a live run holds it.
    const int fd = ::open(mark.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    const bool held = markLockedByOther(fd);
    ::close(fd);
    if (!held) ::unlink(mark.c_str());
}

std::string UpdateClaim::SessionFields() const {
    if (m_key.empty()) return {};
    return "session=" + m_key + "\ndbuser=" + m_user + "\n";
}

}  // namespace dbupdate
