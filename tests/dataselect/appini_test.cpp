// The application settings file: its default content, the sections of the connection modes and
// the mode of the last sign-on.
#include "core/accrecord.h"
#include "dataselect/appinifile.h"
#include "platform/inifile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Each test starts from reset process state with its own temporary folder: an AppInfo.ini holding
// the installation's login, and a settings path at which no file exists yet. The tests set globals
// such as SystemDef, ConnectMode and AppType, call the appini functions, and then check either
// those globals or the file, so reading and writing are tested separately.
class AppIni : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessState();
        SystemDef.ProgramDir = (dir.path() / "program").string();
        fs::create_directories(SystemDef.ProgramDir);
        platform::IniFile info(fs::path(SystemDef.ProgramDir) / "AppInfo.ini");
        // The login is stored in mixed case on purpose. The default file must repeat it unchanged,
        // while ReadConnectSection must deliver the user in upper case and the password in lower
        // case.
        info.writeString("Zaimu", "DbUser", "Zelmar");
        info.writeString("Zaimu", "DbPassword", "MivBas");
        SystemDef.SettingsFile = (dir.path() / "Zaimu.ini").string();
        SystemDef.SysDir = "/var/lib/Zelmar/Zaimu/data";
    }
    void TearDown() override { resetProcessState(); }
    // Builds a new IniFile on each call, so a check does not rest on an object made before the
    // tested code wrote the file.
    platform::IniFile file() const { return platform::IniFile(SystemDef.SettingsFile); }
    testsupport::TempDir dir{"rendo-appini"};
};

}  // namespace

TEST_F(AppIni, DefaultFileTakesTheInstallationsLoginAndIsPrivate) {
    ASSERT_TRUE(appini::WriteAppIni(1));
    const auto mode = fs::status(SystemDef.SettingsFile).permissions();
    // The mask keeps the group and other bits: mode 0600 leaves nothing, while 0644 would leave
    // 0044 and fail.
    EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << "created for its owner only";

    platform::IniFile ini = file();
    EXPECT_EQ(ini.readString("APPLICATION", "WIDTH"), "1024");
    EXPECT_EQ(ini.readString("APPLICATION", "CONNECT"), "0");
    EXPECT_EQ(ini.readString("LOCAL", "SYSDIR"), "/var/lib/Zelmar/Zaimu/data");
    EXPECT_EQ(ini.readString("LOCAL", "USER"), "Zelmar");
    EXPECT_EQ(ini.readString("LOCAL", "PASSWORD"), "MivBas");
    // The default "x" tells an empty key from a missing one, since a missing key would come back
    // as "x".
    EXPECT_EQ(ini.readString("SERVER", "SYSDIR", "x"), "");
    EXPECT_EQ(ini.readString("SERVER", "GOGLOBAL"), "NO");
    EXPECT_FALSE(ini.sectionExists("SBC"));

    // An older file loses its old sections, keeps SBC.
    platform::IniFile again = file();
    again.writeString("DATABASE", "X", "1");
    again.writeString("SBC", "HOSTNAME", "tsrv");
    ASSERT_TRUE(appini::WriteAppIni(1));
    EXPECT_FALSE(file().sectionExists("DATABASE"));
    EXPECT_EQ(file().readString("SBC", "HOSTNAME"), "tsrv");
}

TEST_F(AppIni, SectionsReadTheirModeAndFallBackToTheInstallation) {
    platform::IniFile ini = file();
    ini.writeString("SERVER", "HOSTNAME", "dbsrv");
    ini.writeString("SERVER", "GOGLOBAL", "yes");  // only "YES" counts
    ini.writeString("SERVER", "SYSDIR", "/srv/Zaimu/Data");
    ini.writeString("SERVER", "USER", "sysdba");
    ini.writeString("SERVER", "PASSWORD", "SeCret");
    // Starts at 1 so that the 0 expected below proves that the read itself resets it.
    SystemDef.GroupMode = 1;
    ASSERT_TRUE(appini::ReadConnectSection(1));
    EXPECT_EQ(SystemDef.HostName, "dbsrv");
    EXPECT_EQ(SystemDef.GoGlobal, 0);
    EXPECT_EQ(SystemDef.SysDir, "/srv/Zaimu/Data") << "a path keeps its letters";
    EXPECT_EQ(SystemDef.DbUser, "SYSDBA");
    EXPECT_EQ(SystemDef.DbPassword, "secret");
    EXPECT_EQ(SystemDef.GroupMode, 0);

    // The host and login of mode 1 are still in SystemDef here, so the read has to replace them
    // and not merely leave them alone.
    ASSERT_TRUE(appini::ReadConnectSection(2));  // no SBC section: defaults
    EXPECT_EQ(SystemDef.HostName, "");
    EXPECT_EQ(SystemDef.DbUser, "ZELMAR");
    EXPECT_EQ(SystemDef.DbPassword, "mivbas");

    // Mode 1 selects the SERVER section for the write. LOCAL must not receive the host, which the
    // default "none" shows.
    ConnectMode = 1;
    SystemDef.HostName = "dbsrv2";
    ASSERT_TRUE(appini::WriteAppIni(0));
    EXPECT_EQ(file().readString("SERVER", "HOSTNAME"), "dbsrv2");
    EXPECT_EQ(file().readString("LOCAL", "HOSTNAME", "none"), "none");
}

TEST_F(AppIni, ConnectModeOfTheLastSignOn) {
    EXPECT_EQ(appini::ReadConnect(), 0) << "no file";
    appini::WriteConnect(1);
    EXPECT_EQ(appini::ReadConnect(), 1);
    appini::WriteConnect(3);
    EXPECT_EQ(appini::ReadConnect(), 1) << "modes above 2 are not written";
    // A value that is no number reads as mode 0.
    file().writeString("APPLICATION", "CONNECT", "x");
    EXPECT_EQ(appini::ReadConnect(), 0);
    // For this application type the write is skipped; otherwise the "x" would have become 2.
    AppType = 3;
    appini::WriteConnect(2);
    EXPECT_EQ(file().readString("APPLICATION", "CONNECT"), "x") << "other applications keep theirs";
    EXPECT_EQ(appini::ReadConnect(), 0);
}

TEST_F(AppIni, SisterApplicationsUseFixedLocalFolders) {
    // The two base folders differ so that each result shows its origin: type 1 takes the work
    // folder plus "data", type 3 the data root plus "cb_data", and type 4 is refused.
    SystemDef.WinTempWorkDir = "/tmp/rendo-1/work";
    SystemDef.DataRootDir = "/var/lib/Zelmar/Zaimu";
    AppType = 1;
    ASSERT_TRUE(appini::ReadConnectSettings(0));
    EXPECT_EQ(SystemDef.SysDir, "/tmp/rendo-1/work/data");
    EXPECT_EQ(SystemDef.DbUser, "ZELMAR");
    AppType = 3;
    ASSERT_TRUE(appini::ReadConnectSettings(0));
    EXPECT_EQ(SystemDef.SysDir, "/var/lib/Zelmar/Zaimu/cb_data");
    AppType = 4;
    EXPECT_FALSE(appini::ReadConnectSettings(0));
}
