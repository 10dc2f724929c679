#include "core/datamodule.h"

#include "tests/core/dmtest.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <gmock/gmock.h>

namespace fs = std::filesystem;
using coretest::slurp;
using coretest::spit;

namespace {

class LocalFileOps : public dmtest::DataModuleTest {
protected:
    testsupport::TempDir dir{"rendo-fileops"};
};

// Mode 1 against a system database opened through "127.0.0.1", that is by the embedded engine of
// this process: the file procedures run here and take their data roots from this environment.
class ServerFileOps : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        systemDb();
        // The procedures act only for a database below a root: the system database's folder is one.
        ::setenv("RENDO_UDR_DATAROOTS", (root.path().string() + ":" + SystemDef.SysDir).c_str(), 1);
        ConnectMode = 1;
        SystemDef.HostName = "127.0.0.1";
    }
    void TearDown() override {
        ::unsetenv("RENDO_UDR_DATAROOTS");
        DataModuleTest::TearDown();
    }
    std::string in(const std::string& name) const { return (root.path() / name).string(); }
    testsupport::TempDir root{"rendo-dataroot"};
    testsupport::TempDir outside{"rendo-outside"};
};

class ServerFileOpsThroughTheServer : public dmtest::ServerDataModuleTest {};

}  // namespace

TEST_F(LocalFileOps, StandAloneModeUsesTheOwnFileSystem) {
    const std::string a = (dir.path() / "a.txt").string();
    const std::string sub = (dir.path() / "x" / "y").string();
    spit(a, "alpha");
    EXPECT_TRUE(dm->FExist(a, 0));
    EXPECT_FALSE(dm->FExist(dir.path().string(), 0)) << "a folder is no file";
    EXPECT_TRUE(dm->DExist(dir.path().string(), 0));
    EXPECT_FALSE(dm->DExist(a, 0));
    EXPECT_TRUE(dm->MkDir(sub, 0));
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_TRUE(dm->FCopy(a, sub + "/b.txt", 0));
    EXPECT_EQ(slurp(sub + "/b.txt"), "alpha");
    EXPECT_TRUE(dm->FMove(sub + "/b.txt", sub + "/c.txt", 0));
    EXPECT_FALSE(fs::exists(sub + "/b.txt"));
    EXPECT_EQ(slurp(sub + "/c.txt"), "alpha");
    EXPECT_FALSE(dm->FMove(sub + "/none.txt", sub + "/d.txt", 0));
    EXPECT_TRUE(dm->FDel(sub + "/c.txt", 0, false));
    EXPECT_FALSE(fs::exists(sub + "/c.txt"));
    EXPECT_TRUE(dm->RmDir((dir.path() / "x").string(), 0, false));
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    EXPECT_TRUE(ui.shown.empty());

    // Root and system folders are refused with the shell's message.
    EXPECT_FALSE(dm->RmDir("/usr", 0, false));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "ルート・システムディレクトリは、削除できません。</usr> \r");

    // Unknown modes do nothing.
    for (int mode : {3, -1}) {
        EXPECT_FALSE(dm->FExist(a, mode));
        EXPECT_FALSE(dm->DExist(dir.path().string(), mode));
        EXPECT_FALSE(dm->FDel(a, mode, false));
    }
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(dm->GetShortFileName(a, 3), "");
    EXPECT_EQ(dm->GetShortFileName(dir.path().string() + "/./a.txt", 0), fs::canonical(a).string());
    EXPECT_EQ(dm->GetShortFileName("/no/such/file", 0), "/no/such/file");
}

