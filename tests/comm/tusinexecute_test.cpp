// The run of the cash-book processing types (Execute) and the deletions on the relay server,
// against the relay and FTP stand-ins: the master send's refusals and its deletion of folder 1,
// the automatic receive that takes folder 2 before folder 1 and deletes what it received, the
// receive's refusals on a differing folder, and F5 on relay and cloud-share rows.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/TfmHikakuMess2.h"
#include "comm/relayrequests.h"
#include "comm/tusincashbook.h"
#include "comm/tusintransfer.h"
#include "controls/TxPlButton.h"
#include "core/datamodule.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "controls/WidgetMessagePresenter.h"

#include <gmock/gmock.h>

#include <cstdio>

using namespace transfertest;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Differs from the fixture's kHolder, so the sFName checks show which of the two logins a request
// used.
const std::string kCashHolder = "CB0000000007";
const std::string kCashPassword = "cashpw";

std::string okStatus() { return joinLines(statusHead("000")); }

// "yyyy-mm-dd 00:00:00" as the relay host writes a date.
std::string hostDate(Date d) {
    // Relies on the date text starting with ten characters such as "2026/04/01", which become
    // "2026-04-01 00:00:00".
    std::string t = d.dateOnly().toString().substr(0, 10);
    for (char& c : t)
        if (c == '/') c = '-';
    return t + " 00:00:00";
}

class TusinExecute : public TusinTransfer {
protected:
    // The login is set only in memory, after the company is opened. Whatever reloads AccInf can
    // drop it, so a test that runs several receives sets it again before each.
    void openWithCashBookCredentials(int rec) {
        openCompany(rec);
        AccInf.TusinHolder[1] = kCashHolder;
        AccInf.TusinPasword[1] = kCashPassword;
    }
    // A cash-book folder that holds the open data set's data.
    SlotLines sameData() const {
        // Reads the open company, so call it after openWithCashBookCredentials. Tests that want a
        // misfit copy the result and change one field, which leaves that field as the only reason
        // for a refusal.
        SlotLines s;
        s.name = AccInf.SHOUGOU;
        s.kishu = hostDate(AccInf.KISHU);
        s.kimatu = hostDate(AccInf.KIMATU);
        s.password = kCashPassword;
        return s;
    }
    // A server-information reply of the relay server whose first three slots are the folders.
    static std::string folderReply(const std::vector<SlotLines>& folders) {
        // The table has ten entries, and those not given stay free; pass at most ten. Positions
        // count from 0 while the server's folder names count from 1, so position 1 is the folder
        // that a deletion request calls "02".
        std::vector<SlotLines> table(10);
        for (std::size_t i = 0; i < folders.size(); ++i) table[i] = folders[i];
        std::vector<std::string> lines = statusHead("000");
        for (const std::string& l : serverInfoBody("127.0.0.1", table, false)) lines.push_back(l);
        return joinLines(lines);
    }
    // Answers every yes/no question with yes, except those containing one of the texts.
    void answerNoTo(std::vector<std::string> texts) {
        // The texts are captured by value because the answer function outlives this call. It
        // replaces the one from SetUp until it is set again. Boxes that are not yes/no get their
        // default result, or OK if they have none.
        ui.answer = [texts](const ui::MessageRequest& r) -> int {
            if (r.buttons != ui::MsgButtons::YesNo) return r.defaultResult != ui::mrNone ? r.defaultResult : ui::mrOk;
            for (const auto& t : texts)
                if (r.text.find(t) != std::string::npos) return ui::mrNo;
            return ui::mrYes;
        };
    }
    // Gives the two characters after "fSname=" for each request with this code, in order of
    // arrival. A request without the field yields an empty string, so it shows up as a mismatch
    // instead of being passed over.
    static std::vector<std::string> sentFolders(const TlsStandIn& relay, const std::string& code) {
        std::vector<std::string> out;
        for (const std::string& r : relay.requests())
            if (codeOf(r) == code) {
                const auto at = r.find("fSname=");
                out.push_back(at == std::string::npos ? "" : r.substr(at + 7, 2));
            }
        return out;
    }
};

