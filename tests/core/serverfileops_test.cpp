#include "core/datamodule.h"

#include "tests/core/dmtest.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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

namespace {

// The server's procedures with data roots of the test's own, listed in a file of the server's
// roots folder that goes with the test. Every folder is the test's, shared with the server's
// user through its group.
class ServerProcedures : public dmtest::ServerDataModuleTest {
protected:
    void SetUp() override {
        ServerDataModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const passwd* pw = ::getpwnam("firebird");
        if (!pw || ::geteuid() != 0) GTEST_SKIP() << "needs root and the firebird user";
        serverUid = pw->pw_uid;
        systemDb(true);
        ConnectMode = 1;
        SystemDef.HostName = testsupport::serverHost;
    }
    void TearDown() override {
        std::error_code ec;
        if (!entry.empty()) fs::remove(entry, ec);
        ServerDataModuleTest::TearDown();
    }
    // Lists the folders (and the system database's) as the server's roots.
    void listRoots(const std::vector<fs::path>& folders) {
        const fs::path dir = "/etc/zarufen-rendo/udr-dataroots.d";
        fs::create_directories(dir);
        entry = dir / ("rendo-test-" + std::to_string(::getpid()) + ".conf");
        std::string text = "# a test's roots, removed with the test\n" + SystemDef.SysDir + "\n";
        for (const fs::path& f : folders) text += f.string() + "\n";
        spit(entry.string(), text);
        ::chmod(entry.c_str(), 0644);
    }
    uid_t ownerOf(const fs::path& p) {
        struct stat st{};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
    }
    uid_t serverUid = 0;
    fs::path entry;
    testsupport::TempDir data{"rendo-server-data"};
    testsupport::TempDir outside{"rendo-server-outside"};
};

}  // namespace

// The server runs as its own user: what its procedures make belongs to that user, and it copies
// files 0600 whatever the source's mode.
TEST_F(ServerProcedures, TheProceduresActAsTheServersUser) {
    listRoots({data.path()});
    ASSERT_TRUE(dm->MkDir((data.path() / "made").string(), 1));
    EXPECT_EQ(ownerOf(data.path() / "made"), serverUid) << "the server runs as firebird (scripts/fbserver start)";
    spit((data.path() / "open.fbk").string(), "data");
    ::chmod((data.path() / "open.fbk").c_str(), 0777);
    ASSERT_TRUE(dm->FCopy((data.path() / "open.fbk").string(), (data.path() / "made" / "copy.fbk").string(), 1));
    struct stat st{};
    ASSERT_EQ(::stat((data.path() / "made" / "copy.fbk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, serverUid);
}

// A listed root that another local user can change is no root for the server: one that is gone
// and made again as a link, one behind a link, one whose folder belongs to another user.
TEST_F(ServerProcedures, ARootAnotherUserCanChangeIsNoRoot) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    spit((outside.path() / "secret.txt").string(), "secret");
    const fs::path claimed = data.path() / "removed";
    fs::create_directories(data.path() / "real");
    fs::create_directory_symlink(data.path() / "real", data.path() / "link");
    fs::create_directories(data.path() / "theirs");
    ASSERT_EQ(::chown((data.path() / "theirs").c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
    spit((data.path() / "real" / "in.txt").string(), "in");
    spit((data.path() / "theirs" / "in.txt").string(), "in");
    listRoots({claimed, data.path() / "link", data.path() / "theirs"});
    // Gone: nothing is below it.
    EXPECT_EQ(dm->ServerFileQuery("FExist", (claimed / "secret.txt").string(), ""), std::nullopt);
    // Made again by someone as a link leading out: still refused, at once.
    fs::create_directory_symlink(outside.path(), claimed);
    for (const fs::path& p : {claimed / "secret.txt", data.path() / "link" / "in.txt", data.path() / "theirs" / "in.txt"})
        EXPECT_EQ(dm->ServerFileQuery("FExist", p.string(), ""), std::nullopt) << p;
    EXPECT_FALSE(dm->MkDir((claimed / "made").string(), 1));
    EXPECT_FALSE(fs::exists(outside.path() / "made"));
}

// FDEL and SP_BLOBTOFILE never remove or replace a database the server holds open.
TEST_F(ServerProcedures, NoAttachedDatabaseIsDeletedOrReplaced) {
    auto& company = companyDb(true);
    auto& fileman = add({testsupport::schemaScript("filemandb.sql"), testsupport::schemaDir() / "udr" / "declare_fileman.sql"},
                        "vqfileman.fdb", true, "COMMIT;");
    // The file-manager database lies in the system database's folder, as in an installation.
    listRoots({company.folder(), fileman.folder()});
    db::Attachment held(company.name(), company.options());
    struct stat before{};
    ASSERT_EQ(::stat(company.file().c_str(), &before), 0);
    EXPECT_FALSE(dm->FDel(company.file().string(), 1, false));
    EXPECT_FALSE(dm->FCopy((SystemDef.SysDir + "/" + DataDefFile), company.file().string(), 1));
    {
        db::Attachment fm(fileman.name(), fileman.options());
        db::Transaction tr(fm);
        tr.start();
        db::Statement q(tr, "SELECT SP_BLOBTOFILE(:F, CAST('x' AS BLOB SUB_TYPE BINARY)) FROM RDB$DATABASE");
        q.setString("F", company.file().string());
        EXPECT_THROW(
            {
                q.execute();
                q.fetch();
            },
            db::Error);
        tr.rollback();
    }
    struct stat after{};
    ASSERT_EQ(::stat(company.file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dmtest::scalar(held, "SELECT COUNT(*) FROM OPINF"), "2") << "the open connection goes on";
}
