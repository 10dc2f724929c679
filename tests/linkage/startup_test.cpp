// The start-up without a window: the command line and its answer descriptor, the version gate,
// the start locks and the process-wide state built from the settings file.
#include "programtest.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "dataselect/appinifile.h"
#include "linkage/screencheck.h"
#include "linkage/startup.h"
#include "platform/inifile.h"
#include "platform/namedlock.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

// Exercises the start-up steps one at a time: reading the arguments, answering the caller on a
// descriptor, checking the display, comparing versions, taking the start locks and filling
// SystemDef from folders and settings. One test starts the built program as a child and looks at
// its pipe, exit status and error output; the others call the functions in the test process. The
// ProcessState fixture moves the installation folders into a temporary folder, where its tests
// prepare the settings file before calling BuildProcessState. That call fills process-wide
// globals, so the fixture resets them before and after each test.
extern char** environ;

using namespace linkage;
namespace fs = std::filesystem;

TEST(CommandLine, ItemsAndMalformedArguments) {
    // The expected fields count for malformed input too: reading goes on after a bad item, so a
    // good one behind it is still filled in.
    struct Case {
        std::vector<std::string> args;
        CommandLineStatus status;
        int caller, message, function;
        std::string file;
    };
    // A bad or missing item leaves -1 as the caller and 0 as message or function:
    // "x5,1025,7,/out/a.xml" gives -1, 1025 and 7. With no argument at all the caller is 0. Blanks
    // around a number are accepted, a negative caller is not, and a second argument voids the
    // whole line.
    const Case cases[] = {
        {{}, CommandLineStatus::None, 0, 0, 0, ""},
        {{"1234,1025,7,/out/a.xml"}, CommandLineStatus::Read, 1234, 1025, 7, "/out/a.xml"},
        {{" 5 , 1025 ,7,/out/a.xml"}, CommandLineStatus::Read, 5, 1025, 7, "/out/a.xml"},
        // The path is the rest of the argument: it may hold commas.
        {{"5,1025,7,/out/a,b.xml"}, CommandLineStatus::Read, 5, 1025, 7, "/out/a,b.xml"},
        {{"5,1025,7,/out/a.xml", "x"}, CommandLineStatus::Malformed, -1, 0, 0, ""},
        // An item that is no integer: the integers that were read still name the caller.
        {{"5,abc,7,/out/a.xml"}, CommandLineStatus::Malformed, 5, 0, 7, "/out/a.xml"},
        {{"x5,1025,7,/out/a.xml"}, CommandLineStatus::Malformed, -1, 1025, 7, "/out/a.xml"},
        {{"5,1025,7.5,/out/a.xml"}, CommandLineStatus::Malformed, 5, 1025, 0, "/out/a.xml"},
        {{"-1,1025,7,/out/a.xml"}, CommandLineStatus::Malformed, -1, 1025, 7, "/out/a.xml"},
        {{"5,1025,7"}, CommandLineStatus::Malformed, 5, 1025, 7, ""},
        {{"5,1025,7,"}, CommandLineStatus::Malformed, 5, 1025, 7, ""},
        {{""}, CommandLineStatus::Malformed, -1, 0, 0, ""},
        // A line break cannot be meant as part of a file name; the caller is still answered.
        {{"5,1025,7,/out/a\n.xml"}, CommandLineStatus::Malformed, 5, 1025, 7, "/out/a\n.xml"},
        {{"5,1025,7,/out/a.xml\r\n"}, CommandLineStatus::Malformed, 5, 1025, 7, "/out/a.xml\r\n"},
        {{"5,1025,7,/out/a,\nb.xml"}, CommandLineStatus::Malformed, 5, 1025, 7, "/out/a,\nb.xml"},
    };
    for (const Case& c : cases) {
        // front() on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        TCommandLine line;
        EXPECT_EQ(ReadCommandLine(c.args, line), c.status);
        // present marks a complete line only. A malformed one can carry plausible fields, so those
        // alone do not show that the line may be acted on.
        EXPECT_EQ(line.present, c.status == CommandLineStatus::Read);
        EXPECT_EQ(line.callerWindow, c.caller);
        EXPECT_EQ(line.replyMessage, c.message);
        EXPECT_EQ(line.functionNumber, c.function);
        EXPECT_EQ(line.file, c.file);
    }
}

