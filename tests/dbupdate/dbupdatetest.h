#pragma once
// Fixture of the update tests: a fresh process state, a data module, the folders of an
// installation in temporary folders (sql assembled from schema/), and databases built from the
// schema scripts.
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "tests/core/coretest.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dbupdatetest {

namespace fs = std::filesystem;

// The installation's sql folder, assembled from schema/ as the build does it.
inline void assembleUpdateFiles(const fs::path& dest) {
    const std::string cmd = "RENDO_UDR_MODULE=" + std::string(testsupport::udrModuleName) + " '" +
                            (testsupport::schemaDir() / "assemble-update-files").string() + "' '" + dest.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

inline std::string scalar(db::Attachment& a, const std::string& sql) {
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, sql);
    s.execute();
    std::string v = s.fetch() ? s.field(0).asStringTrimmed() : std::string("<no row>");
    s.close();
    tr.commit();
    return v;
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessState();
        const auto& user = testsupport::defaultDbUser();
        SystemDef.DbUser = user.user;
        SystemDef.DbPassword = user.password;
        SystemDef.LogDir = (root.path() / "log").string();
        SystemDef.TempDir = (root.path() / "temp").string();
        SystemDef.WinTempDir = (root.path() / "wintemp").string();
        SystemDef.SqlDir = (root.path() / "sql").string();
        SystemDef.DocumentsDir = (root.path() / "docs").string();
        for (const auto& d : {SystemDef.LogDir, SystemDef.TempDir, SystemDef.WinTempDir, SystemDef.SqlDir})
            fs::create_directories(d);
        SystemDef.PCName = "TESTPC";
        SystemDef.GroupID = 1;
        SystemDef.OpCode = 1;
        SystemDef.OpKey = 10001;
        SystemDef.OpName = "山田";
        dm = std::make_unique<TDM>();
        DM = dm.get();
    }
    void TearDown() override {
        dm.reset();
        databases.clear();
        resetProcessState();
    }

    testsupport::TestDatabase& add(const std::vector<fs::path>& scripts, const std::string& fileName,
                                   const std::string& rows = {}) {
        databases.push_back(std::make_unique<testsupport::TestDatabase>(testsupport::TestDatabase::fromScripts(
            scripts, testsupport::TestDatabaseOptions().setFileName(fileName))));
        if (!rows.empty()) databases.back()->runScript(rows);
        return *databases.back();
    }
    // A company database of generation 0 (or any other scripts) that becomes the current data set.
    testsupport::TestDatabase& companyDb(const std::vector<fs::path>& scripts, const std::string& rows = {}) {
        auto& d = add(scripts, DataFile, rows);
        SystemDef.DataDir = d.folder().string();
        return d;
    }
    testsupport::TestDatabase& systemDb(const std::vector<fs::path>& scripts, const std::string& rows = {}) {
        auto& d = add(scripts, DataDefFile, rows);
        SystemDef.SysDir = d.folder().string();
        return d;
    }
    std::vector<std::string> filesIn(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    testsupport::TempDir root{"rendo-dbupdate"};
    coretest::RecordingPresenter ui;
    std::vector<std::unique_ptr<testsupport::TestDatabase>> databases;
    std::unique_ptr<TDM> dm;
};

}  // namespace dbupdatetest
