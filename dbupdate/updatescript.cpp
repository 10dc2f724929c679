/*
 * Builds an isql script for one database update step, runs it with the isql tool and judges the
 * outcome from the exit status and the log. BeginFrame opens the script with a CONNECT, Add and
 * AddExternalFile put in the statements, AddVersionRow records the version, and Run writes the
 * file to a private work folder and hands it to ExecuteUpdateScript; RunInlineStep makes these
 * calls in that order. Script and log travel as CP932 files with fixed names in that folder. After
 * a failed script the cause stays in a file-wide string until the next run, and the log goes, with
 * the password masked, to the log folder.
 */
#include "dbupdate/updatescript.h"

#include "core/accrecord.h"
#include "core/fbtoolenv.h"
#include "core/longstep.h"
#include "core/messages.h"
#include "core/sysutils.h"
#include "core/textroutines.h"
#include "db/lockfolder.h"
#include "platform/childreaper.h"
#include "platform/folders.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dbupdate {

namespace {

// The expansion of fmt must fit in 64 bytes with its end mark, since strftime leaves the buffer
// undefined otherwise; the form used by NowText takes 19 characters.
std::string formatNow(const char* fmt) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

// Script entries are written as lines, so a break inside a value would split a statement or
// comment in two. Throwing stops the step while the script is still being built, before isql has
// started.
void refuseLineBreak(std::string_view v) {
    if (v.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("a value of the update script holds a line break");
}

// A text for the header comment: no line break, and no end of the comment.
std::string commentText(std::string_view v) {
    refuseLineBreak(v);
    std::string s(v);
    for (std::size_t p; (p = s.find("*/")) != std::string::npos;) s.replace(p, 2, "* /");
    return s;
}

// A file that cannot be opened gives an empty list, not an error. A line end at the end of the
// file adds no empty last line: "a\r\nb\r\n" gives "a" and "b", and so does "a\r\nb".
std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = text::fromCp932Lossy(ss.str());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The lines as CP932 with CR LF, written to a temporary name beside the file and renamed.
void writeLines(const fs::path& file, const std::vector<std::string>& lines, bool append) {
    std::string bytes;
    for (const auto& l : lines) bytes += text::toCp932(l) + "\r\n";
    // Appending goes straight to the file, since a rename would replace the earlier entries.
    if (append) {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << bytes;
        if (!out) throw std::runtime_error("cannot append to " + file.string());
        return;
    }
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    // The inner block ends the stream first, so the file is closed when it takes its final name;
    // an existing file of that name is replaced.
    fs::rename(tmp, file);
}

// The password never leaves in a saved log.
std::vector<std::string> redacted(std::vector<std::string> lines) {
    const std::string& pw = SystemDef.DbPassword;
    // An empty password has to leave here: find matches an empty text at every position, so the
    // loop below would insert masks without end.
    if (pw.empty()) return lines;
    const std::string mask = "********";
    for (auto& l : lines)
        // The search goes on after each mask: a password of asterisks is found again in its own.
        for (std::size_t p = 0; (p = l.find(pw, p)) != std::string::npos; p += mask.size()) l.replace(p, pw.size(), mask);
    return lines;
}

// Looks at the write bits for group and others; stat follows a symbolic link, so the bits are
// those of its target.
bool otherUsersMayWrite(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

fs::path makeWorkFolder() {
    fs::path base = SystemDef.WinTempDir.empty() ? platform::tempDir() : fs::path(SystemDef.WinTempDir);
    // mkdtemp overwrites the six X in place, so t holds the real folder name afterwards.
    std::string t = (base / "vqzdataup-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + t);
    return t;  // mkdtemp makes it 0700
}

// status is the raw value from waitpid, not the exit code: on Linux an exit code of 1 arrives as
// 256, so it has to be read through WIFEXITED and WEXITSTATUS. It stays -1 when isql was not
// started or could not be waited for.
struct ToolRun {
    bool started = false;
    int status = -1;
};

ToolRun runIsql(const fs::path& script, const fs::path& log) {
    // -e echoes the statements and -m merges the error messages into the -o file, which is what
    // lets the log alone show a failure. argv points into these strings, so args must not change
    // until the spawn is done.
    std::vector<std::string> args{kIsqlPath, "-i", script.string(), "-e", "-m", "-o", log.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The helper's engine runs in a lock folder of its own: one killed there (the reaper below)
    // stops no other engine.
    const db::HelperLockFolder lockFolder;
    // The environment must be complete before envp is filled, because envp holds pointers into its
    // strings.
    std::vector<std::string> env = fbToolEnvironment();
    lockFolder.applyTo(env);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Closes the descriptors from the number passTo returns upwards, so isql does not inherit the
    // program's other open files. It must follow the three opens above, as file actions run in the
    // order they were added.
    posix_spawn_file_actions_addclosefrom_np(&actions, lockFolder.passTo(actions));
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, kIsqlPath, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child received its own copy at the spawn, so wiping the strings here does not touch it;
    // doing it earlier would hand isql an empty environment.
    for (auto& e : env) std::fill(e.begin(), e.end(), '\0');

    ToolRun run;
    if (rc != 0) return run;
    run.started = true;
    // The wait for isql is the long step: off the user-interface thread (core/longstep.h). isql
    // is collected there, so a failing handler of the events meanwhile leaves nothing behind.
    platform::ChildReaper reaper(pid);
    longstep::run([&] {
        for (;;) {
            if (::waitpid(pid, &run.status, 0) == pid) break;
            // A signal that interrupts the wait just repeats it. Any other error sets -1, which
            // ExecuteUpdateScript counts as a failed script.
            if (errno != EINTR) {
                run.status = -1;
                break;
            }
        }
        reaper.reaped();
    });
    return run;
}

}  // namespace

// Doubles each single quote, so O'Neil becomes O''Neil. The enclosing quotes are left to the
// caller. Throws when the value holds a line break.
std::string SqlQuoted(std::string_view value) {
    refuseLineBreak(value);
    std::string s;
    for (char c : value) {
        s += c;
        if (c == '\'') s += '\'';
    }
    return s;
}

std::string NowText() { return formatNow("%Y/%m/%d %H:%M:%S"); }

std::string OperatorMemo(bool cut) {
    std::string memo = NowText() + "," + std::to_string(SystemDef.OpCode) + "," + SystemDef.OpName + "," + SystemDef.PCName;
    if (!cut) return memo;
    // FixLeftStr cuts at a character boundary (a split double-byte character becomes a blank).
    std::string s = FixLeftStr(memo, 127);
    // Blanks at both ends go, including one left by the cut; a memo of blanks alone becomes empty.
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Checks the file, then each folder from its own up to SqlDir, and answers false at the first that
// group or others may write. With SqlDir /a/sql, the file /a/sql/v/x.sql has v and sql checked but
// not /a. A file outside SqlDir is checked up to the root.
bool IsTrustedStepFile(const fs::path& file) {
    if (otherUsersMayWrite(file)) return false;
    std::error_code ec;
    fs::path sql = fs::weakly_canonical(SystemDef.SqlDir, ec);
    for (fs::path dir = fs::weakly_canonical(file, ec).parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (otherUsersMayWrite(dir)) return false;
        if (dir == sql || dir == dir.root_path()) break;
    }
    return true;
}

TUpdateScript::TUpdateScript(int dbKind) : m_dbKind(dbKind) {}

TUpdateScript::~TUpdateScript() {
    if (m_folder.empty()) return;
    // The error code keeps a folder that cannot be removed from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

fs::path TUpdateScript::StepFile(const TDbVersion& v, const std::string& name) {
    return fs::path(SystemDef.SqlDir) / VersionFolder(v) / name;
}

// Must be called before any statement is added, since lines are kept in call order. Throws when
// the computer name, path or host name holds a line break.
void TUpdateScript::BeginFrame(bool setNames) {
    m_lines.push_back("/* " + NowText() + "," + commentText(SystemDef.PCName) + "," + std::to_string(SystemDef.OpKey) + " */");
    m_lines.emplace_back();
    const bool system = m_dbKind == 0;
    const std::string folder = system ? StepSysDir() : StepDataDir();
    const std::string file = system ? DataDefFile : DataFile;
    const std::string path = SqlQuoted(folder + "/" + file);
    // isql takes the character set of a connection from SET NAMES before its CONNECT: after it,
    // the statement would leave the connection without one and text would reach the database
    // unconverted.
    if (setNames) m_lines.push_back("SET NAMES SJIS_0208;");
    // A host name wins over GoGlobal: host "srv" and path "/d/x" give 'srv:/d/x', GoGlobal alone
    // gives ':/d/x', and neither gives '/d/x'.
    if (!SystemDef.HostName.empty())
        m_lines.push_back("CONNECT '" + SqlQuoted(SystemDef.HostName) + ":" + path + "';");
    else if (SystemDef.GoGlobal)
        m_lines.push_back("CONNECT ':" + path + "';");
    else
        m_lines.push_back("CONNECT '" + path + "';");
}

void TUpdateScript::Add(std::string entry) { m_lines.push_back(std::move(entry)); }

void TUpdateScript::Add(std::initializer_list<std::string_view> entries) {
    for (auto e : entries) m_lines.emplace_back(e);
}

// The system database gains a new row per version, while the company database has its single row
// REC=1 overwritten. The memo is joined on outside buf, so its length is not bound by the 160
// bytes.
void TUpdateScript::AddVersionRow(const TDbVersion& v, const std::string& memo) {
    char buf[160];
    if (m_dbKind == 0) {
        std::snprintf(buf, sizeof buf, "INSERT INTO VERSION(MAJOR,MINOR1,MINOR2,MEMO) VALUES(%d,%d,%d,'", v.Major, v.Minor, v.Release);
        m_lines.push_back(buf + SqlQuoted(memo) + "');");
    } else {
        std::snprintf(buf, sizeof buf, "UPDATE ACCVERSION SET MAJOR=%d,MINOR1=%d,MINOR2=%d,MEMO='", v.Major, v.Minor, v.Release);
        m_lines.push_back(buf + SqlQuoted(memo) + "'");
        m_lines.push_back("WHERE REC=1;");
    }
    m_lines.push_back("COMMIT;");
}

// Missing and Refused leave the script as it was, so the caller can still decide what to do. Empty
// lines of the file are dropped.
ExternalFile TUpdateScript::AddExternalFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return ExternalFile::Missing;
    if (!IsTrustedStepFile(file)) return ExternalFile::Refused;
    for (auto& l : readLines(file))
        if (!l.empty()) m_lines.push_back(std::move(l));
    return ExternalFile::Read;
}

// Meant to be called once per object: the lines are not cleared, so a second call would run the
// same statements again with another EXIT after them. The folder is made here, so an object that
// is never run leaves nothing on disk.
int TUpdateScript::Run(const TDbVersion& v) {
    m_lines.push_back("EXIT;");
    if (m_folder.empty()) m_folder = makeWorkFolder();
    writeLines(m_folder / kScriptName, m_lines, false);
    return ExecuteUpdateScript(m_folder, VersionText(v));
}

// isql can go on after a failed statement and still exit with 0, so the text has to be searched as
// well. Echoed statements are searched too: a step whose own text holds "failed" or "Error" is
// reported as failed.
bool LogReportsFailure(const std::vector<std::string>& lines) {
    for (const auto& l : lines)
        if (l.find("failed") != std::string::npos || l.find("Error") != std::string::npos || l.starts_with("After line "))
            return true;
    return false;
}

// Throws when the log cannot be written, so a caller that must go on has to catch it.
void AppendUpdateErrorLog(const std::vector<std::string>& lines) {
    writeLines(fs::path(SystemDef.LogDir) / (std::string(kErrorLogName) + ".log"), redacted(lines), true);
}

namespace {

std::string g_lastScriptFailure;

// The first error of a failed log and the lines that explain it, up to isql's "After line" mark:
// e.g. "Statement failed, SQLSTATE = HY000", "I/O error ...", "-No space left on device".
std::string failureCause(const std::vector<std::string>& lines) {
    // isql's own report first: an echoed statement may hold the words too.
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Statement failed"); });
    if (first == lines.end())
        first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return LogReportsFailure({l}); });
    std::string cause;
    // The first line is taken whatever it says, then at most eight more, so the cause has nine
    // lines at the most. They are joined with "\r" for the message box. When no line reports a
    // failure the result is empty.
    for (auto it = first; it != lines.end() && (it == first || (!it->starts_with("After line ") && it - first <= 8)); ++it)
        cause += (cause.empty() ? "" : "\r") + *it;
    return cause;
}

}  // namespace

// The reference is to the shared string, which the next ExecuteUpdateScript clears; copy the text
// to keep it longer. It is also empty after a missing script or a tool that did not start.
const std::string& LastScriptFailure() { return g_lastScriptFailure; }

// Expects the script under kScriptName in workFolder and deletes it and the log afterwards, so a
// repeat needs a newly written script.
int ExecuteUpdateScript(const fs::path& workFolder, const std::string& versionText) {
    g_lastScriptFailure.clear();
    const fs::path script = workFolder / kScriptName;
    const fs::path log = workFolder / kLogName;
    std::error_code ec;
    int result = kStepOk;
    if (!fs::exists(script, ec)) {
        ui::showError("更新ファイル(" + script.string() + ")が見つかりません。\r処理を中止します。");
        result = kStepFileMissing;
    } else {
        ToolRun run = runIsql(script, log);
        if (!run.started) {
            ui::showError("ISQL.EXEが起動できません。\r処理を中止します。");
            result = kStepToolNotStarted;
        } else {
            const bool exists = fs::exists(log, ec);
            std::vector<std::string> lines = exists ? readLines(log) : std::vector<std::string>{};
            // An isql ended by a signal, or one whose status could not be collected, is not clean
            // even if its log shows no error.
            const bool clean = run.status >= 0 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
            if (!exists || !clean || LogReportsFailure(lines)) {
                result = kStepScriptFailed;
                if (!exists) lines.push_back("isql wrote no log (exit status " + std::to_string(run.status) + ")");
                const std::vector<std::string> shown = redacted(lines);
                g_lastScriptFailure = failureCause(shown);
                // A bad exit status may come without any error line; the last log line then serves
                // as the cause. With no log at all, that is the line added above.
                if (g_lastScriptFailure.empty() && !shown.empty()) g_lastScriptFailure = shown.back();
                ui::showError("Ver " + versionText + "のデータベース更新に失敗しました。");
                // The .txt holds just the latest failure and the .log collects them. A failure to
                // write either goes to stderr, so the caller still gets kStepScriptFailed.
                try {
                    writeLines(fs::path(SystemDef.LogDir) / (std::string(kErrorLogName) + ".txt"), redacted(lines), false);
                    AppendUpdateErrorLog(lines);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "ErrDataup: %s\n", e.what());
                }
            }
        }
        fs::remove(script, ec);
    }
    fs::remove(log, ec);
    return result;
}

// Entries of body go in unchanged, so each must carry its own terminator and quoting. An exception
// from building or writing the script passes to the caller, and the work folder is still removed
// by the destructor.
int RunInlineStep(int dbKind, const TDbVersion& v, bool setNames, const std::vector<std::string>& body) {
    TUpdateScript s(dbKind);
    s.BeginFrame(setNames);
    for (const auto& e : body) s.Add(e);
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

// Reads the global AccInf at each call, so the answer follows whatever data set it describes at
// that moment.
bool IsMedicalData() { return AccInf.DATATYPE == 3 && AccInf.CODETYPE == 1; }

}  // namespace dbupdate
