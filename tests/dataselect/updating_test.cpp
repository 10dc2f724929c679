// A company data set that another computer updates through the server: while that run lives the
// data set is in use for every operation of this computer (save, copy, restore, delete), each
// refused with the text that it is being updated and writing nothing; once the run no longer
// lives (its computer died), a save or copy is refused as not finished (the data may hold half a
// step). The updating computer is this test program again (tests/dbupdate/othercomputer.h).
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/logon.h"
#include "tests/dataselect/dstest.h"
#include "tests/dbupdate/othercomputer.h"

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using dstest::scalar;

TEST(DISABLED_OtherComputerUpdate, Runs) { othercomputer::runChild(); }

namespace {

class UpdatingCompany : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
        demoInstall({demo::corporationCompany()}, true);
        ASSERT_EQ(logon::NormalSignOn({1, "", "10", dstest::AdminPassword}), logon::Outcome::SignedOn) << ui.texts();
        SystemDef.JobLevel = 9;
        SystemDef.DocumentsDir = (install->tmp.path() / "docs").string();
        fs::create_directories(SystemDef.TempDir);
        ui.answer = [](const ui::MessageRequest&) { return ui::mrOk; };
        box = std::make_unique<TDataSentakuBox>();
        box->KeepOnClose = true;
        box->SetParams({"SyoriType=0"});
        box->PrepareSyori();
    }
    void TearDown() override {
        box.reset();
        DataSelectTest::TearDown();
    }
    void focus(int rec) {
        for (int r = 0; r < box->PerfectGrid1->Rows(); ++r) {
            const TDataListRec* row = box->GetRowRecord(r);
            if (row && row->REC == rec && row->GASSAN != GassanChild) return box->PerfectGrid1->SetFocusCell(r, 3);
        }
        FAIL() << "no row " << rec;
    }
    othercomputer::Setup updater(const std::string& name) const {
        othercomputer::Setup s;
        s.host = SystemDef.HostName;
        s.user = SystemDef.DbUser;
        s.password = SystemDef.DbPassword;
        s.sysDir = SystemDef.SysDir;
        s.dataDir = companyFolder(1).string();
        s.root = install->tmp.path() / name;
        s.hold = "backup";
        return s;
    }
    std::unique_ptr<TDataSentakuBox> box;
};

}  // namespace

TEST_F(UpdatingCompany, EveryOperationIsRefusedWhileAnotherComputerUpdatesTheDataSet) {
    const fs::path saved = install->tmp.path() / "saved";
    focus(1);
    ASSERT_EQ(box->DataBackup(saved.string()), 1) << ui.texts();
    const auto savedSize = fs::file_size(saved / "vqacc.fbk");

    othercomputer::UpdatingComputer other(updater("updater"), "DISABLED_OtherComputerUpdate.Runs");
    ASSERT_EQ(other.line(180000), "held") << other.output();
    struct Case {
        const char* what;
        std::function<int()> run;
        int refused;
    };
    const fs::path second = install->tmp.path() / "second";
    const Case cases[] = {
        {"save", [&] { return box->DataBackup(second.string()); }, -1},
        {"copy", [&] { return box->DataCopy(1); }, 0},
        {"restore", [&] { return box->DataRestore(saved.string()); }, 0},
        {"delete", [&] { return box->DataDelete(true); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        focus(1);
        ui.seen.clear();
        EXPECT_EQ(c.run(), c.refused) << ui.texts();
        EXPECT_TRUE(ui.saw("このデータは、データベースの更新中のため処理を行うことが出来ません。")) << ui.texts();
        EXPECT_TRUE(ui.saw(othercomputer::kComputer)) << ui.texts();
    }
    EXPECT_FALSE(fs::exists(second / "vqacc.fbk")) << "no copy of the data set under update";
    EXPECT_FALSE(box->CopyPending);
    EXPECT_EQ(fs::file_size(saved / "vqacc.fbk"), savedSize);
    EXPECT_TRUE(fs::exists(companyFolder(1) / "vqacc.fdb"));

    // Its computer dies: its mark stands, no run lives; what the data hold is not known.
    other.kill();
    // The server lets go of the dead computer's connection once it notices (waited for, bounded).
    const std::string database = (companyFolder(1) / "vqacc.fdb").string();
    for (int i = 0; i < 600 && dbupdate::ProbeUpdateRun(database).State == dbupdate::RunState::Live; ++i) ::usleep(50000);
    for (const Case& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(std::string(c.what) + " after the updater died");
        focus(1);
        ui.seen.clear();
        EXPECT_EQ(c.run(), c.refused) << ui.texts();
        EXPECT_TRUE(ui.saw(dbupdate::kUpdateUnfinishedText)) << ui.texts();
        EXPECT_FALSE(ui.saw("データベースの更新中")) << ui.texts();
    }
    EXPECT_FALSE(fs::exists(second / "vqacc.fbk"));
    fs::remove(companyFolder(1) / "dataup.run");
}
