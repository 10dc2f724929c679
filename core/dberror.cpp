/*
 * Reports Firebird errors to the operator and to log files, and ends the application after the
 * errors it treats as fatal. HandleDbError writes the logs first, then shows the message, then
 * terminates; FatalDbErrorShown, once set, makes its later calls return at once. ShowFbError shows
 * its text regardless of that flag and does not end the program. Both collect UTF-8 lines that
 * fileText converts to CP932, and a failed write is only reported on stderr. hookMutex guards the
 * termination hook.
 */
#include "core/dberror.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/textroutines.h"
#include "platform/atomicfile.h"
#include "platform/date.h"
#include "platform/termination.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kRestartText =
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r";
const char* const kLostConnectionText =
    "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。";
const char* const kSharedServerNote = "\r※注意 共有サーバーのデータ利用時は自動保管されません。\r";

std::mutex hookMutex;
TerminateApplicationHook& terminateHook() {
    // Created on first use, so it is ready even when asked for while globals are still being
    // initialised.
    static TerminateApplicationHook hook;
    return hook;
}

// With a Qt application this returns before the program ends, so callers go on running for a
// while; without one, std::exit does not return.
void defaultTerminate() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued: the application ends once the current event is handled, also when its main
        // loop has not started yet.
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        return;
    }
    std::exit(1);
}

void terminateApplication() {
    TerminateApplicationHook hook;
    {
        // The hook is copied under the lock and called outside it: a hook that calls
        // SetTerminateApplicationHook would otherwise deadlock on the mutex.
        std::lock_guard lock(hookMutex);
        hook = terminateHook();
    }
    if (hook) hook();
    else defaultTerminate();
}

// Exists for its initialiser, which registers the function that empties the hook.
const bool resetRegistered = [] {
    registerProcessStateReset([] {
        std::lock_guard lock(hookMutex);
        terminateHook() = nullptr;
    });
    return true;
}();

std::string format(const char* fmt, auto... args) {
    // The first call only measures. The arguments go to a C variadic function, so strings must be
    // passed as c_str(); a formatting error gives an empty string.
    int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(s.data(), s.size() + 1, fmt, args...);
    return s;
}

// The log files are CP932. A character CP932 lacks becomes "?" here: a log is read by people and
// never written back, and losing the whole line would be worse.
std::string logBytes(std::string_view utf8) {
    // The whole text is tried first; only when that throws is it converted character by character.
    try {
        return text::toCp932(utf8);
    } catch (const std::exception&) {
    }
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Length of the UTF-8 sequence from its lead byte: 0xE3 >> 4 is 14, hence 3 bytes. A stray
        // continuation byte counts as 1.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is taken byte by byte.
        if (i + len > utf8.size()) len = 1;
        try {
            out += text::toCp932(utf8.substr(i, len));
        } catch (const std::exception&) {
            out += '?';
        }
        i += len;
    }
    return out;
}

std::string fileText(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += logBytes(l) + "\r\n";
    return out;
}

void reportLogFailure(const fs::path& file, const std::string& why) {
    std::cerr << "error log " << file.string() << " cannot be written: " << why << '\n';
}