TEST(CommandLine, TheAnswerGoesToAWritableDescriptorOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    CallerAnswer answer;
    EXPECT_FALSE(answer.attach(fds[0])) << "a descriptor open for reading only";
    // The refused attach above leaves the object usable, so a second descriptor can still be given
    // to it.
    ASSERT_TRUE(answer.attach(fds[1]));
    // The tool's own children do not inherit it.
    EXPECT_NE(::fcntl(fds[1], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_TRUE(answer.send(1025, 7, 0));
    EXPECT_FALSE(answer.send(1025, 7, 2)) << "the answer is sent once";
    ::close(fds[1]);
    char buf[64] = {};
    // The write end is closed before this read, so that a missing answer shows as end of file
    // instead of blocking the test. A result of -1 is turned into an empty string below.
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "1025,7,0\n");

    // A number that is not open, and a caller that has gone: no answer, and no SIGPIPE either.
    CallerAnswer closedFd;
    // This has to come before the next pipe call, which takes the lowest free numbers and would
    // open this one again.
    EXPECT_FALSE(closedFd.attach(fds[1]));
    int gone[2];
    ASSERT_EQ(::pipe(gone), 0);
    ::close(gone[0]);
    CallerAnswer toGone;
    // Attaching still succeeds, because the descriptor is open for writing. That the reader has
    // gone shows only when something is sent.
    ASSERT_TRUE(toGone.attach(gone[1]));
    EXPECT_FALSE(toGone.send(1, 2, 1));
    ::close(gone[1]);
}

namespace {

// A display number no X server of this computer has taken.
std::string freeDisplay() {
    // The search has no upper bound and reserves nothing: the number is merely free at the time of
    // the call.
    for (int n = 1700;; ++n) {
        const std::string number = std::to_string(n);
        // Either file marks the number as taken. If only /tmp/.X1700-lock exists, the search goes
        // on and may return ":1701".
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) return ":" + number;
    }
}

// What one run left behind: answer is the text that came through the pipe, errors the text of
// standard error. The status also stays -1 when the pipe or the child could not be created.
struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not exit (a signal, or still running at the bound)
    std::string answer, errors;
};

