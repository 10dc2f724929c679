// The data choice of a company that another computer updates through the server: while that run
// lives the clerk is told the data set is being updated (and by which computer), never that an
// update did not end; that text comes only once the run no longer lives (its computer died). The
// updating computer is this test program again (tests/dbupdate/othercomputer.h).
#include "dataselect/logon.h"
#include "dbupdate/updateclaim.h"
#include "linkage/datachoice.h"
#include "tests/dataselect/dstest.h"
#include "tests/dbupdate/othercomputer.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(DISABLED_OtherComputerUpdate, Runs) { othercomputer::runChild(); }

namespace {

class ChoosingAnUpdatingCompany : public dstest::DataSelectTest {};

}  // namespace

TEST_F(ChoosingAnUpdatingCompany, ALiveUpdateIsInUseAndOnlyADeadOneIsUnfinished) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    demoInstall({demo::corporationCompany()}, true);
    ASSERT_EQ(logon::NormalSignOn({1, "", "10", dstest::AdminPassword}), logon::Outcome::SignedOn) << ui.texts();
    const fs::path folder = companyFolder(1);
    othercomputer::Setup s;
    s.host = SystemDef.HostName;
    s.user = SystemDef.DbUser;
    s.password = SystemDef.DbPassword;
    s.sysDir = SystemDef.SysDir;
    s.dataDir = folder.string();
    s.root = install->tmp.path() / "updater";
    s.hold = "backup";
    othercomputer::UpdatingComputer other(s, "DISABLED_OtherComputerUpdate.Runs");
    ASSERT_EQ(other.line(180000), "held") << other.output();

    // The clerk picks the data set; asked whether to choose another, he declines.
    auto choose = [&] {
        linkage::LinkageDataChoice choice;
        bool offered = false;
        choice.startSelectionScreen = [&](const std::string&) {
            if (offered) return 2;
            offered = true;
            SystemDef.DataDir = folder.string();
            return 1;
        };
        ui.seen.clear();
        ui.answer = [](const ui::MessageRequest&) { return ui::mrCancel; };
        const bool chosen = choice.ChooseData(3, true);
        choice.ReleaseConnected(false);
        return chosen;
    };
    EXPECT_FALSE(choose());
    EXPECT_TRUE(ui.saw("このデータは、データベースの更新中のため処理を行うことが出来ません。")) << ui.texts();
    EXPECT_TRUE(ui.saw(othercomputer::kComputer)) << ui.texts();
    EXPECT_FALSE(ui.saw("前回のデータベースの更新が完了していません。")) << ui.texts();

    other.kill();
    // The server lets go of the dead computer's connection once it notices (waited for, bounded).
    const std::string database = (folder / "vqacc.fdb").string();
    for (int i = 0; i < 600 && dbupdate::ProbeUpdateRun(database).State == dbupdate::RunState::Live; ++i) ::usleep(50000);
    EXPECT_FALSE(choose());
    EXPECT_TRUE(ui.saw("前回のデータベースの更新が完了していません。")) << ui.texts();
    EXPECT_FALSE(ui.saw("データベースの更新中")) << ui.texts();
    fs::remove(folder / "dataup.run");
}
