// Take-out and bring-back of a server data set, end to end: a demo installation served by the
// Firebird server on localhost (client/server mode) and a stand-alone demo installation as this
// computer's data list. F3 on the server screen asks the way, saves or restores through the
// take-out folder, runs the second data-selection screen on the local list, and locks or unlocks
// the server row; every failure leaves the data sets and the lock as they were. Also the row add
// (F4) of the server list.
#include "controls/TInputDlgBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/WidgetMessagePresenter.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TWhichDataSetBox.h"
#include "dataselect/datacollation.h"
#include "platform/inifile.h"
#include "tests/controls/support.h"
#include "tests/dataselect/dstest.h"

#include <QApplication>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <gmock/gmock.h>

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::scalar;

namespace {

// Runs action once on the next modal window of type T that is up (other than notThis).
// The watch ends when the returned timer is deleted.
template <class T>
QPointer<QTimer> onModal(std::function<void(T*)> action, QWidget* notThis = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (w && w != notThis && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QPointer<T> guard(w);
            action(w);
            // A window the action left open (a failed expectation) is closed, so that a failing
            // test cannot hang.
            QTimer::singleShot(2000, [guard] {
                if (guard && guard->isVisible()) guard->done(2);
            });
            return;
        }
        if (++*tries > 30000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return timer;
}

// The server may run as the firebird user: the installation's folders are handed to it.
void giveToServer(const fs::path& root) {
    const passwd* pw = ::getpwnam("firebird");
    if (!pw || ::geteuid() != 0) {
        std::error_code ec;
        fs::permissions(root, fs::perms::all, fs::perm_options::add, ec);
        return;
    }
    auto give = [&](const fs::path& p) {
        (void)!::lchown(p.c_str(), pw->pw_uid, pw->pw_gid);
        std::error_code ec;
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_all, fs::perm_options::add, ec);
    };
    give(root);
    for (const auto& e : fs::recursive_directory_iterator(root)) give(e.path());
}

class TakeOut : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        DataSelectTest::SetUp();
        if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
        const demo::Installation& server = demoInstall({demo::corporationCompany()}, true);
        serverSys = server.sysDir;
        // This computer's data list: a stand-alone installation in the common data folder, with
        // the free places 5 and 6.
        demo::Options o;
        o.dir = localTmp.path() / "demo";
        o.operators = demo::demoOperators(dstest::AdminPassword, dstest::UserPassword);
        o.companies = {demo::soleProprietorCompany()};
        o.schemaDir = testsupport::schemaDir();
        local = testsupport::demoInstallation(o);
        ::setenv("RENDO_COMMON_DATA_DIR", local.commonDir.c_str(), 1);
        HomeDir = demo::HomeDirName;
        {
            db::Attachment a(local.systemDatabase().string(),
                             db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
            for (int rec : {5, 6})
                exec(a, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME) VALUES (" + std::to_string(rec) + ", 10000, '', '" +
                            localFolder(rec).string() + "')");
        }
        SystemDef.OpKey = 100000010;
        SystemDef.OpCode = 10;
        SystemDef.OpName = "管理者";
        SystemDef.JobLevel = 9;
        SystemDef.DocumentsDir = (install->tmp.path() / "docs").string();
        SystemDef.ServerDataDir = (serverSys / "srvwork").string();
        fs::create_directories(SystemDef.TempDir);
        giveToServer(install->tmp.path());
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        ASSERT_TRUE(DM->IBDatabaseDEF.isRemote());
        RegisterDataSentakuForms();
        ui.answer = [](const ui::MessageRequest&) { return ui::mrOk; };
        box = std::make_unique<TDataSentakuBox>();
        box->KeepOnClose = true;
        box->SetParams({"SyoriType=0"});
        box->PrepareSyori();
        ASSERT_GE(serverRow(), 0);
        box->PerfectGrid1->SetFocusCell(serverRow(), 3);
        box->SetFKeyCaptions();
        ASSERT_EQ(box->FKeyCaption[3], "F3:持ち出し");
        ASSERT_TRUE(mark(companyFolder(1), "server"));
    }
    void TearDown() override {
        box.reset();
        ::unsetenv("RENDO_COMMON_DATA_DIR");
        DataSelectTest::TearDown();
    }