// Type 5 is the master send. The refused cases check that it stops after reading the folder table;
// the last part agrees to the deletion and follows the send through to the uploaded file.
TEST_F(TusinExecute, TheMasterSendRefusesWaitingDataAndDeletesFolderOneOnlyAfterYes) {
    FtpStandIn ftp(kCashHolder, "ftp-secret");
    for (const char* d : {"01", "02", "03"}) fs::create_directories(ftp.root() / d);
    openWithCashBookCredentials(1);
    const SlotLines filled = sameData();
    struct Case {
        const char* name;
        std::vector<SlotLines> folders;
        std::vector<std::string> declined;
        const char* message;
    };
    // In the first case position 0 is filled, and the send stops with a message. In the second
    // position 1 is filled, and the question containing the declined text is answered No; with no
    // message of its own to look for, only the result and the requests are checked.
    const std::vector<Case> refused{
        {"folder 0 waits", {filled, {}, {}}, {}, "受信処理を行ってから、マスター送信して下さい。"},
        {"folder 1 kept", {{}, filled, {}}, {"削除されます"}, nullptr},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Holds one reply, for the folder table, as a refused send must ask for nothing more.
        TlsStandIn relay(serverCert, {{folderReply(c.folders)}}, 0, 60000);
        configure(relay.port(), ftp.port());
        answerNoTo(c.declined);
        ui.seen.clear();
        TfmDataTusin form;
        form.SetParams({"SyoriType=5"});
        EXPECT_EQ(form.Execute(true), -1) << ui.texts();
        if (c.message) {
            EXPECT_TRUE(ui.saw(c.message)) << ui.texts();
        }
        EXPECT_EQ(codes(relay), std::vector<std::string>{"1720"});
        // The upload would land here, so its absence shows that the refusal came before any
        // transfer.
        EXPECT_FALSE(fs::exists(ftp.root() / "03" / "vqacc.wen"));
    }

    // Agreed: folder 1 is deleted first, then the master data go to "/03".
    TlsStandIn relay(serverCert, {{folderReply({{}, filled, {}})}, {okStatus()}, {timeReply("202612160910")}}, 0, 180000);
    configure(relay.port(), ftp.port());
    answerNoTo({});
    ui.seen.clear();
    TfmDataTusin form;
    form.SetParams({"SyoriType=5"});
    EXPECT_EQ(form.Execute(true), 1) << ui.texts();
    // The three requests meet the script in this order: 1720 gets the folder table, 1750 the plain
    // status and 1810 the reply with the time.
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1720", "1750", "1810"}));
    EXPECT_EQ(sentFolders(relay, "1750"), std::vector<std::string>{"02"});
    // Index 1 is the 1750 request, which has to name the cash-book holder and not the company's
    // own.
    EXPECT_THAT(relay.requests()[1], HasSubstr("sFName=" + kCashHolder));
    EXPECT_TRUE(fs::exists(ftp.root() / "03" / "vqacc.wen"));
    EXPECT_TRUE(ui.saw("送信処理が終了しました。")) << ui.texts();
    EXPECT_FALSE(ui.saw("選択した中継サーバーのデータを削除します。")) << "agreed once, not asked again";
}

