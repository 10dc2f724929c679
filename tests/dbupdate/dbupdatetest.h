#pragma once
// Fixture of the update tests: a fresh process state, a data module, the folders of an
// installation in temporary folders (sql assembled from schema/), and databases built from the
// schema scripts.
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "dbupdate/updatestep.h"
#include "tests/core/coretest.h"
#include "tests/support/cachedfolder.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbupdatetest {

namespace fs = std::filesystem;

// The installation's sql folder, assembled from schema/ as the build does it. The assembly starts
// a few hundred processes, so it runs once per build into the test cache, keyed on the files it
// reads and the plugin name; each test gets its own copy, as tests remove files from theirs.
inline void assembleUpdateFiles(const fs::path& dest) {
    const fs::path schema = testsupport::schemaDir();
    testsupport::CacheKey key;
    key.add("update files 1").add(testsupport::udrModuleName).addFile(schema / "assemble-update-files").addFolder(schema / "sql");
    for (const char* f : {"company-procs.sql", "company-medical.sql", "company-general.sql"}) key.addFile(schema / f);
    const fs::path entry = testsupport::cachedFolder("update-files", key.hex(), [&](const fs::path& folder) {
        const std::string cmd = "RENDO_UDR_MODULE=" + std::string(testsupport::udrModuleName) + " '" +
                                (schema / "assemble-update-files").string() + "' '" + folder.string() + "'";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
    });
    testsupport::copyFolderContents(entry, dest);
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

// A step of a chain: its version (as the tests number them) and its work.
struct ChainStep {
    int version;
    int (*proc)();
};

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
    // A company database that becomes the current data set: generation 0 with rows, brought
    // forward by the steps of `steps` up to and including version `last`, run one by one as the
    // runner runs them. Many tests start from the same point of the same chain, so each point is
    // made once per build into the test cache (from the point before it, by the real step on the
    // real engine) and copied per test. The key holds this program as built (the steps, the rows),
    // the scripts and the settings the steps read.
    testsupport::TestDatabase& companyDbAfter(const std::vector<fs::path>& scripts, const std::string& rows,
                                              const std::vector<ChainStep>& steps, int last) {
        std::vector<ChainStep> chain;
        for (const auto& st : steps)
            if (st.version <= last) chain.push_back(st);
        if (chain.empty()) return companyDb(scripts, rows);
        const fs::path entry = chainPoint(scripts, rows, chain);
        databases.push_back(std::make_unique<testsupport::TestDatabase>(testsupport::TestDatabase::copyOf(
            entry / DataFile, testsupport::TestDatabaseOptions().setFileName(DataFile))));
        SystemDef.DataDir = databases.back()->folder().string();
        return *databases.back();
    }
    std::vector<std::string> filesIn(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path chainPoint(const std::vector<fs::path>& scripts, const std::string& rows, const std::vector<ChainStep>& chain) {
        testsupport::CacheKey key;
        key.add("company chain 1").addThisProgram().add(testsupport::udrModuleName);
        for (const auto& sc : scripts) key.add(sc.string()).add(testsupport::scriptText(sc));
        key.add(rows).add(AccInf.DATATYPE).add(AccInf.CODETYPE).add(AccInf.KAISINO).add(OemType);
        for (const auto& st : chain) key.add(st.version);
        return testsupport::cachedFolder("update-chains", key.hex(), [&](const fs::path& folder) {
            const std::vector<ChainStep> before(chain.begin(), chain.end() - 1);
            const auto options = testsupport::TestDatabaseOptions().setFileName(DataFile);
            testsupport::TestDatabase d = before.empty()
                                              ? testsupport::TestDatabase::fromScripts(scripts, options)
                                              : testsupport::TestDatabase::copyOf(chainPoint(scripts, rows, before) / DataFile, options);
            if (before.empty() && !rows.empty()) d.runScript(rows);
            const std::string dataDir = SystemDef.DataDir;
            SystemDef.DataDir = d.folder().string();
            const int code = chain.back().proc();
            SystemDef.DataDir = dataDir;
            // Its attachments closed, so that the file is whole when copied.
            dm.reset();
            dm = std::make_unique<TDM>();
            DM = dm.get();
            if (code != kStepOk)
                throw std::runtime_error("step " + std::to_string(chain.back().version) + " gave " + std::to_string(code) +
                                         (ui.shown.empty() ? "" : "\n" + ui.shown.back().text) + "\n" +
                                         coretest::slurp(fs::path(SystemDef.LogDir) / "ErrDataup.txt"));
            fs::copy_file(d.file(), folder / DataFile);
        });
    }

    testsupport::TempDir root{"rendo-dbupdate"};
    coretest::RecordingPresenter ui;
    std::vector<std::unique_ptr<testsupport::TestDatabase>> databases;
    std::unique_ptr<TDM> dm;
};

}  // namespace dbupdatetest