TEST_F(ServerFileOps, FileOperationsGoThroughTheServerProcedures) {
    spit(in("a.txt"), "alpha");
    EXPECT_TRUE(dm->FExist(in("a.txt"), 1));
    EXPECT_TRUE(dm->ServerFileOperation("fexist", in("a.txt"), "")) << "the mode in any letter case";
    EXPECT_TRUE(dm->DExist(root.path().string(), 2));
    EXPECT_TRUE(dm->MkDir(in("d/e"), 1));
    EXPECT_TRUE(fs::is_directory(in("d/e")));
    EXPECT_TRUE(dm->FCopy(in("a.txt"), in("d/e/b.txt"), 1));
    EXPECT_EQ(slurp(in("d/e/b.txt")), "alpha");
    EXPECT_TRUE(dm->FMove(in("d/e/b.txt"), in("d/c.txt"), 1));
    EXPECT_FALSE(fs::exists(in("d/e/b.txt")));
    EXPECT_EQ(slurp(in("d/c.txt")), "alpha");
    // The recycle-bin flag means nothing on the server.
    EXPECT_TRUE(dm->FDel(in("d/c.txt"), 2, true));
    EXPECT_FALSE(fs::exists(in("d/c.txt")));
    EXPECT_TRUE(dm->RmDir(in("d"), 2, true));
    EXPECT_FALSE(fs::exists(in("d")));
    EXPECT_EQ(dm->ServerLongToShortFileName(in("./a.txt")), fs::canonical(in("a.txt")).string());
    EXPECT_EQ(dm->GetShortFileName(in("a.txt"), 1), fs::canonical(in("a.txt")).string());
    EXPECT_TRUE(ui.shown.empty());
    // A call while the system database is closed leaves it closed.
    EXPECT_FALSE(dm->IBDatabaseDEF.isConnected());
}

TEST_F(ServerFileOps, PathsOutsideTheDataRootsAreRefusedAsServerErrors) {
    // A refusal must never read as "not there": the caller would act on an absence (empty a
    // data-list row) that nobody saw.
    const std::string foreign = (outside.path() / "secret.txt").string();
    spit(foreign, "keep");
    struct Case {
        const char* mode;
        std::string p1, p2;
        bool secondNamed = false;  // the refused one is p2
    };
    const std::vector<Case> refused = {
        {"FExist", foreign, ""},
        {"FExist", "/etc/passwd", ""},
        {"FExist", (outside.path() / "none.fdb").string(), ""},
        {"FDel", foreign, ""},
        {"FCopy", foreign, in("copy.txt")},
        {"FCopy", in("none.txt"), foreign, true},
        {"FCopy", in("../rendo-x/../" + outside.path().filename().string() + "/secret.txt"), in("c.txt")},
        {"DExist", outside.path().string(), ""},
        {"RmDir", outside.path().string(), ""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.p1 + " " + c.p2);
        ui.shown.clear();
        EXPECT_EQ(dm->ServerFileQuery(c.mode, c.p1, c.p2), std::nullopt);
        EXPECT_FALSE(dm->ServerFileOperation(c.mode, c.p1, c.p2));
        ASSERT_EQ(ui.shown.size(), 2u);
        EXPECT_THAT(ui.shown[0].text, testing::HasSubstr("サーバーのデータルートの外にあるフォルダは使用できません。\r" + (c.secondNamed ? c.p2 : c.p1) + "\r"));
        EXPECT_THAT(ui.shown[0].text, testing::HasSubstr("データルートはサーバーの the environment variable RENDO_UDR_DATAROOTS に指定します。"));
    }
    // Inside a root: the answer, with no box, for present and absent alike.
    ui.shown.clear();
    EXPECT_EQ(dm->ServerFileQuery("FExist", in("none.fdb"), ""), std::optional<bool>(false));
    EXPECT_EQ(dm->ServerFileQuery("FExist", in("gone/none.fdb"), ""), std::optional<bool>(false));
    EXPECT_EQ(dm->ServerFileQuery("RmDir", root.path().string(), ""), std::optional<bool>(false))
        << "a data root itself is never removed";
    EXPECT_TRUE(ui.shown.empty()) << (ui.shown.empty() ? "" : ui.shown[0].text);
    EXPECT_EQ(dm->ServerLongToShortFileName(foreign), "");
    EXPECT_EQ(slurp(foreign), "keep");
    EXPECT_FALSE(fs::exists(in("copy.txt")));
}