// A master send first produces a real data file, which the receives then download. Each receive
// gets its own relay, so the requests of one case don't mix with those of another.
TEST_F(TusinExecute, TheAutomaticReceiveTakesFolderTwoThenFolderOneAndDeletesEach) {
    FtpStandIn ftp(kCashHolder, "ftp-secret");
    for (const char* d : {"01", "02", "03"}) fs::create_directories(ftp.root() / d);
    openWithCashBookCredentials(1);
    const SlotLines filled = sameData();
    {
        // The data set's master data in "/03", and the same file as a sender's data in "/02".
        TlsStandIn relay(serverCert, {{folderReply({})}, {timeReply("202612160900")}}, 0, 180000);
        configure(relay.port(), ftp.port());
        TfmDataTusin form;
        form.Run.SyoriType = 5;
        // The send is called directly here and not through Execute, so the test fetches the server
        // information itself beforehand.
        ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
        ASSERT_TRUE(form.SendCashBook()) << ui.texts();
        fs::copy_file(ftp.root() / "03" / "vqacc.wen", ftp.root() / "02" / "vqacc.wen");
    }
    struct Case {
        std::vector<SlotLines> folders;
        int result;
        const char* deleted;
    };
    // With positions 1 and 2 both filled, the receive takes position 2, returns 2 and deletes
    // "03". With only position 1 filled it returns 1 and deletes "02". Only one folder is taken in
    // each run, hence a single 1750.
    for (const Case& c : std::vector<Case>{{{{}, filled, filled}, 2, "03"}, {{{}, filled, {}}, 1, "02"}}) {
        SCOPED_TRACE(c.deleted);
        AccInf.TusinHolder[1] = kCashHolder;  // the receive reloads the company settings
        AccInf.TusinPasword[1] = kCashPassword;
        TlsStandIn relay(serverCert, {{folderReply(c.folders)}, {okStatus()}}, 0, 180000);
        configure(relay.port(), ftp.port());
        ui.seen.clear();
        TfmDataTusin form;
        form.SetParams({"SyoriType=6"});
        EXPECT_EQ(form.Execute(true), c.result) << ui.texts();
        EXPECT_EQ(form.ReceiveKind, c.result);
        EXPECT_EQ(codes(relay), (std::vector<std::string>{"1720", "1750"}));
        EXPECT_EQ(sentFolders(relay, "1750"), std::vector<std::string>{c.deleted});
        EXPECT_THAT(relay.requests()[1], HasSubstr("sFName=" + kCashHolder));
        EXPECT_FALSE(ui.saw("選択した中継サーバーのデータを削除します。")) << "the automatic deletion asks nothing";
        // The company database has to be open again once the receive is over.
        ASSERT_TRUE(DM->IBDatabaseDAT.isConnected());
    }
    // Nothing waiting: 0 without a message.
    TlsStandIn relay(serverCert, {{folderReply({})}}, 0, 60000);
    configure(relay.port(), ftp.port());
    AccInf.TusinHolder[1] = kCashHolder;
    AccInf.TusinPasword[1] = kCashPassword;
    // Cleared so that the check for no messages covers this run alone.
    ui.seen.clear();
    TfmDataTusin form;
    form.SetParams({"SyoriType=6"});
    EXPECT_EQ(form.Execute(true), 0);
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
}