// Runs the tool as a calling program starts it, its answer descriptor 3 a pipe, with the
// environment less the variables that choose its screen and those given.
ProgramRun runProgramWithScreen(const fs::path& scratch, const std::map<std::string, std::string>& screen) {
    // The child gets an environment list built here, so the variables of the test process itself
    // are not touched.
    std::vector<std::string> lines;
    for (char** e = environ; *e; ++e) {
        const std::string line = *e;
        const std::string name = line.substr(0, line.find('='));
        if (name != "DISPLAY" && name != "QT_QPA_PLATFORM" && name != "WAYLAND_DISPLAY" && name != "XDG_SESSION_TYPE" &&
            name != "XDG_RUNTIME_DIR")
            lines.push_back(line);
    }
    // The names given by the callers were filtered out above, so each of them occurs once in the
    // list, and a variable that a case leaves out is really absent.
    for (const auto& [name, value] : screen) lines.push_back(name + "=" + value);
    // A run folder of its own keeps the child away from the session's folder, where a Wayland
    // socket would be found and where other programs may hold locks.
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all, fs::perm_options::replace);
    lines.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
    // These pointers lead into the strings of lines, so that vector must not change until the
    // child has been started. The same holds for argv and args below.
    std::vector<char*> envp;
    for (auto& l : lines) envp.push_back(l.data());
    envp.push_back(nullptr);

    int fds[2];
    // Both ends close on exec, so the child keeps only the copy made as descriptor 3: dup2 does
    // not pass the close-on-exec flag on.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const fs::path errors = scratch / "stderr.txt";
    // The argument reads as caller 3, message 9, function 0 and the file. The caller number is the
    // descriptor to answer on, hence the expected answer "9,0,2" for result 2.
    std::vector<std::string> args{(fs::path(RENDO_BUILD_DIR) / "bin" / "zarufen-rendo").string(),
                                  "3,9,0," + (scratch / "x.xml").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    pid_t pid = -1;
    // The parent closes its write end right after this call. If it stayed open, the read loop
    // below would never see the end of the pipe.
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    ProgramRun r;
    if (rc == 0) {
        // Bounded: a tool that waited for a screen would never end by itself.
        int st = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // With WNOHANG a return of 0 means that the child is still running. Past the bound it is
        // killed and then waited for, so that no zombie remains.
        while (::waitpid(pid, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &st, 0);
                // Marks the killed run, so that the check below leaves the status at -1.
                st = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
        char buf[256];
        // Reading only after the child has ended works because the answer is one short line that
        // fits in the pipe's buffer. A long output would block the child until the bound.
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    r.errors = testsupport::readFile(errors);
    return r;
}

}  // namespace

// Without a screen to open its window on, the tool says so in one line that names DISPLAY, and
// its caller gets the answer 2 with the exit status 2: no abort, nothing written.
TEST(NoScreen, AMissingOrUnreachableDisplayIsOneLineAndTheAnswer2) {
    const std::string unreachable = freeDisplay();
    struct Case {
        const char* what;
        std::map<std::string, std::string> screen;
        // Text that the error line must contain. An empty DISPLAY has to be reported like a
        // missing one.
        std::string named;
    };
    const Case cases[] = {
        {"no DISPLAY", {}, "DISPLAY is not set"},
        {"an empty DISPLAY", {{"DISPLAY", ""}}, "DISPLAY is not set"},
        {"a display nobody serves", {{"DISPLAY", unreachable}}, "DISPLAY=" + unreachable},
        {"the X platform chosen", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", unreachable}}, "DISPLAY=" + unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so an output file or error text of an earlier run cannot
        // decide the checks.
        testsupport::TempDir scratch("rendo-noscreen");
        const ProgramRun r = runProgramWithScreen(scratch.path(), c.screen);
        EXPECT_EQ(r.status, 2) << r.errors;
        EXPECT_EQ(r.answer, "9,0,2\n");
        // Needed before the next check: with an empty text, size() - 1 wraps round to npos, which
        // is also what find returns, and the comparison would pass.
        ASSERT_FALSE(r.errors.empty());
        // The first line break has to be the last character, which rules out both a second line
        // and a missing end of line.
        EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << "one line: " << r.errors;
        EXPECT_NE(r.errors.find(c.named), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(scratch.path() / "x.xml"));
    }
}

// Only the X platform needs a display: another one that the caller chose, and a Wayland
// session, are left to Qt.
TEST(NoScreen, OnlyTheXPlatformIsAskedForItsDisplay) {
    const std::string unreachable = freeDisplay();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        bool refused;
    };
    // An empty QT_QPA_PLATFORM counts as no choice, and the session type decides. In the X session
    // WAYLAND_DISPLAY is set as well, yet the X display is still the one that is checked.
    const Case cases[] = {
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}}, false},
        {"a list to try in turn", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ""}}, false},
        {"a Wayland session", {{"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, false},
        {"an X session", {{"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", unreachable}}, true},
        {"the X platform by name", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so the variables of one case are put back before the
        // next sets its own.
        programtest::EnvScope env;
        for (const auto& [name, value] : c.env) env.set(name, value);
        // An empty text means that there is nothing to refuse; otherwise it is the reason, printed
        // here on a failure.
        EXPECT_EQ(!UnreachableScreen().empty(), c.refused) << UnreachableScreen();
    }
}

TEST(VersionGate, ComparesMajorMinorReleaseAsNumbers) {
    // Missing parts count as zero, so "12" meets 12.0.0, but an empty part, a sign, a letter or a
    // fourth part makes the version unreadable and refuses it. For 11.99.100 the first part
    // decides: 11 is below 12, whatever follows.
    const std::pair<const char*, bool> cases[] = {
        {"12.0.0", true},   {"12.0.100", true}, {"12", true},      {"12.1", true},   {"13.0.0", true},
        {"11.9.9", false},  {"", false},        {"12.0.0.1", false}, {"0.0.0", false}, {"abc", false},
        {"12.a.0", false},  {"12..0", false},   {"12.0.", false},  {"-12.0.0", false},
        // Written side by side with two digits each this would read 1199100 and pass.
        {"11.99.100", false},
    };
    for (const auto& [version, supported] : cases) EXPECT_EQ(IsSupportedVersion(version, "12.0.0"), supported) << version;
    EXPECT_FALSE(IsSupportedVersion("12.0.0", "")) << "an unreadable requirement";
    EXPECT_EQ(VersionGateMessage("ゼルマー財務", "12.0.0"),
              "このアプリケーションはインストールされている「ゼルマー財務」のバージョンに対応していません。\r"
              "バージョン:12.0.0以降をインストールしてください。\r\rアプリケーションを強制終了します。");
}

TEST(StartLocks, TheThreeNamesInOrder) {
    testsupport::TempDir dir("rendo-locks");
    // A session folder is the user's alone.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    programtest::EnvScope env;
    env.set("XDG_RUNTIME_DIR", dir.path().string());
    {
        auto accounting = platform::NamedLock::tryAcquire(platform::AccountingLockName);
        auto tools = platform::NamedLock::tryAcquire(platform::AccountingToolsLockName);
        // Both names must really be held here, or the refusals below would prove nothing.
        ASSERT_TRUE(accounting && tools);
        // With both names taken the accounting program is reported first. Once that lock is
        // released, the tools lock gives its own message.
        StartLocks l = TakeStartLocks();
        EXPECT_FALSE(l.own);
        EXPECT_EQ(l.refusal, kAccountingRunningMessage);
        accounting.reset();
        l = TakeStartLocks();
        EXPECT_EQ(l.refusal, kAccountingToolsRunningMessage);
    }
    // The block above has ended and released the tools lock, so all the names are free for this
    // call.
    StartLocks first = TakeStartLocks();
    ASSERT_TRUE(first.own);
    EXPECT_TRUE(first.refusal.empty());
    // The second attempt is made in the same process, so the lock has to refuse its own process
    // too and not only others.
    StartLocks second = TakeStartLocks();
    EXPECT_FALSE(second.own);
    EXPECT_EQ(second.refusal, "アプリケーションは既に起動しています。");
    first.own.reset();
    EXPECT_TRUE(TakeStartLocks().own) << "the name is free again once its holder ends";
}

TEST(AppInfoMessages, ByLoadResult) {
    // 1 is the result of a successful load and has no text; the three others each have their own
    // message.
    EXPECT_EQ(AppInfoFailureMessage(1), "");
    EXPECT_EQ(AppInfoFailureMessage(0), kAppInfoMissingMessage);
    EXPECT_EQ(AppInfoFailureMessage(-1), kAppInfoValueMessage);
    EXPECT_EQ(AppInfoFailureMessage(-10), kAppInfoUnreadableMessage);
}

class ProcessState : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessState();
        // These variables replace the real installation folders, so they have to be set before a
        // test calls BuildProcessState.
        env.set("RENDO_PROGRAM_DIR", (dir.path() / "inst" / "program").string());
        env.set("RENDO_COMMON_DATA_DIR", (dir.path() / "common").string());
        env.set("RENDO_DOCUMENTS_DIR", (dir.path() / "docs").string());
        HomeDir = "Zelmar/Zaimu";
        AppShortName = "Zaimu";
        // Has to match the path that BuildProcessState forms: the common folder, the two levels of
        // HomeDir, then AppShortName with the ending .ini.
        settingsFile = dir.path() / "common" / "Zelmar" / "Zaimu" / "Zaimu.ini";
    }
    void TearDown() override { resetProcessState(); }

    void writeLocal(const std::vector<std::pair<std::string, std::string>>& values) {
        platform::IniFile ini(settingsFile);
        for (const auto& [k, v] : values) ini.writeString("LOCAL", k, v);
    }

    // Declared before env and therefore destroyed after it: the environment is restored before the
    // folder it points to goes away.
    testsupport::TempDir dir{"rendo-state"};
    programtest::EnvScope env;
    fs::path settingsFile;
};

