#pragma once
// Fixtures of the data-selection tests: a fresh process state with a data module, a presenter
// that records and answers every message, and either a bare system database built from the
// installation script or a whole demo installation (operators 10 and 11, three companies),
// embedded or through the server on localhost.
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/democache.h"
#include "tests/support/servertest.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"
#include "tools/demo/lib/demobuild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dstest {

inline constexpr const char* AdminPassword = "demo-admin";
inline constexpr const char* UserPassword = "demo-user";

// Answers every message with answer(request) (default: the request's default, else OK) and keeps
// what was asked.
struct Answering : ui::MessagePresenter {
    std::vector<ui::MessageRequest> seen;
    std::function<int(const ui::MessageRequest&)> answer;
    Answering() { ui::setMessagePresenter(this); }
    ~Answering() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        seen.push_back(r);
        if (answer) return answer(r);
        return r.defaultResult != ui::mrNone ? r.defaultResult : ui::mrOk;
    }
    // True when a message whose text or details contain the piece was shown.
    bool saw(const std::string& piece) const {
        for (const auto& r : seen)
            if (r.text.find(piece) != std::string::npos || r.details.find(piece) != std::string::npos) return true;
        return false;
    }
    std::string texts() const {
        std::string s;
        for (const auto& r : seen) s += "[" + r.text + "|" + r.details + "]";
        return s;
    }
};

inline void exec(db::Attachment& a, const std::string& sql) {
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, sql);
    q.execute();
    tr.commit();
}

inline std::vector<std::vector<std::string>> rows(db::Attachment& a, const std::string& sql) {
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, sql);
    q.execute();
    std::vector<std::vector<std::string>> out;
    while (q.fetch()) {
        std::vector<std::string> r;
        for (std::size_t i = 0; i < q.columnCount(); ++i) r.push_back(q.field(i).asStringTrimmed());
        out.push_back(std::move(r));
    }
    tr.commit();
    return out;
}

inline std::string scalar(db::Attachment& a, const std::string& sql) {
    auto r = rows(a, sql);
    return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0];
}

// The process state every test starts from: group 10000, computer TESTPC, a system database at
// 12.0.0, a log folder, a data module and the answering presenter.
class DataSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessState();
        SystemDef.GroupID = 10000;
        SystemDef.PCName = "TESTPC";
        SystemDef.AppTitle = "ゼルマー財務";
        SystemDef.LogDir = logs.path().string();
        SystemDef.SysDbVerMajor = 12;
        dm = std::make_unique<TDM>();
        DM = dm.get();
    }
    void TearDown() override {
        dm.reset();
        system.reset();
        install.reset();
        ::unsetenv("RENDO_REGISTRY_FILE");
        AppInfo = TAppInfoRec{};
        resetProcessState();
    }

    // A bare system database (DataDefFile, installation script) whose folder becomes SysDir;
    // signed on as operator 10 of group 10000.
    db::Attachment& systemDb(bool viaServer = false) {
        const auto& user = testsupport::defaultDbUser();
        SystemDef.DbUser = user.user;
        SystemDef.DbPassword = user.password;
        system = std::make_unique<testsupport::TestDatabase>(testsupport::TestDatabase::fromScripts(
            {testsupport::schemaScript("sysdb.sql")},
            testsupport::TestDatabaseOptions().setFileName(DataDefFile).setViaServer(viaServer)));
        SystemDef.SysDir = system->folder().string();
        SystemDef.DataRootDir = system->folder().parent_path().string();
        SystemDef.OpKey = 100000010;
        SystemDef.OpCode = 10;
        SystemDef.OpName = "管理者";
        if (viaServer) {
            ConnectMode = 1;
            SystemDef.HostName = testsupport::serverHost;
        }
        EXPECT_TRUE(DM->fnAccDefConnected("", true));
        return DM->IBDatabaseDEF;
    }

    // A demo installation; SystemDef points at it (stand-alone unless viaServer).
    const demo::Installation& demoInstall(std::vector<demo::Company> companies = demo::demoCompanies(),
                                          bool viaServer = false) {
        install = std::make_unique<Install>();
        demo::Options o;
        o.dir = install->tmp.path() / "demo";
        o.operators = demo::demoOperators(AdminPassword, UserPassword);
        o.companies = std::move(companies);
        o.schemaDir = testsupport::schemaDir();
        install->inst = testsupport::demoInstallation(o);
        const demo::Installation& i = install->inst;
        SystemDef.ProgramDir = i.programDir.string();
        SystemDef.InstallDir = i.dir.string();
        SystemDef.DataRootDir = i.dataRoot.string();
        SystemDef.SysDir = i.sysDir.string();
        SystemDef.SettingsFile = i.settingsFile.string();
        SystemDef.IniDir = (i.dataRoot / "ini").string();
        SystemDef.TempDir = (i.dataRoot / "temp").string();
        SystemDef.DbUser = demo::DbUser;
        SystemDef.DbPassword = demo::DbPassword;
        // The installation's information file and registry, as the start-up reads them.
        LoadAppInfo(i.programDir / "zarufen-rendo", AppInfo);
        ::setenv("RENDO_REGISTRY_FILE", i.registryFile.c_str(), 1);
        if (viaServer) {
            ConnectMode = 1;
            SystemDef.HostName = testsupport::serverHost;
            // The server's procedures reach the installation only below its data roots.
            install->dataRoots = demo::registerDataRoot(i);
        }
        return i;
    }
    std::filesystem::path companyFolder(int rec) const {
        for (const auto& p : install->inst.companies)
            if (p.company.rec == rec) return p.folder;
        return {};
    }
    // A connection of the test's own to the demo system database (embedded: close it before
    // the code under test connects).
    db::Attachment attachDemoSystem(bool viaServer = false) const {
        const std::string file = install->inst.systemDatabase().string();
        return db::Attachment(viaServer ? testsupport::serverName(file) : file,
                              db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    }
    bool serverAvailable() {
        if (testsupport::serverReachable()) return true;
        const char* required = std::getenv("RENDO_REQUIRE_SERVER");
        if (required && *required) ADD_FAILURE() << "the Firebird server on localhost:3050 is not reachable";
        return false;
    }

    struct Install {
        ~Install() { demo::unregisterDataRoot(dataRoots); }
        testsupport::TempDir tmp{"rendo-dataselect"};
        demo::Installation inst;
        std::filesystem::path dataRoots;  // the data-roots file listing it, when one was written
    };
    testsupport::TempDir logs{"rendo-dataselect-log"};
    Answering ui;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<testsupport::TestDatabase> system;
    std::unique_ptr<Install> install;
};

}  // namespace dstest