    int localCompanyRec() const { return local.companies.at(0).company.rec; }
    fs::path localFolder(int rec) const { return local.sysDir / ("000" + std::to_string(rec)); }
    int serverRow() const {
        for (int r = 0; r < box->PerfectGrid1->Rows(); ++r)
            if (const TDataListRec* rec = box->GetRowRecord(r); rec && rec->REC == 1) return r;
        return -1;
    }
    static int rowOf(TDataSentakuBox* b, int rec) {
        for (int r = 0; r < b->PerfectGrid1->Rows(); ++r)
            if (const TDataListRec* row = b->GetRowRecord(r); row && row->REC == rec) return r;
        return -1;
    }
    // A marker row in the company database of a folder, read back through the same path.
    static db::Attachment company(const fs::path& folder, bool viaServer) {
        const std::string file = (folder / "vqacc.fdb").string();
        return db::Attachment(viaServer ? testsupport::serverName(file) : file,
                              db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    }
    bool mark(const fs::path& folder, const std::string& value, bool viaServer = true) {
        db::Attachment a = company(folder, viaServer);
        exec(a, "UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATEXT) VALUES ('TAKEOUT', 'MARK', '" + value +
                    "') MATCHING (AGROUP, ACODE)");
        return true;
    }
    std::string marker(const fs::path& folder, bool viaServer = true) {
        if (!fs::exists(folder / "vqacc.fdb")) return "<no database>";
        db::Attachment a = company(folder, viaServer);
        return scalar(a, "SELECT ATEXT FROM ACCREG WHERE AGROUP='TAKEOUT' AND ACODE='MARK'");
    }
    std::string serverLock() {
        db::Attachment a = attachDemoSystem(true);
        return scalar(a, "SELECT DATALOCK FROM DATALIST WHERE REC = 1");
    }
    std::string localName(int rec) {
        db::Attachment a(local.systemDatabase().string(),
                         db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        return scalar(a, "SELECT ENTTEXT FROM DATALIST WHERE REC = " + std::to_string(rec));
    }
    // The connection is the server's again, with the server's list.
    void expectServerState() {
        EXPECT_EQ(ConnectMode, 1);
        EXPECT_EQ(SystemDef.HostName, testsupport::serverHost);
        EXPECT_EQ(SystemDef.SysDir, serverSys.string());
        EXPECT_TRUE(DM->IBDatabaseDEF.isConnected() && DM->IBDatabaseDEF.isRemote());
        EXPECT_EQ(box->ListCtl.ConnectKind, 1);
    }
    // F3 as the clerk presses it: the way is chosen in the dialog, then second acts on the
    // second screen (nullptr: it is never expected).
    void pressF3(int way, std::function<void(TDataSentakuBox*)> second, bool* secondShown = nullptr) {
        // A second screen that never came must not take the next one.
        auto watch = std::make_shared<QPointer<QTimer>>();
        struct Unwatch {
            std::shared_ptr<QPointer<QTimer>> w;
            ~Unwatch() {
                if (*w) delete w->data();
            }
        } unwatch{watch}, unwatchWhich{std::make_shared<QPointer<QTimer>>()};
        *unwatchWhich.w = onModal<TWhichDataSetBox>([=, this](TWhichDataSetBox* which) {
            (way == 0 ? which->btnMochidashi : which->btnMochikaeri)->setChecked(true);
            if (second) {
                *watch = onModal<TDataSentakuBox>(
                    [=, this](TDataSentakuBox* s) {
                        if (secondShown) *secondShown = true;
                        EXPECT_EQ(s->SyoriType, 5);
                        EXPECT_EQ(ConnectMode, 0) << "the second screen runs on this computer's list";
                        EXPECT_EQ(SystemDef.SysDir, local.sysDir.string());
                        second(s);
                    },
                    box.get());
            }
            which->btnOKClick();
        });
        box->PerfectGrid1->SetFocusCell(serverRow(), 3);
        box->SetFKeyCaptions();
        box->FKeyClick(3);
    }
    // On the second screen: F12 on the local place rec.
    static void chooseLocal(TDataSentakuBox* s, int rec) {
        const int r = rowOf(s, rec);
        ASSERT_GE(r, 0);
        s->PerfectGrid1->SetFocusCell(r, 3);
        s->SetFKeyCaptions();
        s->F12Click();
    }
    // A completed take-out into the local place 5.
    void takeOutInto5() {
        pressF3(0, [](TDataSentakuBox* s) { chooseLocal(s, 5); });
        ASSERT_EQ(serverLock(), "10") << ui.texts();
        ASSERT_EQ(marker(localFolder(5), false), "server");
    }

    testsupport::TempDir localTmp{"rendo-takeout-local"};
    demo::Installation local;
    fs::path serverSys;
    std::unique_ptr<TDataSentakuBox> box;
};

TEST_F(TakeOut, TakeOutLocksTheServerRowAndBringBackRestoresAndUnlocks) {
    bool whichSeen = false;
    onModal<TWhichDataSetBox>([&](TWhichDataSetBox* which) {
        whichSeen = true;
        EXPECT_EQ(which->windowTitle(), "データの持ち出し／持ち帰り");
        EXPECT_TRUE(which->btnMochidashi->isEnabled());
        EXPECT_TRUE(which->btnMochidashi->isChecked());
        which->done(2);
    });
    box->FKeyClick(3);
    EXPECT_TRUE(whichSeen);
    EXPECT_EQ(serverLock(), "0") << "a cancelled choice does nothing";

    takeOutInto5();
    expectServerState();
    EXPECT_TRUE(ui.saw("持ち出し先を選んで下さい。"));
    EXPECT_EQ(box->PerfectGrid1->CellInt(serverRow(), 10), 10);
    EXPECT_EQ(box->PerfectGrid1->Picture(serverRow(), 8), 1);
    EXPECT_EQ(localName(5), box->GetRowRecord(serverRow())->ENTTEXT) << "the local row has the data set's list name";
    EXPECT_EQ(marker(companyFolder(1)), "server") << "the server data set stays";

    // Worked on away from the office, then brought back.
    mark(localFolder(5), "local", false);
    ui.seen.clear();
    bool secondShown = false;
    onModal<TWhichDataSetBox>([&](TWhichDataSetBox* which) {
        EXPECT_FALSE(which->btnMochidashi->isEnabled()) << "a taken-out data set can only come back";
        EXPECT_TRUE(which->btnMochikaeri->isChecked());
        onModal<TDataSentakuBox>(
            [&](TDataSentakuBox* s) {
                secondShown = true;
                chooseLocal(s, 5);
            },
            box.get());
        which->btnOKClick();
    });
    box->PerfectGrid1->SetFocusCell(serverRow(), 3);
    box->FKeyClick(3);
    EXPECT_TRUE(secondShown);
    EXPECT_TRUE(ui.saw("持ち帰ったデータを選んで下さい。"));
    expectServerState();
    EXPECT_EQ(marker(companyFolder(1)), "local") << ui.texts();
    EXPECT_EQ(serverLock(), "0");
    EXPECT_EQ(box->PerfectGrid1->CellInt(serverRow(), 10), 0);
    EXPECT_EQ(box->PerfectGrid1->Picture(serverRow(), 8), 0);
    EXPECT_EQ(marker(localFolder(5), false), "local") << "the local copy stays where it was";
    EXPECT_FALSE(fs::exists(datacollation::StagingFolder(companyFolder(1).string())));
}

// Each step of a take-out that fails leaves the server row unlocked and the local place free,
// and the connection is the server's again.
TEST_F(TakeOut, AFailedTakeOutLeavesTheRowUnlockedAndTheLocalPlaceFree) {
    // The save into the take-out folder fails: no second screen.
    const std::string docs = SystemDef.DocumentsDir;
    testsupport::writeFile(docs, "a file where the folder should be");
    bool secondShown = false;
    pressF3(0, [](TDataSentakuBox* s) { s->ESCClick(); }, &secondShown);
    EXPECT_FALSE(secondShown);
    EXPECT_EQ(serverLock(), "0");
    expectServerState();
    fs::remove(docs);

    // The second screen is closed without a choice.
    ui.seen.clear();
    pressF3(0, [](TDataSentakuBox* s) { s->ESCClick(); }, &secondShown);
    EXPECT_TRUE(secondShown);
    EXPECT_EQ(serverLock(), "0") << ui.texts();
    EXPECT_EQ(box->PerfectGrid1->CellInt(serverRow(), 10), 0);
    expectServerState();
    EXPECT_EQ(localName(5), "");

    // The restore into the local place fails: the second screen stays open, then is closed.
    pressF3(0, [&](TDataSentakuBox* s) {
        fs::resize_file(fs::path(docs) / "vqacc.fbk", 100);
        chooseLocal(s, 5);
        EXPECT_TRUE(s->isVisible()) << "no choice";
        s->ESCClick();
    });
    EXPECT_EQ(serverLock(), "0");
    EXPECT_FALSE(fs::exists(localFolder(5) / "vqacc.fdb"));
    EXPECT_EQ(localName(5), "");
    expectServerState();

    // The server cannot be reached again after the local restore: nothing is locked, and the
    // screen keeps the server's settings for the next try.
    const fs::path sysDb = serverSys / "vqaccdef.fdb";
    pressF3(0, [&](TDataSentakuBox* s) {
        chooseLocal(s, 5);
        fs::rename(sysDb, fs::path(sysDb.string() + ".away"));
    });
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    fs::rename(fs::path(sysDb.string() + ".away"), sysDb);
    EXPECT_EQ(marker(localFolder(5), false), "server") << "the local place did receive it: " << ui.texts();
    EXPECT_EQ(ConnectMode, 1);
    EXPECT_EQ(SystemDef.SysDir, serverSys.string());
    EXPECT_EQ(box->PerfectGrid1->CellInt(serverRow(), 10), 0);
    EXPECT_EQ(serverLock(), "0");
    EXPECT_EQ(marker(companyFolder(1)), "server");
    EXPECT_TRUE(DM->fnAccDefConnected("", true)) << "the next try reaches the server";
}

// Each step of a bring-back that fails leaves the server data set as it was and the lock on.
// In a suite of its own, so that the suites run side by side.
class BringBack : public TakeOut {};

TEST_F(BringBack, AFailedBringBackLeavesTheServerDataSetAndTheLock) {
    takeOutInto5();
    mark(localFolder(5), "local", false);

    // The second screen is closed without a choice.
    bool secondShown = false;
    pressF3(1, [](TDataSentakuBox* s) { s->ESCClick(); }, &secondShown);
    EXPECT_TRUE(secondShown);
    EXPECT_EQ(serverLock(), "10");
    EXPECT_EQ(marker(companyFolder(1)), "server");
    expectServerState();

    // A free local place has nothing to bring back: the screen stays open.
    pressF3(1, [&](TDataSentakuBox* s) {
        chooseLocal(s, 6);
        EXPECT_TRUE(s->isVisible());
        s->ESCClick();
    });
    EXPECT_TRUE(ui.saw("この場所にはデータがありません。他の場所を選んで下さい。"));
    EXPECT_EQ(serverLock(), "10");

    // Another company's data set is picked by mistake: the collation asks, and a decline keeps
    // the server data set and the lock.
    ui.seen.clear();
    ui.answer = [](const ui::MessageRequest& r) { return r.source == "TMessageBox" ? ui::mrCancel : ui::mrOk; };
    pressF3(1, [&](TDataSentakuBox* s) { chooseLocal(s, localCompanyRec()); });
    ui.answer = [](const ui::MessageRequest&) { return ui::mrOk; };
    EXPECT_TRUE(ui.saw("会社名に違いがありました。")) << ui.texts();
    EXPECT_EQ(serverLock(), "10");
    EXPECT_EQ(box->PerfectGrid1->CellInt(serverRow(), 10), 10);
    EXPECT_EQ(marker(companyFolder(1)), "server");

    // Something raises in the middle of the restore: the lock is put back before it goes on.
    ui.answer = [](const ui::MessageRequest& r) -> int {
        if (r.source == "TMessageBox") throw std::runtime_error("raised while collating");
        return ui::mrOk;
    };
    EXPECT_THROW(pressF3(1, [&](TDataSentakuBox* s) { chooseLocal(s, localCompanyRec()); }), std::runtime_error);
    ui.answer = [](const ui::MessageRequest&) { return ui::mrOk; };
    EXPECT_EQ(serverLock(), "10");
    EXPECT_EQ(box->PerfectGrid1->CellInt(serverRow(), 10), 10);
    EXPECT_EQ(marker(companyFolder(1)), "server");
    expectServerState();

    // The restore over the server data set fails: the lock stays with this operator.
    ui.seen.clear();
    pressF3(1, [&](TDataSentakuBox* s) {
        chooseLocal(s, 5);
        fs::resize_file(fs::path(SystemDef.DocumentsDir) / "vqacc.fbk", 100);
    });
    EXPECT_EQ(serverLock(), "10") << ui.texts();
    EXPECT_EQ(box->PerfectGrid1->CellInt(serverRow(), 10), 10);
    EXPECT_EQ(marker(companyFolder(1)), "server");
    EXPECT_FALSE(fs::exists(datacollation::StagingFolder(companyFolder(1).string())));
    expectServerState();

    // The server cannot be reached again after the local save: lock and data set unchanged.
    const fs::path sysDb = serverSys / "vqaccdef.fdb";
    pressF3(1, [&](TDataSentakuBox* s) {
        chooseLocal(s, 5);
        fs::rename(sysDb, fs::path(sysDb.string() + ".away"));
    });
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    fs::rename(fs::path(sysDb.string() + ".away"), sysDb);
    EXPECT_EQ(serverLock(), "10");
    EXPECT_EQ(marker(companyFolder(1)), "server");
    EXPECT_EQ(ConnectMode, 1);
    EXPECT_EQ(SystemDef.SysDir, serverSys.string());

    // And once everything works, it comes back.
    ASSERT_TRUE(DM->fnAccDefConnected("", true));
    pressF3(1, [&](TDataSentakuBox* s) { chooseLocal(s, 5); });
    EXPECT_EQ(serverLock(), "0") << ui.texts();
    EXPECT_EQ(marker(companyFolder(1)), "local");
}

// Not a test: the server screen with the real boxes, for a look under a display
// (QT_QPA_PLATFORM=xcb, --gtest_also_run_disabled_tests); it runs until the screen is closed.
TEST_F(TakeOut, DISABLED_TheServerScreenForALook) {
    controls::installMessagePresenter();
    box->resize(1100, 700);
    box->exec();
    ui::setMessagePresenter(&ui);
}

// F4 in client/server mode adds an empty row with a new folder name (the next REC as four
// digits); a name already listed, an existing folder and a name that would leave the data place
// are refused.
class ServerRows : public TakeOut {};

TEST_F(ServerRows, F4AddsAFreeRowWithTheNextFolderNameAndRefusesDuplicates) {
    ASSERT_EQ(box->FKeyCaption[4], "F4:領域追加");
    const int highest = std::stoi(scalar(DM->IBDatabaseDEF, "SELECT MAX(REC) FROM DATALIST WHERE GROUPID=10000"));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%.4d", highest + 1);
    auto add = [&](const QString& typed) {
        QString proposed;
        controls_test::whenModal([&](QDialog* d) {
            auto* input = qobject_cast<controls::TInputDlgBox*>(d);
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->windowTitle(), "データの領域追加");
            proposed = input->txtInput->text();
            if (!typed.isEmpty()) input->txtInput->setText(typed);
            input->btnOK->Click();
        });
        box->SetFKeyCaptions();
        box->FKeyClick(4);
        return proposed;
    };
    const fs::path place = box->DataPlaceFolder;
    const int before = std::stoi(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATALIST WHERE GROUPID=10000"));
    EXPECT_EQ(add({}), QString::fromLatin1(expected));
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATALIST WHERE PASNAME='" + (place / expected).string() + "'"), "1")
        << ui.texts();
    const TDataListRec* focused = box->GetRowRecord(box->PerfectGrid1->FocusRow());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->PASNAME, (place / expected).string()) << "the new row has the focus";
    EXPECT_EQ(focused->ENTTEXT, "");

    ui.seen.clear();
    add(QString::fromLatin1(expected));
    EXPECT_TRUE(ui.saw("\"" + (place / expected).string() + "\"は既にデータリスト上に作成されています。")) << ui.texts();
    fs::create_directories(place / "extra");
    giveToServer(place / "extra");
    add(QStringLiteral("extra"));
    EXPECT_TRUE(ui.saw("\"" + (place / "extra").string() + "\"に会計データが作成されています。")) << ui.texts();
    add(QStringLiteral(".."));
    EXPECT_TRUE(ui.saw("\"..\"はフォルダ名として使用できません。")) << ui.texts();
    EXPECT_EQ(std::stoi(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM DATALIST WHERE GROUPID=10000")), before + 1)
        << "the refusals added nothing";
}

}  // namespace