TEST_F(ProcessState, FoldersAndTheLocalSettings) {
    fs::create_directories(settingsFile.parent_path());
    writeLocal({{"HOSTNAME", "dbhost"}, {"GOGLOBAL", "yes"}, {"GROUP", "Yes"}, {"SYSDIR", "D:\\Zaimu\\data"},
                {"USER", "zelmar"}, {"PASSWORD", "MivBas"}});
    int writes = 0;
    ProcessStateInput in;
    in.frameHeight = 6;
    // The callback only counts. The file already has a LOCAL section, so the count must stay at 0.
    in.writeDefaultSettingsFile = [&] { return ++writes, true; };
    std::string failure;
    ASSERT_TRUE(BuildProcessState(in, "連動ﾃﾞｰﾀの作成", failure));
    EXPECT_EQ(writes, 0);
    const fs::path root = dir.path() / "common" / "Zelmar" / "Zaimu";
    EXPECT_EQ(SystemDef.ProgramDir, (dir.path() / "inst" / "program").string());
    // The installation folder is the parent of the program folder, and the print folder lies
    // beside the latter.
    EXPECT_EQ(SystemDef.InstallDir, (dir.path() / "inst").string());
    EXPECT_EQ(SystemDef.PrintDir, (dir.path() / "inst" / "print").string());
    EXPECT_EQ(SystemDef.DataRootDir, root.string());
    EXPECT_EQ(SystemDef.SettingsFile, settingsFile.string());
    EXPECT_EQ(SystemDef.DocumentsDir, (dir.path() / "docs" / "Zelmar" / "Zaimu").string());
    for (const char* sub : {"ini", "log", "temp"}) EXPECT_TRUE(fs::is_directory(root / sub)) << sub;
    // The work folder holds copies of company data.
    EXPECT_EQ(fs::status(root / "temp").permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_directory(dir.path() / "docs" / "Zelmar" / "Zaimu"));
    EXPECT_EQ(SystemDef.FrameAllowance, 4);
    // Stand-alone until the sign-on: no host, no terminal service, the stand-alone group.
    EXPECT_EQ(SystemDef.HostName, "");
    EXPECT_EQ(SystemDef.GoGlobal, 0);
    EXPECT_EQ(SystemDef.GroupMode, 1);
    EXPECT_EQ(SystemDef.GroupID, 10000);
    // Backslashes become forward slashes, while the drive letter stays.
    EXPECT_EQ(SystemDef.SysDir, "D:/Zaimu/data");
    // The login is brought to one form however the file spells it: the user in upper case, the
    // password in lower case.
    EXPECT_EQ(SystemDef.DbUser, "ZELMAR");
    EXPECT_EQ(SystemDef.DbPassword, "mivbas");
    EXPECT_TRUE(SystemDef.DataDir.empty());
}

