// Backup, restore and validation of a company database: through the service manager, or with the
// gbak tool when the database server is another computer.
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/fbtoolenv.h"
#include "core/fileutil.h"
#include "core/longstep.h"
#include "db/lockfolder.h"
#include "db/service.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/atomicfile.h"
#include "platform/childreaper.h"
#include "platform/folders.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// gbak of Debian's firebird3.0-utils, by absolute path so that no search path decides what runs.
const char* const kGbak = "/usr/bin/gbak";

// Between lines of the engine's output, where the service runs on the calling thread.
void pumpEvents() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

db::Service serviceFor(TProtocol protocol, const std::string& host) {
    return db::Service(protocol == TProtocol::Local ? std::string() : host, SystemDef.DbUser, SystemDef.DbPassword);
}

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

void deleteOpInf(db::Transaction& tr) {
    db::TransactionGuard guard(tr);
    db::Statement del(tr, "DELETE FROM OPINF");
    del.execute();
    del.close();
    guard.commit();
}

// The end of the restore of a company database, still off the user-interface thread: the
// database opens, on a connection of the step's own, and the operation history that came with
// the backup goes. False when that connection cannot be had: the data module's own connect
// then says why (ClearRestoredOpInf). A failure of the delete passes on.
bool clearOpInfOf(const std::string& databaseName, const db::AttachmentOptions& options) {
    std::optional<db::Attachment> company;
    try {
        company.emplace(databaseName, options);
    } catch (const std::exception&) {
        return false;
    }
    db::Transaction tr(*company);
    deleteOpInf(tr);
    return true;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return text::fromCp932Lossy(ss.str());
}

struct ToolRun {
    int status = 0;   // as waitpid gives it
    std::string log;  // the tool's log, then whatever it wrote to its standard output
};