// A folder that does not fit the open data set is not received; nothing is downloaded or deleted.
TEST_F(TusinExecute, AReceiveRefusesAFolderThatDoesNotFit) {
    openWithCashBookCredentials(1);
    // Each of these differs from the open data set in one respect: the password, the company name
    // or the start of the period.
    SlotLines otherPassword = sameData();
    otherPassword.password = "other1";
    SlotLines otherCompany = sameData();
    otherCompany.name = "別会社";
    SlotLines otherPeriod = sameData();
    otherPeriod.kishu = "2001-01-01 00:00:00";
    struct Case {
        const char* name;
        int type;
        std::vector<SlotLines> folders;
        const char* message;  // a message, or nullptr for the difference dialog
        std::vector<bool> visible;  // Label3 .. Label9 of the dialog
        bool secondLine;
        int result;
    };
    // Label4 to Label6 are expected where the company differs, and Label7 to Label9 where the
    // period does; the third case has both, so all six show. Label2 is expected in the two cases
    // with a period difference. A wrong password gives a plain message and no dialog.
    const std::vector<Case> cases{
        {"password", 4, {otherPassword}, "パスワードが違います。", {}, false, -1},
        {"company, folder 0", 4, {otherCompany}, nullptr, {false, true, true, true, false, false, false}, false, -1},
        {"company and period, type 6", 6, {{}, [&] { SlotLines s = otherCompany; s.kishu = otherPeriod.kishu; return s; }()},
         nullptr, {false, true, true, true, true, true, true}, true, -1},
        {"period, folder 2", 10, {{}, {}, otherPeriod}, nullptr, {false, false, false, false, true, true, true}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsStandIn relay(serverCert, {{folderReply(c.folders)}}, 0, 60000);
        // No FTP server runs in this test; the refusal has to come before any download.
        configure(relay.port(), 1);
        ui.seen.clear();
        TfmDataTusin form;
        bool shown = false;
        // Takes the place of showing the dialog: it checks the prepared labels and then presses
        // the first button, so the test never waits for a user. isHidden tells whether a label was
        // hidden explicitly, and so works without the dialog being on screen.
        form.RunDifferenceDialog = [&](TfmHikakuMess2& box) {
            shown = true;
            QLabel* lines[] = {box.Label3, box.Label4, box.Label5, box.Label6, box.Label7, box.Label8, box.Label9};
            for (int i = 0; i < 7; ++i) EXPECT_EQ(!lines[i]->isHidden(), c.visible[i]) << "Label" << i + 3;
            EXPECT_EQ(!box.Label2->isHidden(), c.secondLine);
            EXPECT_EQ(box.Label1->text(), QStringLiteral("中継サーバーのデータと下記相違点があるため受信出来ません。"));
            EXPECT_TRUE(box.Button2->isHidden());
            box.Button1Click();
        };
        form.SetParams({"SyoriType=" + std::to_string(c.type)});
        EXPECT_EQ(form.Execute(true), c.result) << ui.texts();
        // The dialog and the message exclude each other: a case with a message must not have
        // opened the dialog.
        EXPECT_EQ(shown, c.message == nullptr);
        if (c.message) {
            EXPECT_TRUE(ui.saw(c.message)) << ui.texts();
        }
        EXPECT_EQ(codes(relay), std::vector<std::string>{"1720"});
    }
}

// Two forms share one relay: the first deletes from the relay slots, the second tries the same on
// the cloud areas. The login is written to the database before the company is opened, because the
// deletion must carry kHolder from there.
TEST_F(TusinExecute, FiveDeletesARelaySlotAfterYesAndNeverACloudAreaInUse) {
    setCommunication(1, 0, "");
    openCompany(1);
    // One table feeds both replies. Row 0 is free, row 1 holds data to delete, and row 3 has use
    // "2", which the cloud form must refuse to delete.
    std::vector<SlotLines> table(10);
    table[1].name = "送信済み";
    table[3].name = "使用中の領域";
    table[3].use = "2";
    table[4].name = "空いた領域";
    table[4].use = "1";
    std::vector<std::string> relayInfo = statusHead("000");
    for (const std::string& l : serverInfoBody("127.0.0.1", table, false)) relayInfo.push_back(l);
    std::vector<std::string> cloudInfo = statusHead("000");
    for (const std::string& l : serverInfoBody("127.0.0.1", table, true)) cloudInfo.push_back(l);
    // Replies in the order they are used: the relay table for the first form, the status for its
    // one deletion, and the cloud table for the second form.
    TlsStandIn relay(serverCert, {{joinLines(relayInfo)}, {okStatus()}, {joinLines(cloudInfo)}}, 0, 60000);
    configure(relay.port(), 1);

    TfmDataTusin form;
    form.SetParams({"SyoriType=1"});
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    form.ShowSlotList();
    QTableWidget* g = form.PerfectGrid1;
    g->setCurrentCell(0, 0);
    // The buttons are indexed from 0, so F[4] is F5. On the free row it only reports that there is
    // no data; the single 1750 checked below belongs to row 1.
    form.F1Click(form.F[4]);
    EXPECT_TRUE(ui.saw("選択したフォルダには、データは存在しません。")) << ui.texts();
    g->setCurrentCell(1, 0);
    form.F1Click(form.F[4]);
    EXPECT_TRUE(ui.saw("選択した中継サーバーのデータを削除します。実行しますか？")) << ui.texts();
    EXPECT_TRUE(ui.saw("中継サーバーのデータを削除しました。")) << ui.texts();
    // The row's name is cleared in the grid without fetching the table again; the next request on
    // the relay is the cloud form's 1723.
    EXPECT_EQ(g->item(1, 1)->text(), QString());
    EXPECT_EQ(sentFolders(relay, "1750"), std::vector<std::string>{"02"});
    EXPECT_THAT(relay.requests()[1], HasSubstr("sFName=" + kHolder));

    TfmDataTusin cloud;
    cloud.SetParams({"SyoriType=25"});
    cloud.Run.SyoriType = 25;
    ASSERT_TRUE(cloud.Relay->GetServerInfo(TransferServerInfoQuery(cloud.Run, false))) << ui.texts();
    cloud.ShowSlotList();
    cloud.PerfectGrid1->setCurrentCell(3, 1);
    // Drops the first form's messages, so that the check below can only be met by the cloud
    // deletion.
    ui.seen.clear();
    cloud.DeleteServerData();
    EXPECT_TRUE(ui.saw("現在使用中のため削除できません。")) << ui.texts();
    EXPECT_EQ(cloud.ReleaseDialog, nullptr);  // no password was asked
    // 1723 is the cloud form's table request. No 1750 follows it, so the area in use was never
    // asked to be deleted.
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1720", "1750", "1723"}));
    // The name is in column 2 of the cloud list, but in column 1 of the relay list.
    EXPECT_EQ(cloud.PerfectGrid1->item(3, 2)->text(), QStringLiteral("使用中の領域"));
}

// F5 on the server check deletes a cash-book folder only after the same question as a relay
// slot; No sends nothing and leaves the row.
TEST_F(TusinExecute, FiveOnTheServerCheckAsksBeforeDeletingAFolder) {
    openWithCashBookCredentials(1);
    const SlotLines filled = sameData();
    TlsStandIn relay(serverCert, {{folderReply({{}, filled, {}})}, {okStatus()}}, 0, 60000);
    configure(relay.port(), 1);

    TfmDataTusin form;
    form.SetParams({"SyoriType=8"});
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    form.ShowSlotList();
    QTableWidget* g = form.PerfectGrid1;
    // The reply describes ten slots, but the server check lists only the three cash-book folders.
    ASSERT_EQ(g->rowCount(), 3);
    const QString name = g->item(1, 1)->text();
    // Without a name at the start, the later checks that the row is unchanged would prove nothing.
    ASSERT_FALSE(name.isEmpty());
    g->setCurrentCell(1, 0);
    const std::string question = "選択した中継サーバーのデータを削除します。実行しますか？";

    answerNoTo({question});
    form.F1Click(form.F[4]);
    EXPECT_TRUE(ui.saw(question)) << ui.texts();
    EXPECT_EQ(g->item(1, 1)->text(), name);
    EXPECT_EQ(codes(relay), std::vector<std::string>{"1720"});
    // The question starts on No: its default answer (Enter) deletes nothing either.
    ui.answer = nullptr;
    // With no answer function set, the presenter is left to the question's own default.
    form.F1Click(form.F[4]);
    EXPECT_EQ(g->item(1, 1)->text(), name);
    EXPECT_EQ(codes(relay), std::vector<std::string>{"1720"});

    answerNoTo({});
    // The question has already been seen twice, so the list is emptied to prove that it is asked
    // again this time.
    ui.seen.clear();
    form.F1Click(form.F[4]);
    EXPECT_TRUE(ui.saw(question)) << ui.texts();
    EXPECT_TRUE(ui.saw("中継サーバーのデータを削除しました。")) << ui.texts();
    EXPECT_EQ(g->item(1, 1)->text(), QString());
    // Across all three presses a single deletion was sent, for position 1, which the server calls
    // "02".
    EXPECT_EQ(sentFolders(relay, "1750"), std::vector<std::string>{"02"});
    EXPECT_THAT(relay.requests()[1], HasSubstr("sFName=" + kCashHolder));
}

}  // namespace