TEST_F(ProcessState, DefaultsAreWrittenWhenTheFileOrItsSectionIsMissing) {
    ProcessStateInput in;
    int writes = 0;
    // Stands in for the real writer and leaves PASSWORD out, which the check for a missing key
    // further down relies on.
    in.writeDefaultSettingsFile = [&] {
        ++writes;
        writeLocal({{"SYSDIR", "/srv/data"}, {"USER", "ZELMAR"}});
        return true;
    };
    std::string failure;
    ASSERT_TRUE(BuildProcessState(in, "x", failure));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(SystemDef.SysDir, "/srv/data");
    // A key that is missing stays empty.
    EXPECT_EQ(SystemDef.DbPassword, "");

    // The file exists but its LOCAL section is empty: the defaults once more.
    fs::remove(settingsFile);
    // Writes another section only, so the file exists but has nothing under LOCAL. That alone must
    // call the writer a second time.
    platform::IniFile(settingsFile).writeString("APPLICATION", "CONNECT", "0");
    ASSERT_TRUE(BuildProcessState(in, "x", failure));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(SystemDef.SysDir, "/srv/data");
}

TEST_F(ProcessState, AMissingEmptyOrGarbledFileGetsTheInstallationsLoginAndGarbageIsSetAside) {
    {
        // The installation's login, which a settings file written afresh takes.
        fs::create_directories(dir.path() / "inst" / "program");
        platform::IniFile info(dir.path() / "inst" / "program" / "AppInfo.ini");
        info.writeString("Zaimu", "DbUser", "zelmar");
        info.writeString("Zaimu", "DbPassword", "MivBas");
    }
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // none: no file
        bool setAside;
    };
    // The first three cases hold nothing worth keeping and are simply written afresh. The UTF-8
    // file is set aside although it has a LOCAL section. The binary case passes its length,
    // because a plain C string would end at the first zero byte.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, false},
        {"empty", std::string(), false},
        {"blank lines", std::string("\r\n  \r\n"), false},
        {"saved in UTF-8", std::string("[LOCAL]\r\nUSER=株式会社デモ商事\r\n"), true},
        {"binary", std::string("\x7f" "ELF\x02\x01\x00\x00[LOCAL]", 12), true},
        {"text without a section", std::string("garbage garbage\nmore garbage\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass starts from empty globals and an empty folder. Otherwise the login of the pass
        // before, or a .bad file it left, could satisfy the checks.
        resetProcessState();
        HomeDir = "Zelmar/Zaimu";
        AppShortName = "Zaimu";
        fs::remove_all(settingsFile.parent_path());
        if (c.bytes) {
            fs::create_directories(settingsFile.parent_path());
            testsupport::writeFile(settingsFile, *c.bytes);
        }
        // Takes the message boxes for this pass, so none opens on a screen and their number and
        // texts can be checked.
        programtest::RecordingPresenter boxes;
        ProcessStateInput in;
        in.writeDefaultSettingsFile = [] { return appini::WriteAppIni(1); };
        std::string failure;
        ASSERT_TRUE(BuildProcessState(in, "x", failure)) << failure;
        EXPECT_EQ(SystemDef.DbUser, "ZELMAR");
        EXPECT_EQ(SystemDef.DbPassword, "mivbas");
        const platform::IniFile written(settingsFile);
        // The file keeps the login as AppInfo.ini spells it; the change of case applies to
        // SystemDef only.
        EXPECT_EQ(written.readString("LOCAL", "USER"), "zelmar");
        EXPECT_EQ(written.readString("SERVER", "PASSWORD"), "MivBas");
        std::vector<fs::path> kept;
        for (const auto& e : fs::directory_iterator(settingsFile.parent_path()))
            if (e.path().extension() == ".bad") kept.push_back(e.path());
        if (c.setAside) {
            // An assertion rather than an expectation, because kept[0] is read next.
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].filename().string().rfind("Zaimu.ini.", 0), 0u);
            EXPECT_EQ(testsupport::readFile(kept[0]), *c.bytes) << "kept as it was";
            EXPECT_EQ(testsupport::readFile(settingsFile).find("garbage"), std::string::npos) << "nothing appended to garbage";
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, SettingsSetAsideMessage(settingsFile.string(), kept[0].string()));
        } else {
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
    // A second set-aside in the same second takes a new name.
    testsupport::writeFile(settingsFile, "junk");
    // The file is moved and not copied, so each call needs a new one, and at the end none is left
    // under the settings name.
    const fs::path first = SetAsideSettingsFile(settingsFile);
    testsupport::writeFile(settingsFile, "junk 2");
    const fs::path second = SetAsideSettingsFile(settingsFile);
    EXPECT_NE(first, second);
    EXPECT_EQ(testsupport::readFile(first), "junk");
    EXPECT_EQ(testsupport::readFile(second), "junk 2");
    EXPECT_FALSE(fs::exists(settingsFile));
}

