#pragma once
// What the tool does before and around its window, without widgets: the start locks, the
// optional command line, the answer to a calling program, the version gate, the process-wide
// state built at initialisation, and the messages of these steps.
//
// The calling program starts the tool with one argument of four comma-separated items: the
// number of a file descriptor it passed open for writing, the message number of the answer, the
// function number and the path of the file to create. The answer goes to that descriptor as one
// line "<message>,<function number>,<result>" (0 created, 1 cancelled, 2 failed).
#include "platform/namedlock.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace linkage {

// ---- Messages of the start-up ----
inline constexpr const char* kAccountingRunningMessage = "ゼルマー財務が起動しています。同時に起動することは出来ません。";
inline constexpr const char* kAccountingToolsRunningMessage = "ゼルマー財務ツールが起動しています。同時に起動することは出来ません。";
inline constexpr const char* kAlreadyRunningMessage = "アプリケーションは既に起動しています。";
inline constexpr const char* kMalformedArgumentMessage = "不正な引数が渡されました。\r\rアプリケーションを強制終了します。";
inline constexpr const char* kAppInfoMissingMessage =
    "アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。";
inline constexpr const char* kAppInfoValueMessage =
    "アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\rアプリケーションを強制終了します。";
inline constexpr const char* kAppInfoUnreadableMessage =
    "アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\rアプリケーションを強制終了します。";
inline constexpr const char* kExportInitFailedMessage = "起動情報の初期化に失敗しました。アプリケーションを強制終了します。";
inline constexpr const char* kUnexpectedErrorMessage = "予期しないエラーが発生しました。\rアプリケーションを強制終了します。";
inline constexpr const char* kApplicationTitle = "連動ﾃﾞｰﾀの作成";

// The message of a lock folder that cannot be made or used, naming the folder at fault.
std::string LockFolderFailureMessage(const std::string& folder);
inline constexpr const char* kComponentTitle = "ザルフェ連動コンポーネント";
inline constexpr const char* kRequiredProgramVersion = "12.0.0";

// The message of a LoadAppInfo result that stops the start (0, -1, below -1); empty for 1.
std::string AppInfoFailureMessage(int loadResult);

// ---- Start locks ----

// The start's three names: the accounting program and its tools must not run, and this tool
// runs once. `own` holds "ZARUFEN_RENDO" for the life of the process when the start may go on;
// otherwise `refusal` is the message to show. The tool's own name is taken in one step, so two
// copies starting together cannot both pass.
struct StartLocks {
    std::unique_ptr<platform::NamedLock> own;
    std::string refusal;
    std::string details;  // the system's text when the lock folder failed
};
StartLocks TakeStartLocks();

// ---- Command line ----

struct TCommandLine {
    bool present = false;      // the single argument was given and read
    int callerWindow = 0;      // the descriptor of the answer; 0 without a command line, -1 when
                               // a malformed argument names none
    int replyMessage = 0;
    int functionNumber = 0;
    std::string file;
};

enum class CommandLineStatus {
    None,       // no argument
    Read,       // one argument of four items, all well formed
    Malformed,  // more than one argument, or an item that is not as it must be
};

// Reads the program's arguments (without the program name). Items 1 to 3 are integers (blanks
// around them allowed); item 4 is everything after the third comma, so that a path may hold
// commas, and must not be empty nor hold a line break. With a malformed single argument the items that were integers
// are still filled in, so that the answer can name them; `present` stays false then.
CommandLineStatus ReadCommandLine(const std::vector<std::string>& args, TCommandLine& line);

// The answer to the calling program. attach() takes the descriptor at once, before the process
// opens any file of its own: a number that is not open for writing is refused (the process could
// otherwise later open a database or a log under that number and write the answer into it). The
// descriptor is kept from passing to programs that the tool starts.
class CallerAnswer {
public:
    // True when fd is open for writing; the answer will go there.
    bool attach(int fd);
    bool attached() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Writes "<message>,<function number>,<result>\n" once; later calls do nothing. False when
    // nothing could be written (no descriptor, or the caller closed it).
    // Safe from another thread (the forced end of a run that is stuck): one of the two answers.
    bool send(int message, int functionNumber, int result);
    bool sent() const { return m_sent.load(); }

private:
    int m_fd = -1;
    std::atomic<bool> m_sent{false};
};

// The answer line as sent.
std::string AnswerLine(int message, int functionNumber, int result);

// ---- Version gate ----

// True when the installed version is above 0.0.0 and not below the required one. A version is
// one, two or three "."-separated whole numbers (major, minor, release; missing parts count 0)
// and the three compare as numbers in that order. A text that is not such a version cannot be
// read: against it the gate fails, whichever side it is on.
bool IsSupportedVersion(std::string_view installed, std::string_view required);

// The gate's message for the accounting program's title and the required version.
std::string VersionGateMessage(const std::string& zaimuAppTitle, const std::string& requiredVersion);

// ---- Process-wide state ----

// What the window gives the initialisation: the system metrics and a writer of the default
// application settings file (TAppIniCreateBox::WriteAppIni(1) on a dialog that is not shown).
struct ProcessStateInput {
    int menuHeight = 0;
    int frameHeight = 0;
    int captionHeight = 0;
    std::function<bool()> writeDefaultSettingsFile;  // writes SystemDef.SettingsFile
};

// The application settings file as the start finds it. Unreadable: bytes that are not CP932 (a
// NUL byte among them) or text without a single section header, which no writer of ours leaves.
enum class SettingsFileState { Missing, Empty, Unreadable, Readable };
SettingsFileState InspectSettingsFile(const std::filesystem::path& file);

// Renames an unreadable settings file to a new name beside it ("<name>.<date-time>.bad", with a
// number when that is taken) and returns the new path; throws std::system_error when it cannot.
std::filesystem::path SetAsideSettingsFile(const std::filesystem::path& file);

// The message after an unreadable settings file was set aside and a new one written.
std::string SettingsSetAsideMessage(const std::string& file, const std::string& keptAs);

// Builds SystemDef as the start-up does (folders, local settings, stand-alone connection) and
// makes the data, log, temporary and documents product folders. A missing or empty settings file
// gets the default one; an unreadable one is set aside first (with a message), never appended
// to. On failure returns false and sets failureText to the message to show; applicationName
// fills its "%s".
bool BuildProcessState(const ProcessStateInput& input, const std::string& applicationName, std::string& failureText);

// The start-up's failure texts with their name.
std::string InitFailureText(const std::string& applicationName);
std::string DataFolderFailureText(const std::string& applicationName);
std::string SettingsFailureText(const std::string& applicationName);

// Installs the writer of the shared constants (AppShortName, HomeDir, ...) that ApplyAppInfo
// uses. Idempotent.
void InstallAppInfoConstantsWriter();

}  // namespace linkage
