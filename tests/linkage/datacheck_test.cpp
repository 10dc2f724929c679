// The data check of this tool on a demo installation: only damage marks a data set (status 10 in
// its settings file, DATA_STATUS 1 in the data list) and shows the damage message; a check that
// could not run says why and marks nothing.
#include "programtest.h"

#include "core/accrecord.h"
#include "core/datainfomation.h"
#include "core/datamodule.h"
#include "db/service.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/datakensyou.h"
#include "platform/inifile.h"
#include "tests/core/dbholder.h"
#include "tests/support/limbo.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

class DataCheck : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessState();
        SystemDef.DbUser = demo::DbUser;
        SystemDef.DbPassword = demo::DbPassword;
        SystemDef.GroupID = demo::GroupId;
        SystemDef.OpKey = demo::GroupId * 10000 + 10;
        SystemDef.LogDir = log.path().string();
        SystemDef.SysDir = demoInst.inst.sysDir.string();
        dm = std::make_unique<TDM>();
        DM = dm.get();
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
    }
    void TearDown() override {
        dm.reset();
        resetProcessState();
    }
    std::string status() const {
        return platform::IniFile(fs::path(demoInst.folder(1)) / "vqacc.ini").readString("DATASTS", "STATUS");
    }
    std::string dataStatus() const {
        db::TransactionGuard guard(DM->IBTransactionDEF);
        db::Statement q(DM->IBTransactionDEF, "SELECT DATA_STATUS FROM DATALIST WHERE REC=1");
        q.execute();
        const std::string v = q.fetch() ? q.field(0).asString() : "";
        q.close();
        guard.commit();
        return v;
    }

    programtest::DemoInstallation demoInst;
    testsupport::TempDir log{"rendo-check-log"};
    testsupport::TempDir work{"rendo-check-work"};
    programtest::RecordingPresenter boxes;
    std::unique_ptr<TDM> dm;
};

// Garbage over pages 3 to 8 (16 KiB pages, 8,000 bytes from offset 64 of each).
void garbage(const fs::path& file) {
    std::mt19937 rng(53);
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t page = 3; page <= 8; ++page) {
        std::string g(8000, '\0');
        for (char& c : g) c = static_cast<char>(rng());
        io.seekp(static_cast<std::streamoff>(page * 16384 + 64));
        io.write(g.data(), static_cast<std::streamsize>(g.size()));
    }
}

// Ends the check program before its verdict, as the out-of-memory killer or a shutdown would: it
// starts under a file-size limit of 0 and dies of SIGXFSZ at its first write. This process keeps
// the limit only until the program has started (the wait for it runs the event loop), with a
// handler for the signal meanwhile (a handler, not SIG_IGN, so that the program gets the default).
class CheckKilledBeforeItsVerdict {
public:
    CheckKilledBeforeItsVerdict() {
        // Nothing of this process may write meanwhile: the connection goes until the check is over.
        DM->IBDatabaseDEF.disconnect();
        struct sigaction quiet{};
        quiet.sa_handler = [](int) {};
        ::sigaction(SIGXFSZ, &quiet, &m_action);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        const rlimit none{0, m_limit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
        QTimer::singleShot(0, &m_context, [this] { restore(); });
    }
    ~CheckKilledBeforeItsVerdict() {
        restore();
        ::sigaction(SIGXFSZ, &m_action, nullptr);
        EXPECT_TRUE(DM->fnAccDefConnected("", true));
    }

private:
    void restore() { ::setrlimit(RLIMIT_FSIZE, &m_limit); }
    rlimit m_limit{};
    struct sigaction m_action{};
    QObject m_context;
};

}  // namespace

TEST_F(DataCheck, OnlyDamageMarksTheDataSet) {
    const fs::path database = fs::path(demoInst.folder(1)) / DataFile;
    const fs::path pristine = work.path() / "pristine.fdb";
    fs::copy_file(database, pristine);
    // The same data as a database that the administrator restored as SYSDBA: the tool's
    // database user does not own it.
    const std::string fbk = (work.path() / "sysdba.fbk").string();
    db::Service("", demo::DbUser, demo::DbPassword).backup(pristine.string(), fbk);

    using Holder = std::shared_ptr<void>;
    struct Case {
        const char* name;
        std::function<Holder()> prepare;
        int result;
        std::string message;  // a part of the one box shown
        bool marked;
    };
    const std::vector<Case> cases{
        {"sound", [] { return Holder(); }, 1, "", false},
        {"owned by another database user",
         [&] {
             fs::remove(database);
             db::Service("", "SYSDBA", "").restore(fbk, database.string());
             return Holder();
         },
         1, "このデータベースは別のデータベースユーザーの所有のため", false},
        {"held by another program", [&] { return std::make_unique<dbholder::OtherProgram>(database.string()); }, 1,
         "このデータは他のプログラムまたはオペレータが使用中です。", false},
        {"a transaction in limbo (sound, but blocked)",
         [&] {
             testsupport::leaveInLimbo(database.string(), "UPDATE ACCDEF1 SET SHOUGOU = SHOUGOU WHERE REC = 1",
                                       demo::DbUser, demo::DbPassword, work.path());
             return Holder();
         },
         1, "このデータには、完了していないトランザクション（リンボ状態のトランザクション）が残っています。", false},
        {"the check killed before its verdict", [] { return std::make_shared<CheckKilledBeforeItsVerdict>(); }, 1,
         "データ検証を行えませんでした。\r検証処理を実行できませんでした。\rデータは破損として扱われていません。", false},
        {"damaged",
         [&] {
             garbage(database);
             return Holder();
         },
         0, "データ検証の結果、このデータは破損している恐れがあります。", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(database);
        fs::copy_file(pristine, database);
        {
            TDataInfomation info;
            info.SetDataStatus(demoInst.folder(1), 1);
        }
        DM->IBDatabaseDEF.disconnect();
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        {
            db::TransactionGuard guard(DM->IBTransactionDEF);
            db::Statement(DM->IBTransactionDEF, "UPDATE DATALIST SET DATA_STATUS=0 WHERE REC=1").execute();
            guard.commit();
        }
        boxes.shown.clear();
        Holder holder = c.prepare();
        EXPECT_EQ(linkage::LinkageDataKensyou("", demoInst.folder(1), false), c.result);
        holder.reset();
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.shown.empty()) << boxes.texts()[0];
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_NE(boxes.shown[0].text.find(c.message), std::string::npos) << boxes.shown[0].text;
        }
        EXPECT_EQ(status() == "10", c.marked) << status();
        EXPECT_EQ(dataStatus() == "1", c.marked) << dataStatus();
        EXPECT_EQ(SystemDef.DataDamaged, c.marked ? 1 : 0);
    }
}