namespace {

// For a look by hand under X (--gtest_also_run_disabled_tests): a cash-book send whose folder 1
// holds another company's data of another period (the difference dialog), then the server check
// with the three folders (F5 deletes; Esc closes).
TEST_F(TusinExecute, DISABLED_LookAtTheDifferenceDialogAndTheServerCheck) {
    openWithCashBookCredentials(1);
    SlotLines other = sameData();
    other.name = "別会社";
    other.kishu = "2001-04-01 00:00:00";
    other.password = "other1";
    SlotLines filled = sameData();
    // The first table is for the type 3 send and the second for the server check, where folder 0
    // is filled as well. The last reply serves one deletion. The lifetime of 600000 ms leaves ten
    // minutes for looking.
    TlsStandIn relay(serverCert, {{folderReply({{}, other, {}})}, {folderReply({filled, other, {}})}, {okStatus()}}, 0,
                     600000);
    configure(relay.port(), 1);
    controls::WidgetMessagePresenter shown;  // the real message boxes
    ui::setMessagePresenter(&shown);
    {
        // The block destroys the first form before the second one is made.
        TfmDataTusin form;
        form.SetParams({"SyoriType=3"});
        std::printf("type 3: %d\n", form.Execute(true));
    }
    TfmDataTusin form;
    form.SetParams({"SyoriType=8"});
    std::printf("type 8: %d\n", form.Execute(true));
    // Prints the request codes in order, to compare by eye with what was done in the dialogs.
    for (const std::string& c : codes(relay)) std::printf("%s ", c.c_str());
    std::printf("\n");
    // Puts the fixture's presenter back before the local one goes out of scope, or a dangling
    // pointer would stay installed.
    ui::setMessagePresenter(&ui);
}

}  // namespace