// A private folder for one run of the tool, removed with its files afterwards.
class PrivateRunFolder {
public:
    explicit PrivateRunFolder(const char* prefix = "gbak") {
        std::string t = (platform::tempDir() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(t.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        m_path = t;
    }
    ~PrivateRunFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Runs a program with the arguments (args[0] is the program itself), the database user and
// password in its environment and never on its command line, its output into out, and waits for
// it while the user interface keeps running. The status is as waitpid gives it; -1 when it could
// not be waited for.
int runProgram(std::vector<std::string> args, const fs::path& out, const char* startFailure) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The helper's engine runs in a lock folder of its own: one killed there (the reaper below)
    // stops no other engine.
    const db::HelperLockFolder lockFolder;
    std::vector<std::string> env = fbToolEnvironment();
    lockFolder.applyTo(env);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, lockFolder.passTo(actions));
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The password copies are no longer needed here.
    for (auto& e : env) std::fill(e.begin(), e.end(), '\0');
    if (rc != 0) throw std::runtime_error(startFailure);

    platform::ChildReaper reaper(pid);
    int status = 0;
    // The wait is the long step: off the user-interface thread (core/longstep.h). The child is
    // collected there, so a failing handler of the events meanwhile leaves nothing behind.
    bool waited = false;
    longstep::run([&] {
        for (;;) {
            if (::waitpid(pid, &status, 0) == pid) {
                waited = true;
                break;
            }
            if (errno != EINTR) break;
        }
        reaper.reaped();
    });
    return waited ? status : -1;
}

// Runs gbak with the arguments (the log switch "-y <log>" is the first of them after the
// operation switches, as toolArgs places it).
ToolRun runGbak(const std::vector<std::string>& switches, const std::vector<std::string>& files,
                const char* startFailure) {
    PrivateRunFolder folder;
    const fs::path log = folder.path() / "gbak.log";  // gbak refuses a log file that exists already
    const fs::path out = folder.path() / "gbak.out";

    std::vector<std::string> args{kGbak};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back("-y");
    args.push_back(log.string());
    args.insert(args.end(), files.begin(), files.end());

    ToolRun run;
    run.status = runProgram(std::move(args), out, startFailure);
    std::error_code ec;
    if (fs::exists(log, ec)) run.log = readText(log);
    if (fs::exists(out, ec)) {
        std::string extra = readText(out);
        if (!extra.empty()) run.log += (run.log.empty() ? "" : "\r\n") + extra;
    }
    return run;
}

// The tool failed when its log says so, and also when it did not end normally with status 0.
void checkToolRun(const ToolRun& run, const char* failurePrefix) {
    const bool clean = run.status >= 0 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    if (run.log.find("ERROR") != std::string::npos || !clean) throw std::runtime_error(failurePrefix + run.log);
}

// The validation runs in the check program, a process of its own: the engine may crash on a
// damaged file, and a crash counts as damage (a kill does not). An empty host validates with the embedded engine.
TValidateResult runValidation(const std::string& host, const std::string& databaseFile) {
    TValidateResult r;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path program = self.parent_path() / validation::kProgramName;
    if (ec || !fs::exists(program, ec)) {
        r.Verdict = validation::Verdict::NotChecked;
        r.Cause = validation::Cause::Other;
        r.Text = "データ検証プログラム(" + program.string() + ")がありません。";
        return r;
    }
    PrivateRunFolder folder("check");
    const fs::path out = folder.path() / "check.out";
    std::vector<std::string> args{program.string()};
    if (!host.empty()) {
        args.push_back("--host");
        args.push_back(host);
    }
    args.push_back(databaseFile);
    int status = -1;
    try {
        status = runProgram(std::move(args), out, "データ検証プログラムが起動出来ませんでした。");
    } catch (const std::exception& e) {
        r.Verdict = validation::Verdict::NotChecked;
        r.Cause = validation::Cause::Other;
        r.Text = e.what();
        return r;
    }
    std::string text;
    {
        std::ifstream in(out, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto takeLine = [&text] {
        const auto eol = text.find('\n');
        std::string line = text.substr(0, eol);
        text = eol == std::string::npos ? std::string() : text.substr(eol + 1);
        return line;
    };
    // The verdict stands once the program has written it, whatever happens to it afterwards;
    // anything the engine wrote before it is not part of the answer.
    const std::string marker = "verdict: ";
    const auto at = text.rfind("\n" + marker);
    if (at != std::string::npos) text.erase(0, at + 1);
    const std::string verdict = text.starts_with(marker) ? takeLine() : std::string();
    if (verdict == validation::verdictLine(validation::Verdict::Sound)) {
        r.Text = text;  // the validation's warnings, if any
        return r;
    }
    if (verdict == validation::verdictLine(validation::Verdict::Damaged)) {
        r.Verdict = validation::Verdict::Damaged;
        r.Text = text;
        return r;
    }
    if (verdict == validation::verdictLine(validation::Verdict::NotChecked)) {
        r.Verdict = validation::Verdict::NotChecked;
        r.Cause = validation::causeFromKey(takeLine());
        r.Text = text;
        return r;
    }
    if (status >= 0 && validation::crashedOnTheFile(status)) {
        // The engine did not survive the file.
        r.Verdict = validation::Verdict::Damaged;
        r.Text = "the check ended by signal " + std::to_string(WTERMSIG(status));
        return r;
    }
    // Killed, or ended without a verdict: nothing is known of the file.
    r.Verdict = validation::Verdict::NotChecked;
    r.Cause = validation::Cause::Other;
    if (status >= 0 && WIFSIGNALED(status))
        r.Text = "データ検証プログラムが検証結果を返す前に終了しました（シグナル" + std::to_string(WTERMSIG(status)) + "）。" +
                 (text.empty() ? "" : "\r" + text);
    else
        r.Text = verdict + (text.empty() ? "" : "\r" + text);
    return r;
}

// The lock of a save on its temporary backup (an advisory lock on the file itself): another
// save of the same data set, and the clean-up of a killed save's file, leave a locked file alone.
// The lock ends with the descriptor, also when the process is killed.
class BackupTempLock {
public:
    BackupTempLock() = default;
    BackupTempLock(const BackupTempLock&) = delete;
    BackupTempLock& operator=(const BackupTempLock&) = delete;
    ~BackupTempLock() { release(); }

    // Creates or opens path and locks it; false when another process holds the lock. A file that
    // cannot be opened gives true without a lock: the backup itself then reports the name.
    bool acquire(const std::string& path, bool create = true) {
        release();
        m_path = path;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
            if (fd < 0) return true;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                return false;
            }
            // Locked, but the name may have moved on meanwhile (the holder renamed or removed it).
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
        }
        return false;
    }
    bool locked() const { return m_fd >= 0; }
    // Removes the locked file (nothing without the lock), then lets the lock go.
    void removeFile() {
        if (m_fd >= 0) ::unlink(m_path.c_str());
        release();
    }
    void release() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

std::string toolDatabaseArgument(const std::string& host, const std::string& databaseFile) {
    return host.empty() ? databaseFile : host + ":" + databaseFile;
}

// Appends bytes to the end of the file (which another descriptor wrote).
void appendBytes(const std::string& path, const std::string& bytes) {
    if (bytes.empty()) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "cannot write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot write " + path);
}

// The same, at the end of the temporary file of an atomic write (the backup wrote it through a
// descriptor of its own, so the writer's offset is still at its start).
void appendBytes(platform::AtomicFile& file, const std::string& bytes) {
    if (bytes.empty()) return;
    if (::lseek(file.fd(), 0, SEEK_END) < 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + file.tempPath().string());
    file.write(bytes);
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (::getrandom(raw.data(), raw.size(), 0) != static_cast<ssize_t>(raw.size())) {
        std::random_device random;
        for (unsigned char& b : raw) b = static_cast<unsigned char>(random());
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// A direct backup that the database server writes (over TCP/IP): under a temporary name beside
// the chosen file, which it replaces once whole, so that the chosen file always holds the old
// backup or the whole new one. The server writes wherever it is told, as it wrote the chosen
// file itself. The rename is this computer's where it sees the folder (the server on this
// computer, or a folder both share, as the information block needs anyway); elsewhere, in the
// server modes, the server's own copy (FCOPY, which replaces through a temporary file and a
// rename) and delete do it. The temporary name is not an atomic writer's (its random part is
// longer), so that no writer of the chosen file takes a running backup for a left-over.
class ServerWrittenBackup {
public:
    ServerWrittenBackup(TDM& dm, const std::string& chosen) : m_dm(dm), m_chosen(chosen) {
        const fs::path p(chosen);
        m_temp = (p.parent_path() / (platform::tempNamePrefix(p.filename().string()) + randomHex(6))).string();
    }
    ~ServerWrittenBackup() {
        if (!m_published) discard();
    }
    ServerWrittenBackup(const ServerWrittenBackup&) = delete;
    ServerWrittenBackup& operator=(const ServerWrittenBackup&) = delete;

    const std::string& temp() const { return m_temp; }
    bool seenHere() const {
        struct stat st {};
        return ::lstat(m_temp.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    // Puts the whole backup in place of the chosen file. Throws std::runtime_error (why, when
    // given, gets the reason of a failure on this computer).
    void publish(std::error_code& why) {
        if (seenHere()) {
            const fs::path target = platform::writeTarget(m_chosen);
            // The file as the server wrote it is on disk before it takes the name; an older
            // backup's mode stays where this user may give it.
            const int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                (void)::fsync(fd);
                struct stat old {};
                if (::stat(target.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
                ::close(fd);
            }
            if (::rename(m_temp.c_str(), target.c_str()) == 0) {
                m_published = true;
                return;
            }
            why = std::error_code(errno, std::generic_category());
            if (ConnectMode != 1 && ConnectMode != 2) throw std::runtime_error(why.message());
        }
        m_viaServer = true;
        if (!m_dm.FMove(m_temp, m_chosen, ConnectMode)) throw std::runtime_error(m_chosen);
        m_published = true;
    }

private:
    // A backup that breaks off is removed by the server itself; what stays is a whole one that
    // did not take its name.
    void discard() noexcept {
        try {
            if (seenHere()) ::unlink(m_temp.c_str());
            else if (m_viaServer && m_dm.FExist(m_temp, ConnectMode)) m_dm.FDel(m_temp, ConnectMode, false);
        } catch (...) {
        }
    }

    TDM& m_dm;
    std::string m_chosen;
    std::string m_temp;
    bool m_published = false;
    bool m_viaServer = false;
};

}  // namespace

std::string BackupTempFile(const std::string& databaseFolder) {
    return databaseFolder + "/" + fs::path(std::string(AccBackupFile)).replace_extension(".fb_").string();
}

bool RemoveLeftBackupTemp(const std::string& databaseFolder) {
    const std::string path = BackupTempFile(databaseFolder);
    BackupTempLock lock;
    if (!lock.acquire(path, false) || !lock.locked()) return false;
    lock.removeFile();
    return true;
}

bool TDM::BackupFDB(TProtocol protocol, const std::string& host, bool direct, const std::string& backupFile,
                    const std::string& databaseFile, const std::string& trailer, DirectBackup written) {
    LastServiceFailure.clear();
    const char* message = "データベースのバックアップに失敗しました。";
    const char* moveFailed = "データベースバックアップファイルのMoveに失敗しました。";
    std::string target = backupFile;
    if (!direct) target = BackupTempFile(folderOf(databaseFile));
    // A file on this computer that a failed backup made is removed again: the temporary backup
    // (a partial backup is of no use), the backup file itself when it was not there before. A
    // complete backup whose move failed stays under its temporary name.
    const bool local = protocol == TProtocol::Local;
    const bool inPlace = direct && written == DirectBackup::InPlace;
    std::error_code ec;
    const bool targetExisted = local && inPlace && fs::exists(target, ec);
    BackupTempLock lock;
    std::optional<platform::AtomicFile> whole;
    std::optional<ServerWrittenBackup> served;
    bool started = false, backedUp = false;
    bool succeeded = false;
    try {
        // The block in the file's own code before anything is written: one that has none stops
        // the save here.
        const std::string block = text::toCp932(trailer);
        // The backup's name is followed as every write's is: a link that the protected-symlinks
        // rule does not follow refuses the save before anything is written.
        std::string saved = backupFile;
        if (local) {
            saved = platform::writeTarget(backupFile).string();
            if (inPlace) target = saved;
        }
        if (local && !direct && !lock.acquire(target))
            throw std::runtime_error("このデータは他の処理で保存中です。\rしばらくしてから再度実行して下さい。");
        // A direct backup is written beside its file and replaces it in one step once whole.
        if (direct && !inPlace) {
            if (local) {
                whole.emplace(saved, platform::kPrivateFileMode, platform::ExistingMode::Replace);
                target = whole->tempPath().string();
            } else {
                served.emplace(*this, backupFile);
                target = served->temp();
            }
        }
        started = true;
        // The service on a connection of its own, off the user-interface thread.
        longstep::run([&] {
            serviceFor(protocol, host).backup(databaseFile, target, db::BackupOptions(),
                                              [](const std::string&) { pumpEvents(); });
        });
        backedUp = true;
        std::error_code why;
        if (whole) {
            appendBytes(*whole, block);
            whole->commit();
        } else if (served) {
            if (!block.empty() && !served->seenHere())
                throw std::runtime_error("バックアップファイルにデータ情報を付加できません。\r" + backupFile);
            appendBytes(target, block);
            try {
                served->publish(why);
            } catch (const std::exception&) {
                throw std::runtime_error(std::string(moveFailed) +
                                         (IsDiskFull(why) ? "\r保存先のディスクに十分な空き領域がありません。\r" + folderOf(backupFile)
                                                          : std::string()));
            }
        } else {
            appendBytes(target, block);
            // The new backup takes the old one's place in one rename (onto another file system:
            // copied beside it first), so that the chosen name always holds one of the two.
            if (!direct && text::asciiLower(target) != text::asciiLower(saved) && !FMove(target, saved, ConnectMode, &why))
                throw std::runtime_error(std::string(moveFailed) +
                                         (IsDiskFull(why) ? "\r保存先のディスクに十分な空き領域がありません。\r" + folderOf(saved)
                                                          : std::string()));
        }
        succeeded = true;
    } catch (const db::Error& e) {
        LastServiceFailure = e.statusText();
        HandleDbError(e, "TDM.BackupFDB", message);
    } catch (const std::exception& e) {
        LastServiceFailure = e.what();
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    if (started && !backedUp && local) {
        if (!direct) lock.removeFile();
        else if (inPlace && !targetExisted) fs::remove(target, ec);
    }
    return succeeded;
}

bool TDM::RestoreFDB(TProtocol protocol, const std::string& host, bool plain, const std::string& backupFile,
                     const std::string& databaseFile) {
    LastServiceFailure.clear();
    const char* message = "データベースのリストアに失敗しました。";
    bool result = false;
    try {
        const bool company = databaseFile.find(DataFile) != std::string::npos;
        std::string h = host;
        if ((ConnectMode == 1 || ConnectMode == 2) && protocol == TProtocol::Local && h.empty()) h = "127.0.0.1";
        const std::string name = RestoredCompanyName(h, databaseFile);
        const db::AttachmentOptions options = connectionOptions();
        bool cleared = false;
        longstep::run([&] {
            serviceFor(protocol, host).restore(backupFile, databaseFile,
                                               db::RestoreOptions().setDeactivateIndexes(!plain),
                                               [](const std::string&) { pumpEvents(); });
            if (company) cleared = clearOpInfOf(name, options);
        });
        result = !company || cleared || ClearRestoredOpInf(h, databaseFile);
    } catch (const db::Error& e) {
        LastServiceFailure = e.statusText();
        // Another program holds the database (one still ending after a killed run, too): the
        // service cannot see it beforehand, and the restore says so as its check would.
        const bool held = validation::causeOf(e) == validation::Cause::InUse;
        HandleDbError(e, "TDM.RestoreFDB",
                      held ? "このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。" : message);
    } catch (const std::exception& e) {
        LastServiceFailure = e.what();
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    fnAccDatDisconnected(databaseFile, false, false);
    return result;
}

bool TDM::BackupFDBTool(const std::string& host, bool direct, const std::string& backupFile,
                        const std::string& databaseFile, const std::string& trailer) {
    if (host == "127.0.0.1") return BackupFDB(TProtocol::Local, host, direct, backupFile, databaseFile, trailer);
    const std::string block = text::toCp932(trailer);
    // The tool writes on this computer, beside the backup file, which the whole new backup then
    // replaces in one step; a failed run leaves the old one.
    platform::AtomicFile whole(backupFile, platform::kPrivateFileMode, platform::ExistingMode::Replace);
    ToolRun run = runGbak({"-b", "-g"}, {toolDatabaseArgument(host, databaseFile), whole.tempPath().string()},
                          "バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。");
    checkToolRun(run, "バックアップ中にエラーが発生しました。\r");
    appendBytes(whole, block);
    whole.commit();
    return true;
}

bool TDM::RestoreFDBTool(const std::string& host, bool plain, const std::string& backupFile,
                         const std::string& databaseFile, bool replace) {
    LastServiceFailure.clear();
    if (host == "127.0.0.1") return RestoreFDB(TProtocol::Local, host, plain, backupFile, databaseFile);
    std::error_code ec;
    if (!fs::exists(backupFile, ec)) return false;
    const char* message = "データベースのリストアに失敗しました。";
    bool result = false;
    try {
        ToolRun run = runGbak({replace ? "-rep" : "-r", "-bu", "4096", "-p", "16384"}, {backupFile, toolDatabaseArgument(host, databaseFile)},
                              "リストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。");
        checkToolRun(run, "リストア中にエラーが発生しました。\r");
        bool cleared = false;
        const bool company = databaseFile.find(DataFile) != std::string::npos;
        if (company) {
            const std::string name = RestoredCompanyName(host, databaseFile);
            const db::AttachmentOptions options = connectionOptions();
            longstep::run([&] { cleared = clearOpInfOf(name, options); });
        }
        result = !company || cleared || ClearRestoredOpInf(host, databaseFile);
    } catch (const db::Error& e) {
        LastServiceFailure = e.statusText();
        HandleDbError(e, "TDM.RestoreFDB", message);
    } catch (const std::exception& e) {
        LastServiceFailure = e.what();
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    fnAccDatDisconnected(databaseFile, false, false);
    return result;
}

TValidateResult TDM::ValidateFDBEx(TProtocol protocol, const std::string& host, const std::string& databaseFile) {
    const bool wasConnected = IBDatabaseDAT.isConnected();
    if (wasConnected) IBDatabaseDAT.disconnect();
    TValidateResult r = runValidation(protocol == TProtocol::Local ? std::string() : host, databaseFile);
    // Warnings alone (an orphan page, which the full validation frees) leave the data sound; they
    // go to the error log.
    if (r.Verdict == validation::Verdict::Sound && !r.Text.empty())
        HandleDbError(db::Error(databaseFile + ": " + r.Text), "TDM.ValidateFDB", "");
    // Also after a check that could not run: the connection may be another data set's.
    if (wasConnected) {
        try {
            IBDatabaseDAT.connect();
        } catch (const std::exception&) {
            // Validation shows nothing; the next use of the company database reports it.
        }
    }
    return r;
}

bool TDM::ValidateFDB(TProtocol protocol, const std::string& host, const std::string& databaseFile) {
    return ValidateFDBEx(protocol, host, databaseFile).Verdict != validation::Verdict::Damaged;
}

void TDM::ClearOpInf() { deleteOpInf(IBTransactionDAT); }

std::string TDM::RestoredCompanyName(const std::string& host, const std::string& databaseFile) {
    const std::string folder = folderOf(databaseFile);
    return DatabaseName(host.empty() ? SystemDef.HostName : host, folder.empty() ? SystemDef.DataDir : folder, DataFile);
}

bool TDM::ClearRestoredOpInf(const std::string& host, const std::string& databaseFile) {
    const bool connected = fnAccDatConnected(host, folderOf(databaseFile), false);
    if (connected) ClearOpInf();
    return connected;
}
