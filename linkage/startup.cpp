/*
 * Prepares the process before its real work: it takes the start lock, reads the caller's command
 * line, compares versions, checks or renews the settings file and fills SystemDef. Most problems
 * come back as a state or a message text, so the calling code decides how to show them and end.
 * BuildProcessState forms its paths from HomeDir, AppShortName and AppInfo, so the writer that
 * sets the first two, and the load of AppInfo, have to come before it. CallerAnswer stands apart
 * and sends a single result line over a descriptor it was given.
 */
#include "linkage/startup.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/calendar.h"
#include "core/consumptiontax.h"
#include "core/fileutil.h"
#include "core/messages.h"
#include "core/sysfolders.h"
#include "core/sysutils.h"
#include "core/textroutines.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "platform/text.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <fstream>
#include <optional>
#include <system_error>

namespace linkage {

namespace {

// The process-wide records that the start-up fills and that no other module resets.
const bool resetsRegistered = [] {
    // The initialiser of this constant runs at program start, which registers the reset without a
    // call from elsewhere. The constant's value itself carries nothing.
    registerProcessStateReset([] {
        AppInfo = TAppInfoRec{};
        GengoTable.clear();
        ZeiRituList.clear();
    });
    return true;
}();

// The text must be a number to its last character: " 12 " gives 12, while "12a", an empty text and
// a value beyond int give nothing.
std::optional<int> wholeNumber(std::string_view text) {
    const std::string t = text::trim(text);
    if (t.empty()) return std::nullopt;
    int value = 0;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over by hand.
    if (*first == '+') ++first;
    auto [p, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || p != last || first == last) return std::nullopt;
    return value;
}

// A version text as (major, minor, release): one to three parts of digits only.
std::optional<std::array<long long, 3>> readVersion(std::string_view text) {
    const std::string t = text::trim(text);
    if (t.empty()) return std::nullopt;
    std::array<long long, 3> parts{0, 0, 0};
    std::size_t count = 0, start = 0;
    while (true) {
        const std::size_t dot = t.find('.', start);
        const std::string_view part = std::string_view(t).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Tested before the part is stored, so a fourth part never reaches the array. An empty
        // part refuses texts such as "5." and "5..1".
        if (count == parts.size() || part.empty()) return std::nullopt;
        long long value = 0;
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || p != part.data() + part.size() || value < 0) return std::nullopt;
        parts[count++] = value;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Parts that were not given stay 0, so "5.2" is read as 5, 2, 0 and equals "5.2.0".
    return parts;
}

// Replaces the first %s only and inserts the value as it is, so a percent sign in the value has no
// effect. A pattern without %s comes back unchanged.
std::string format1(const char* pattern, const std::string& value) {
    std::string out = pattern;
    const std::size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

int osMajorVersion() {
    utsname u{};
    if (uname(&u) != 0) return 0;
    // Only the text before the first dot counts: a release of "6.8.0-generic" gives 6. Text that
    // is no number gives 0, as a failed uname does.
    return wholeNumber(std::string_view(u.release).substr(0, std::string_view(u.release).find('.'))).value_or(0);
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parentFolder(const std::string& folder) {
    // A trailing slash has to go first, since the parent of "/opt/app/" would otherwise be
    // "/opt/app" and not "/opt". A name without a parent is returned as it came.
    const std::filesystem::path p(StripTrailingDelimiter(folder));
    return p.has_parent_path() ? p.parent_path().string() : folder;
}

// Settings values may have been written with "\" as the separator.
std::string nativeSeparators(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

// An empty text means the load succeeded, which is result 1 alone. Any result other than 1, 0 and
// -1 counts as unreadable.
std::string AppInfoFailureMessage(int loadResult) {
    if (loadResult == 1) return {};
    if (loadResult == 0) return kAppInfoMissingMessage;
    if (loadResult == -1) return kAppInfoValueMessage;
    return kAppInfoUnreadableMessage;
}

// ---- Start locks ----

std::string LockFolderFailureMessage(const std::string& folder) {
    return "起動の確認に使うフォルダを作成できませんでした。\r" + folder + "\r\rアプリケーションを強制終了します。";
}

// The locks of the two accounting programs are only probed; the tool's own lock is taken last,
// once neither of them is held. Each path that sets a refusal leaves own empty, so a refused start
// holds no lock.
StartLocks TakeStartLocks() {
    StartLocks locks;
    try {
        if (platform::isNamedLockHeld(platform::AccountingLockName)) {
            locks.refusal = kAccountingRunningMessage;
        } else if (platform::isNamedLockHeld(platform::AccountingToolsLockName)) {
            locks.refusal = kAccountingToolsRunningMessage;
        } else {
            locks.own = platform::NamedLock::tryAcquire(platform::RendoLockName);
            if (!locks.own) locks.refusal = kAlreadyRunningMessage;
        }
    } catch (const platform::LockFolderError& e) {
        // The folder of the locks cannot be made, or is not the user's own: the message names it.
        locks.own.reset();
        locks.refusal = LockFolderFailureMessage(e.folder().string());
        locks.details = e.what();
    } catch (const std::exception& e) {
        locks.own.reset();
        // This kind of error carries no folder, so its own text takes the folder's place in the
        // message.
        locks.refusal = LockFolderFailureMessage(e.what());
        locks.details = e.what();
    }
    return locks;
}

// ---- Command line ----

CommandLineStatus ReadCommandLine(const std::vector<std::string>& args, TCommandLine& line) {
    // The line is reset first, so nothing from an earlier call survives. A malformed argument
    // still leaves the items that could be read, but present stays false.
    line = TCommandLine{};
    if (args.empty()) return CommandLineStatus::None;
    // From here on -1 stands for a window that was not given or not usable; with no arguments at
    // all the field keeps its default.
    line.callerWindow = -1;
    if (args.size() > 1) return CommandLineStatus::Malformed;
    const std::string& arg = args.front();
    std::array<std::optional<int>, 3> numbers;
    std::size_t start = 0;
    bool complete = true;
    // Each of the three numbers must be followed by a comma. "120,1025,7,out.csv" gives window
    // 120, message 1025, function 7 and file "out.csv"; "120,1025" stops at the second item with
    // complete false.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t comma = arg.find(',', start);
        numbers[i] = wholeNumber(std::string_view(arg).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            complete = false;
            break;
        }
        start = comma + 1;
    }
    if (numbers[0] && *numbers[0] >= 0) line.callerWindow = *numbers[0];
    line.replyMessage = numbers[1].value_or(0);
    line.functionNumber = numbers[2].value_or(0);
    // Everything after the third comma is the file, so a name may itself contain commas.
    if (complete) line.file = arg.substr(start);
    // A line break in the file item would end up in the name of the file created.
    const bool lineBreak = line.file.find_first_of("\r\n") != std::string::npos;
    if (!complete || line.callerWindow < 0 || !numbers[1] || !numbers[2] || text::trim(line.file).empty() || lineBreak)
        return CommandLineStatus::Malformed;
    line.present = true;
    return CommandLineStatus::Read;
}

// Message 1025, function 7 and result 0 give "1025,7,0" and a line feed, which marks the end of
// the answer.
std::string AnswerLine(int message, int functionNumber, int result) {
    return std::to_string(message) + "," + std::to_string(functionNumber) + "," + std::to_string(result) + "\n";
}

// Accepts only an open descriptor that can be written to; on refusal the one attached before, if
// there is one, stays in use.
bool CallerAnswer::attach(int fd) {
    if (fd < 0) return false;
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return false;
    const int mode = flags & O_ACCMODE;
    if (mode != O_WRONLY && mode != O_RDWR) return false;
    const int fdFlags = fcntl(fd, F_GETFD);
    // Without this flag a program started from here would inherit the descriptor and keep the
    // channel open after this process has ended.
    if (fdFlags != -1) fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC);
    m_fd = fd;
    return true;
}

bool CallerAnswer::send(int message, int functionNumber, int result) {
    // The descriptor is tested first, so a call before attach does not use up the single answer.
    // After that the exchange lets one call through, even with several threads, and a failed write
    // is not tried again.
    if (m_fd < 0 || m_sent.exchange(true)) return false;
    const std::string line = AnswerLine(message, functionNumber, result);
    // A caller that has closed its end must not end this process with SIGPIPE.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    std::size_t done = 0;
    bool ok = true;
    // write may take only part of the line, so the loop goes on from the bytes done. An
    // interrupting signal repeats the call; other errors end it.
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The handling of a signal belongs to the whole process, so the previous one is put back after
    // success and failure alike.
    sigaction(SIGPIPE, &previous, nullptr);
    return ok;
}

// ---- Version gate ----

bool IsSupportedVersion(std::string_view installed, std::string_view required) {
    // The parts compare as numbers from left to right, so 5.10 satisfies a required 5.9. A version
    // that cannot be read on either side is refused, and so is an installed 0.0.0, whatever is
    // required.
    const auto have = readVersion(installed);
    const auto need = readVersion(required);
    if (!have || !need) return false;
    if (*have == std::array<long long, 3>{0, 0, 0}) return false;
    return *have >= *need;
}

std::string VersionGateMessage(const std::string& zaimuAppTitle, const std::string& requiredVersion) {
    return "このアプリケーションはインストールされている「" + zaimuAppTitle + "」のバージョンに対応していません。" + "\r" +
           "バージョン:" + requiredVersion + "以降をインストールしてください。" + "\r" + "\r" + "アプリケーションを強制終了します。";
}

// ---- Process-wide state ----

std::string InitFailureText(const std::string& applicationName) {
    return format1("アプリケーションの初期化に失敗しました。\r%sを終了します。", applicationName);
}

std::string DataFolderFailureText(const std::string& applicationName) {
    return format1("アプリケーションの初期化に失敗しました。\r%sを終了します。\rデータフォルダの取得に失敗しました。", applicationName);
}

std::string SettingsFailureText(const std::string& applicationName) {
    return format1("アプリケーションの初期設定がおこなわれていないため\r%sを終了します。", applicationName);
}

SettingsFileState InspectSettingsFile(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // A status that cannot be obtained counts as Missing too, not only a file that does not exist.
    if (ec || !std::filesystem::exists(status)) return SettingsFileState::Missing;
    if (!std::filesystem::is_regular_file(status)) return SettingsFileState::Unreadable;
    std::ifstream in(file, std::ios::binary);
    if (!in) return SettingsFileState::Unreadable;
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // A UTF-8 byte-order mark before plain text, as some editors save it: the ini reader skips
    // it, so the file is read, not set aside.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    // The mark is already gone here, so a file holding nothing else counts as Empty, not as
    // Unreadable.
    if (text::trim(bytes).empty()) return SettingsFileState::Empty;
    if (bytes.find('\0') != std::string::npos) return SettingsFileState::Unreadable;
    std::string decoded;
    try {
        decoded = text::fromCp932(bytes);
    } catch (const text::ConversionError&) {
        return SettingsFileState::Unreadable;
    }
    std::size_t start = 0;
    while (start < decoded.size()) {
        std::size_t end = decoded.find('\n', start);
        if (end == std::string::npos) end = decoded.size();
        const std::string line = text::trim(std::string_view(decoded).substr(start, end - start));
        // One section line such as "[LOCAL]" is enough to call the file readable; a bare "[]" is
        // too short. Text that decodes but has no such line ends as Unreadable.
        if (line.size() > 2 && line.front() == '[' && line.find(']') != std::string::npos) return SettingsFileState::Readable;
        start = end + 1;
    }
    return SettingsFileState::Unreadable;
}

// Renames the file to its own name plus a local time stamp and ".bad", in the same folder, and
// returns the new name. Failure is thrown, and the original then still stands under its old name.
std::filesystem::path SetAsideSettingsFile(const std::filesystem::path& file) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // When a name is taken, the next try puts "-1", "-2" and so on before ".bad". Only EEXIST
    // leads to another try.
    for (int n = 0; n < 1000; ++n) {
        std::filesystem::path kept = file;
        kept += "." + std::string(stamp) + (n ? "-" + std::to_string(n) : std::string()) + ".bad";
        // link() never replaces an existing name; the old name goes only once the new one holds.
        if (::link(file.c_str(), kept.c_str()) == 0) {
            if (::unlink(file.c_str()) != 0) {
                // Saved at once, because removing the second name may overwrite errno before it is
                // reported.
                const int err = errno;
                ::unlink(kept.c_str());
                throw std::system_error(err, std::generic_category(), "cannot remove " + file.string());
            }
            return kept;
        }
        if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), "cannot keep " + file.string());
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free name beside " + file.string());
}

std::string SettingsSetAsideMessage(const std::string& file, const std::string& keptAs) {
    return "設定ファイルを読み込めませんでした。\r" + file + "\r\r元のファイルは次の名前で残し、新しい設定ファイルを作成しました。\r" + keptAs;
}

// Fills SystemDef step by step, so after false it may be only partly filled. failureText is set in
// advance and has a meaning only when false is returned.
bool BuildProcessState(const ProcessStateInput& input, const std::string& applicationName, std::string& failureText) {
    failureText = InitFailureText(applicationName);
    TSystemDef& s = SystemDef;
    s.AppTitle.clear();
    s.OSVersion = osMajorVersion();
    s.MenuHeight = input.menuHeight;
    s.FrameHeight = input.frameHeight;
    s.CaptionHeight = input.captionHeight;
    // Only the frame height above 4 counts, once for each of two sides: 8 gives 2 * (8 - 4) = 8,
    // and 4 or less gives 0.
    s.FrameAllowance = s.FrameHeight > 4 ? 2 * (s.FrameHeight - 4) : 0;
    s.WinUserName = GetWindowsUserName();
    s.PCName = GetPCName();
    s.ProgramDir = StripTrailingDelimiter(platform::programDir().string());
    // The print, help and sql folders lie beside the program folder, not inside it.
    s.InstallDir = parentFolder(s.ProgramDir);
    s.PrintDir = join(s.InstallDir, "print");
    s.HelpDir = join(s.InstallDir, "help");
    s.SqlDir = join(s.InstallDir, "sql");
    const std::string common = GetAppDataFolder(true);
    // Checked before paths are built on it: join with an empty folder returns the bare name, which
    // would place the data relative to the current directory.
    if (text::trim(common).empty()) {
        failureText = DataFolderFailureText(applicationName);
        return false;
    }
    s.DataRootDir = join(common, HomeDir);
    s.IniDir = join(s.DataRootDir, "ini");
    s.LogDir = join(s.DataRootDir, "log");
    s.TempDir = join(s.DataRootDir, "temp");
    s.WinTempDir = GetTempFolder(platform::tempRootDir().string());
    s.WinTempWorkDir = join(s.WinTempDir, AppInfo.EChobo.DataDir);
    s.SystemFolder = GetSystemFolder();
    s.DocumentsDir = join(GetDocumentsFolder(), HomeDir);
    s.SysDir = join(s.DataRootDir, "data");
    s.DataDir.clear();
    s.HostName = GetPCName();
    s.GroupID = 10000;
    s.SettingsFile = join(s.DataRootDir, AppShortName + ".ini");

    // These folders come before the settings file, which lies in DataRootDir, the parent of the
    // first three.
    for (const std::string* folder : {&s.IniDir, &s.LogDir, &s.TempDir, &s.DocumentsDir}) ForceFolder(*folder);
    // The work folder holds copies of company data (backups, restores, update backups).
    (void)!::chmod(s.TempDir.c_str(), 0700);

    // A callback that was not supplied counts as a failed write.
    auto writeDefaults = [&] { return input.writeDefaultSettingsFile && input.writeDefaultSettingsFile(); };
    std::string setAsideNote;
    switch (InspectSettingsFile(s.SettingsFile)) {
    case SettingsFileState::Readable: break;
    case SettingsFileState::Unreadable:
        // Garbage is never kept with the defaults appended after it.
        try {
            setAsideNote = SettingsSetAsideMessage(s.SettingsFile, SetAsideSettingsFile(s.SettingsFile).string());
        } catch (const std::exception&) {
            // If the old file cannot be kept, the start fails here, before the removal further
            // down could delete it.
            failureText = SettingsFailureText(applicationName);
            return false;
        }
        [[fallthrough]];
    case SettingsFileState::Empty:
    case SettingsFileState::Missing: {
        std::error_code ec;
        // The error is ignored on purpose of the shared path: with a missing or set-aside file
        // there is nothing to remove.
        std::filesystem::remove(s.SettingsFile, ec);
        if (!writeDefaults()) {
            failureText = SettingsFailureText(applicationName);
            return false;
        }
        // Shown only after the defaults are written, because its text says that a new file was
        // created.
        if (!setAsideNote.empty()) ui::showWarning(setAsideNote);
        break;
    }
    }
    // A file can be readable and still lack LOCAL; the defaults are then written without removing
    // the file first.
    if (text::trim(ReadIniSectionText(s.SettingsFile, "LOCAL")).empty()) {
        if (!writeDefaults()) {
            failureText = SettingsFailureText(applicationName);
            return false;
        }
    }
    // Opened after the last possible write, so that the values include the defaults.
    const platform::IniFile settings(s.SettingsFile);
    auto value = [&](const char* key) { return settings.readString("LOCAL", key); };
    s.HostName = value("HOSTNAME");
    s.GoGlobal = text::asciiUpper(text::trim(value("GOGLOBAL"))) == "YES" ? 1 : 0;
    s.GroupMode = text::asciiUpper(text::trim(value("GROUP"))) == "YES" ? 1 : 0;
    // Replaces the folder under DataRootDir that was set above.
    s.SysDir = nativeSeparators(value("SYSDIR"));
    // The database user and password come from the settings file only.
    s.DbUser = text::asciiUpper(value("USER"));
    s.DbPassword = text::asciiLower(value("PASSWORD"));

    // Stand-alone until the sign-on chooses.
    s.HostName.clear();
    s.GoGlobal = 0;
    s.GroupID = 10000;
    return true;
}

void InstallAppInfoConstantsWriter() {
    // The names are copied whatever they hold, while a colour that was not given keeps its present
    // value.
    SetAppInfoConstantsWriter([](const TAppInfoConstants& c) {
        AppShortName = c.ZaimuAppName;
        HomeDir = c.HomeDir;
        ShareDir = c.ShareDir;
        ServerDir = c.ServerDir;
        ServerTempDir = c.ServerTempDir;
        DataDefFile = c.DataDefFile;
        DataFile = c.DataFile;
        DataBackupFile = c.DataBackupFile;
        DataIniFile = c.DataIniFile;
        SuitochoDataDir = c.SuitochoDataDir;
        if (c.DefClientColor2) DefClientColor2 = static_cast<std::int32_t>(*c.DefClientColor2);
        if (c.DefTotalColor) DefTotalColor = static_cast<std::int32_t>(*c.DefTotalColor);
        if (c.DefActiveColor) DefActiveColor = static_cast<std::int32_t>(*c.DefActiveColor);
    });
}

}  // namespace linkage
