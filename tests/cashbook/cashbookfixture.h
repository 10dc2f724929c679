#pragma once
// Fixture of the cash-book exchange tests: one demo installation (three companies), built once per
// build in the test cache (the data-selection tests' one), is copied per test program and from
// there for every test; SystemDef points at the copy and the system database is
// connected. Messages are recorded and answered as dstest::Answering does.
#include "core/appinfo.h"
#include "tests/dataselect/dstest.h"
#include "tests/support/democache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <string>

namespace cbtest {

class CashBookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (master()) return;
        master() = std::make_unique<testsupport::TempDir>("rendo-cashbook-master");
        demo::Options o;
        o.dir = master()->path() / "demo";
        o.operators = demo::demoOperators(dstest::AdminPassword, dstest::UserPassword);
        o.companies = demo::demoCompanies();
        o.schemaDir = testsupport::schemaDir();
        installation() = testsupport::demoInstallation(o);
    }

    void SetUp() override {
        resetProcessState();
        namespace fs = std::filesystem;
        const demo::Installation& m = installation();
        root = tmp.path() / "demo";
        fs::copy(m.dir, root, fs::copy_options::recursive);
        auto at = [&](const fs::path& p) { return (root / p.lexically_relative(m.dir)).string(); };
        SystemDef.GroupID = demo::GroupId;
        SystemDef.PCName = "TESTPC";
        SystemDef.AppTitle = "ゼルマー財務";
        SystemDef.LogDir = logs.path().string();
        SystemDef.SysDbVerMajor = 12;
        SystemDef.ProgramDir = at(m.programDir);
        SystemDef.InstallDir = root.string();
        SystemDef.DataRootDir = at(m.dataRoot);
        SystemDef.SysDir = at(m.sysDir);
        SystemDef.SettingsFile = at(m.settingsFile);
        SystemDef.IniDir = at(m.dataRoot / "ini");
        SystemDef.TempDir = at(m.dataRoot / "temp");
        SystemDef.WinTempDir = (tmp.path() / "wintemp").string();
        SystemDef.DbUser = demo::DbUser;
        SystemDef.DbPassword = demo::DbPassword;
        SystemDef.OpKey = 100000010;
        SystemDef.OpCode = 10;
        SystemDef.OpName = "管理者";
        LoadAppInfo(fs::path(SystemDef.ProgramDir) / "zarufen-rendo", AppInfo);
        for (const auto& c : m.companies) folders[c.company.rec] = at(c.folder);
        fs::create_directories(SystemDef.WinTempDir);
        fs::create_directories(SystemDef.TempDir);
        dm = std::make_unique<TDM>();
        DM = dm.get();
        ASSERT_TRUE(DM->fnAccDefConnected("", true)) << ui.texts();
    }
    void TearDown() override {
        dm.reset();
        AppInfo = TAppInfoRec{};
        resetProcessState();
    }

    static std::string slurpFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folderOf(int rec) const { return folders.at(rec); }
    db::Attachment attachCompany(int rec) const {
        return db::Attachment(folderOf(rec) + "/" + DataFile,
                              db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    }
    // Connects a demo company as the current data set and loads its settings.
    void openCompany(int rec) {
        SystemDef.DataDir = folderOf(rec);
        ASSERT_TRUE(DM->fnAccDatConnected("", SystemDef.DataDir, false)) << ui.texts();
        ASSERT_TRUE(DM->fnGetAccInfo()) << ui.texts();
    }

    testsupport::TempDir tmp{"rendo-cashbook"};
    testsupport::TempDir logs{"rendo-cashbook-log"};
    std::filesystem::path root;
    std::map<int, std::string> folders;
    dstest::Answering ui;
    std::unique_ptr<TDM> dm;

private:
    static std::unique_ptr<testsupport::TempDir>& master() {
        static std::unique_ptr<testsupport::TempDir> m;
        return m;
    }
    static demo::Installation& installation() {
        static demo::Installation i;
        return i;
    }
};

// One value of the first row of a query.
inline std::string one(db::Transaction& tr, const std::string& sql) {
    db::Statement q(tr, sql);
    q.execute();
    return q.fetch() ? q.field(0).asString() : std::string("<none>");
}

}  // namespace cbtest