TEST_F(ServerFileOps, MoveWhoseCopyFailsKeepsTheSource) {
    spit(in("a.txt"), "alpha");
    EXPECT_FALSE(dm->FMove(in("a.txt"), in("missing/b.txt"), 1));
    EXPECT_EQ(slurp(in("a.txt")), "alpha");
}

TEST_F(ServerFileOps, ArgumentsAreCheckedBeforeTheDatabaseIsTouched) {
    SystemDef.SysDir = "/no/such/folder";  // a connection attempt would be reported
    EXPECT_FALSE(dm->ServerFileOperation("FCOPY", in("a.txt"), "  "));
    EXPECT_FALSE(dm->ServerFileOperation("FEXIST", " ", ""));
    EXPECT_FALSE(dm->ServerFileOperation("RENAME", in("a.txt"), in("b.txt")));
    EXPECT_EQ(dm->ServerLongToShortFileName(""), "");
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(dm->IBDatabaseDEF.isConnected());
}

TEST_F(ServerFileOps, JoinsAnActiveSystemTransactionAndKeepsTheConnection) {
    spit(in("a.txt"), "alpha");
    ASSERT_TRUE(dm->fnAccDefConnected("", true));
    dm->IBTransactionDEF.start();
    EXPECT_TRUE(dm->FExist(in("a.txt"), 1));
    EXPECT_TRUE(dm->IBTransactionDEF.isActive()) << "left to its starter";
    dm->IBTransactionDEF.commit();
    EXPECT_TRUE(dm->IBDatabaseDEF.isConnected());
}

TEST_F(LocalFileOps, FailedServerOperationIsReported) {
    systemDb(false, false);  // no file procedures in it
    ConnectMode = 1;
    SystemDef.HostName = "127.0.0.1";
    EXPECT_FALSE(dm->FExist((dir.path() / "a.txt").string(), 1));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("サーバーへのファイル操作(FEXIST)に失敗しました。\r\r[詳細情報]\rIBXエラーコード:"));
    EXPECT_THAT(logText("ErrFbAccess.txt"), testing::HasSubstr("Error=TDM.ServerFileOperation ["));
    EXPECT_EQ(dm->ServerLongToShortFileName("/x"), "");
    EXPECT_EQ(ui.shown.back().text.rfind("サーバーからのファイル名の変換(LongToShort)に失敗しました。", 0), 0u);
    EXPECT_FALSE(dm->IBDatabaseDEF.isConnected());
    EXPECT_FALSE(dm->IBTransactionDEF.isActive());
}

TEST_F(ServerFileOpsThroughTheServer, FileOperationRefusesAPathOutsideTheServersDataRoots) {
    // The server's own data roots (/etc/zarufen-rendo/udr-dataroots.conf) never include this
    // test's private temporary folders.
    testsupport::TempDir outside("rendo-outside");
    const std::string foreign = (outside.path() / "vqacc.fdb").string();
    spit(foreign, "data");
    systemDb(true);
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    EXPECT_FALSE(dm->FExist(foreign, 1));
    EXPECT_FALSE(dm->FDel(foreign, 1, false));
    EXPECT_FALSE(dm->RmDir(outside.path().string(), 1, false));
    EXPECT_TRUE(fs::exists(foreign));
    // A refusal is a server error, not "not there": each call says so and names the roots file.
    EXPECT_EQ(dm->ServerFileQuery("FExist", foreign, ""), std::nullopt);
    ASSERT_EQ(ui.shown.size(), 4u);
    for (const auto& box : ui.shown) {
        EXPECT_THAT(box.text, testing::HasSubstr("サーバーのデータルートの外にあるフォルダは使用できません。")) << box.text;
        EXPECT_THAT(box.text, testing::HasSubstr("データルートはサーバーの /etc/zarufen-rendo/udr-dataroots.conf, /etc/zarufen-rendo/udr-dataroots.d/*.conf に指定します。"));
    }
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("サーバーへのファイル操作(FEXIST)に失敗しました。\r"));
    EXPECT_FALSE(dm->IBDatabaseDEF.isConnected());
}