// The logs name the computer, the operator and the database: a new one is its owner's alone, and
// a link or another user's file planted in an open log folder is not written through.
void appendLines(const fs::path& file, const std::vector<std::string>& lines) {
    const std::string data = fileText(lines);
    int fd = -1;
    try {
        // O_APPEND puts each write at the current end of the file, also when another process has
        // added to it meanwhile.
        fd = platform::openChecked(file, O_WRONLY | O_APPEND | O_CREAT, platform::kPrivateFileMode);
    } catch (const std::exception& e) {
        reportLogFailure(file, e.what());
        return;
    }
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop goes on from done. An interrupted call
    // is repeated; another error ends the loop and leaves what was written so far.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            reportLogFailure(file, std::strerror(errno));
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Replaces the file, so it holds the latest report only, while appendLines collects them.
void saveLines(const fs::path& file, const std::vector<std::string>& lines) {
    try {
        platform::writeFileAtomically(file, fileText(lines));
    } catch (const std::exception& e) {
        reportLogFailure(file, e.what());
    }
}

// An empty folder would put the file at the root of the file system: that is a failure to write.
bool usableFolder(const std::string& folder, const char* fileName) {
    if (!folder.empty()) return true;
    reportLogFailure(fileName, "no folder is set for it");
    return false;
}

// An error can be reported while DM is null; the name is then empty.
std::string companyDatabaseName() { return DM ? DM->IBDatabaseDAT.databaseName() : std::string(); }

// "host:file" of the company database: a name made through the server carries its host already.
std::string companyDatabaseWithHost() {
    const std::string name = companyDatabaseName();
    const std::string& host = SystemDef.HostName;
    // With host "srv", the name "srv:/data/x" is returned as it is, and "/data/x" becomes
    // "srv:/data/x".
    if (!host.empty() && name.compare(0, host.size() + 1, host + ":") == 0) return name;
    return host + ":" + name;
}

std::string nowText() { return Date::now().toDateTimeString(); }

// The lines of a text, split at CR, LF or CR LF; a break at the very end starts no line.
std::vector<std::string> splitLines(std::string_view s) {
    std::vector<std::string> lines;
    std::string cur;
    // Tells an unfinished last line from a text that ended in a break: "a\r\n" gives one line,
    // "a\r\r\nb" gives "a", "" and "b".
    bool pending = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            pending = false;
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            cur += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(cur);
    return lines;
}

// A log line holds the status text on one line, so that every report is exactly two lines.
std::string oneLine(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break and leaves a single blank.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool writableFolder(const std::string& folder) {
    std::error_code ec;
    // A folder without write permission answers false here, before a write is tried.
    return !folder.empty() && fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

void showStandard(std::string text, ui::MsgKind kind, const char* source) {
    ui::MessageRequest r;
    r.kind = kind;
    r.text = std::move(text);
    r.buttons = ui::MsgButtons::Ok;
    r.source = source;
    ui::showMessage(r);
}

}  // namespace

void SetTerminateApplicationHook(TerminateApplicationHook hook) {
    // An empty hook brings back defaultTerminate.
    std::lock_guard lock(hookMutex);
    terminateHook() = std::move(hook);
}

void HandleDbError(const db::Error& error, std::string_view source, std::string_view message) {
    if (FatalDbErrorShown) return;
    // The program's own cancel of its work at a termination request is no failure of the database.
    if (error.gdsCode() == db::gds::cancelled && platform::terminationRequested()) return;
    const std::int32_t code = error.gdsCode();
    const std::int32_t sqlCode = error.sqlCode();
    const std::string status = FbErrorText(error);

    std::vector<std::string> lines;
    // The strings joined inside the call live until the end of the statement, so their c_str()
    // pointers hold while format runs.
    lines.push_back(format("%s,%s,%d,%s,%s,%s,%s", nowText().c_str(), SystemDef.PCName.c_str(), SystemDef.OpKey,
                           ("Serial=" + SystemDef.InstallID).c_str(), ("AppVer=" + SystemDef.AppVersion).c_str(),
                           ("DBName=" + companyDatabaseWithHost()).c_str(),
                           ("DataVer=" + DataVerText).c_str()));
    lines.push_back(format("Error=%s [%d] (%d) %s,%s", std::string(source).c_str(), code, sqlCode, status.c_str(),
                           oneLine(error.what()).c_str()));
    if (usableFolder(SystemDef.LogDir, "ErrFbAccess.log")) {
        appendLines(fs::path(SystemDef.LogDir) / "ErrFbAccess.log", lines);
        saveLines(fs::path(SystemDef.LogDir) / "ErrFbAccess.txt", lines);
    }

    std::string shown(message);
    bool fatal = false;
    // Two codes are fatal, and their text replaces the caller's message: a fixed text for the lost
    // connection, the FbErrorText status for the internal consistency error.
    if (code == db::gds::networkError) {
        fatal = true;
        shown = std::string(kLostConnectionText) + kRestartText;
    } else if (code == db::gds::internalConsistency) {
        fatal = true;
        shown = status + kRestartText;
    }
    // Set before the message appears, so a further error reported while it is open returns at the
    // top instead of opening another.
    if (fatal) FatalDbErrorShown = true;

    // An empty message means log only; a fatal error still ends the application below, just
    // without a message.
    if (!message.empty()) {
        if (fatal) {
            if (ConnectMode == 0) shown += kSharedServerNote;
            showStandard(shown, ui::MsgKind::Error, "HandleDbError");
        } else {
            std::string details = format("IBXエラーコード:%d", code) + "\r" + error.what() + "\r" + status;
            ShowDetailMsg(shown, details, ui::MsgKind::Error);
        }
    }
    // Comes last, because the hook or std::exit may not return.
    if (fatal) terminateApplication();
}

void ShowFbError(const db::Error& error, std::string_view heading) {
    const std::int32_t code = error.gdsCode();
    const std::int32_t sqlCode = error.sqlCode();
    const std::string text = std::string(heading) + "\r\n" + format("ErrCode<%d>  SQLCODE<%d>", code, sqlCode) + "\r\n" +
                             error.what() + "\r" + "\r\n" + FbErrorText(error) + "\r\n";
    // Shown before the files are written, so a failed write cannot hold the message back.
    showStandard(text, ui::MsgKind::Error, "ShowFbError");

    // The file repeats the shown text line by line; the extra CR after error.what() gives an empty
    // line there.
    std::vector<std::string> lines = splitLines(text);
    lines.push_back("PG_VERSION[" + SystemDef.AppVersion + "]");
    lines.push_back("DB_VERSION[" + DataVerText + "]");
    lines.push_back("Serial[" + SystemDef.InstallID + "]");
    lines.push_back("Server[" + SystemDef.HostName + "]");
    lines.push_back("DatabaseName[" + companyDatabaseName() + "]");
    lines.push_back(nowText());
    lines.push_back(SystemDef.PCName);
    lines.push_back(std::to_string(SystemDef.OpKey));
    // The log folder is the fallback when the installation folder is unset, missing or not
    // writable.
    const std::string folder = writableFolder(SystemDef.InstallDir) ? SystemDef.InstallDir : SystemDef.LogDir;
    if (!usableFolder(folder, "FB_ERROR.TXT")) return;
    saveLines(fs::path(folder) / "FB_ERROR.TXT", lines);
    appendLines(fs::path(folder) / "FB_ERROR.LOG", lines);
}

void ShowDetailMsg(std::string_view text, std::string_view details, ui::MsgKind kind) {
    // Details alone still open a box; only when both are empty is there nothing to show.
    if (text.empty() && details.empty()) return;
    std::string shown(text);
    if (!details.empty()) shown += std::string("\r") + "\r" + "[詳細情報]" + "\r" + std::string(details);
    showStandard(shown, kind, "ShowDetailMsg");
}

void ShowMsgLines(std::string_view text, ui::MsgKind kind) {
    std::array<std::string, 51> items;
    // n serves as the index of the last piece: 2 for "a,b,c", which shows three lines. The array
    // has indexes 0 to 50, so a larger n is cut to 50.
    int n = SplitByDelimiter(text, ',', items);
    if (n >= static_cast<int>(items.size())) n = static_cast<int>(items.size()) - 1;  // the rest was not stored
    std::string shown;
    for (int i = 0; i <= n; ++i) shown += items[static_cast<std::size_t>(i)] + "\r";
    showStandard(shown, kind, "ShowMsgLines");
}