// A byte-order mark before plain text is no garbage: the file is read as it stands.
TEST_F(ProcessState, AFileWithAByteOrderMarkIsRead) {
    fs::create_directories(settingsFile.parent_path());
    const std::string bytes = "\xEF\xBB\xBF[LOCAL]\r\nSYSDIR=/srv/bom\r\n[SERVER]\r\nHOSTNAME=dbsrv\r\n";
    testsupport::writeFile(settingsFile, bytes);
    programtest::RecordingPresenter boxes;
    ProcessStateInput in;
    int writes = 0;
    in.writeDefaultSettingsFile = [&] { return ++writes, true; };
    std::string failure;
    ASSERT_TRUE(BuildProcessState(in, "x", failure)) << failure;
    EXPECT_EQ(writes, 0);
    // This value is found only if the mark before [LOCAL] does not hide the section name.
    EXPECT_EQ(SystemDef.SysDir, "/srv/bom");
    EXPECT_TRUE(boxes.shown.empty());
    // Byte for byte the same, so the mark is neither removed nor the file rewritten.
    EXPECT_EQ(testsupport::readFile(settingsFile), bytes);
    for (const auto& e : fs::directory_iterator(settingsFile.parent_path())) EXPECT_NE(e.path().extension(), ".bad");
}

TEST_F(ProcessState, FailuresGiveTheirTexts) {
    ProcessStateInput in;
    // With no settings file and a writer that reports failure, the build has to stop and return
    // the text that names the program.
    in.writeDefaultSettingsFile = [] { return false; };
    std::string failure;
    EXPECT_FALSE(BuildProcessState(in, "連動ﾃﾞｰﾀの作成", failure));
    EXPECT_EQ(failure, "アプリケーションの初期設定がおこなわれていないため\r連動ﾃﾞｰﾀの作成を終了します。");
    EXPECT_EQ(DataFolderFailureText("X"), "アプリケーションの初期化に失敗しました。\rXを終了します。\rデータフォルダの取得に失敗しました。");
    EXPECT_EQ(InitFailureText("X"), "アプリケーションの初期化に失敗しました。\rXを終了します。");
}
