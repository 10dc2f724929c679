// The opening of a screen run (types 1, 2, 25 and 26) against the relay stand-in: the busy test
// of the hosting menu, the wait box with its two stages, the question when another attachment
// holds the open data set in the client/server modes (No leaves F12 and F5 off and asks the
// server nothing), and the warning when it holds the cloud-share data folder.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/TfmWaitMess.h"
#include "comm/relayrequests.h"
#include "controls/TxPlButton.h"
#include "controls/menucallproc.h"
#include "core/datamodule.h"

#include <QCheckBox>
#include <QTableWidget>

#include <gmock/gmock.h>

#include <optional>

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

// What the wait box showed when a message came up.
struct WaitBoxSeen {
    // Stays false when a message comes up while no wait box exists.
    bool open = false;
    std::string step2, step3;
};

class TusinOpening : public TusinTransfer {
protected:
    // Answers every question with answerYes; notes the wait box of each message.
    void answering(bool answerYes) {
        // Runs while the message is up. The texts have to be copied at this moment, because the
        // wait box is gone once OpenServerInfo returns.
        ui.answer = [this, answerYes](const ui::MessageRequest& r) -> int {
            WaitBoxSeen w;
            if (fmWaitMess) {
                w.open = fmWaitMess->isVisible();
                w.step2 = fmWaitMess->CheckBox2->text().toStdString();
                w.step3 = fmWaitMess->CheckBox3->text().toStdString();
            }
            // Pushed even without a wait box, so that boxes[0] belongs to ui.seen[0]. Both lists
            // must be cleared together before a run.
            boxes.push_back(w);
            // Only a yes/no question gets the chosen answer; any other message gets its default
            // result, or OK if it has none.
            if (r.buttons == ui::MsgButtons::YesNo) return answerYes ? ui::mrYes : ui::mrNo;
            return r.defaultResult != ui::mrNone ? r.defaultResult : ui::mrOk;
        };
    }
    std::vector<WaitBoxSeen> boxes;
};

// The name serves as a marker: finding it in the grid proves that the relay's reply reached the
// screen.
SlotLines sent() {
    SlotLines s;
    s.name = "前回の送信";
    s.password = kPassword;
    return s;
}

}  // namespace

// The question comes only if both conditions hold: another attachment exists and the mode is not
// 0. The relay is asked after a Yes or when there was no question, so "fetched" is false just in
// the two cases answered No.
TEST_F(TusinOpening, AnotherAttachmentOfTheDataSetAsksBeforeTheRelayScreenStarts) {
    setCommunication(1, 0, "");
    openCompany(1);
    struct Case {
        const char* what;
        int type;
        int mode;
        bool otherAttached;
        bool yes;
        bool asked;
        bool fetched;
    } cases[] = {
        {"send, attached elsewhere, no", 1, 1, true, false, true, false},
        {"receive, attached elsewhere, yes", 2, 1, true, true, true, true},
        {"receive, terminal service, no", 2, 2, true, false, true, false},
        {"send, not attached elsewhere", 1, 1, false, false, false, true},
        {"send, stand-alone", 1, 0, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsStandIn relay(serverCert, {{infoReply(1, sent(), false)}}, 0, 60000);
        configure(relay.port(), 1);
        ConnectMode = static_cast<std::uint8_t>(c.mode);
        // The server on this computer: its attachments are this process's own.
        SystemDef.HostName = "127.0.0.1";
        // Holds the second attachment until the end of the loop body; left empty, the data set has
        // no other user.
        std::optional<db::Attachment> other;
        if (c.otherAttached) other.emplace(attachCompany(1));
        ui.seen.clear();
        boxes.clear();
        answering(c.yes);
        TfmDataTusin form;
        form.SetParams({"SyoriType=" + std::to_string(c.type)});
        form.OpenServerInfo();
        // Put back before the checks: a failing ASSERT leaves the test at once and would otherwise
        // carry the client/server mode into later tests.
        ConnectMode = 0;

        const std::string caption = c.type == 1 ? "データ送信" : "データ受信";
        const std::string question = "　\r\nこのデータは他のオペレータが使用中です。" + caption + "を開始しますか？\r\n ";
        // Must stop the test on a mismatch, as the lines below read the first message and its wait
        // box.
        ASSERT_EQ(ui.seen.size(), c.asked ? 1u : 0u) << ui.texts();
        if (c.asked) {
            EXPECT_EQ(ui.seen[0].text, question);
            EXPECT_EQ(ui.seen[0].buttons, ui::MsgButtons::YesNo);
            // Asked while the wait box shows its first stage.
            ASSERT_TRUE(boxes[0].open);
            EXPECT_EQ(boxes[0].step2, "認証チェック　実行中");
            EXPECT_EQ(boxes[0].step3, "中継サーバー情報確認");
        }
        EXPECT_EQ(fmWaitMess, nullptr) << "the wait box is freed";
        EXPECT_EQ(form.windowTitle().toStdString(), caption);
        // Exactly one request, or none after a No. The keys F12 and F5 follow the same condition.
        EXPECT_EQ(codes(relay), c.fetched ? std::vector<std::string>{"1720"} : std::vector<std::string>{});
        EXPECT_EQ(form.F12->isEnabled(), c.fetched);
        EXPECT_EQ(form.F[4]->isEnabled(), c.fetched);
        // The grid is laid out with its ten rows even after a No; only the cells stay blank.
        ASSERT_EQ(form.PerfectGrid1->rowCount(), 10);
        EXPECT_EQ(form.PerfectGrid1->item(0, 1)->text().toStdString(), c.fetched ? "前回の送信" : "");
        EXPECT_TRUE(DM->IBDatabaseDAT.isConnected()) << "the own connection is open again";
        EXPECT_FALSE(form.RunOnActivate);
    }
}

// Unlike the relay screens, type 25 offers no choice: the message is a plain warning and the
// opening ends there.
TEST_F(TusinOpening, AnAttachedCloudShareFolderIsWarnedAboutAndTheAreasAreNotAsked) {
    setCommunication(1, 4, "");
    openCompany(1);
    for (bool attached : {true, false}) {
        SCOPED_TRACE(attached ? "attached" : "free");
        TlsStandIn relay(serverCert, {{infoReply(4, sent(), true)}}, 0, 60000);
        configure(relay.port(), 1);
        ConnectMode = 1;
        SystemDef.HostName = "127.0.0.1";
        std::optional<db::Attachment> other;
        if (attached) other.emplace(attachCompany(1));
        ui.seen.clear();
        boxes.clear();
        answering(true);
        TfmDataTusin form;
        form.SetParams({"SyoriType=25"});
        // The same folder that the second attachment opens. It has to be set before
        // OpenServerInfo, which tests it for other users.
        form.Run.CloudDataFolder = folderOf(1);
        form.OpenServerInfo();
        ConnectMode = 0;
        if (attached) {
            ASSERT_EQ(ui.seen.size(), 1u) << ui.texts();
            EXPECT_EQ(ui.seen[0].text, "このデータは他のオペレータが使用中です。 ");
            EXPECT_EQ(ui.seen[0].kind, ui::MsgKind::Warning);
            ASSERT_TRUE(boxes[0].open);
            EXPECT_EQ(boxes[0].step3, "クラウドシェア情報確認");
            EXPECT_TRUE(codes(relay).empty());
            EXPECT_FALSE(form.F12->isEnabled());
        } else {
            EXPECT_TRUE(ui.seen.empty()) << ui.texts();
            // The cloud areas are asked for with request 1723, the relay slots of types 1 and 2
            // with 1720.
            EXPECT_EQ(codes(relay), std::vector<std::string>{"1723"});
            EXPECT_TRUE(form.F12->isEnabled());
            // The reply fills area 4, which is row 3. The name is in column 2 here, since the
            // cloud layout puts the use status in column 1.
            EXPECT_EQ(form.PerfectGrid1->item(3, 2)->text().toStdString(), "前回の送信");
        }
        EXPECT_EQ(fmWaitMess, nullptr);
        // Holds for both rounds, so the name is set whether or not the opening was stopped.
        EXPECT_EQ(form.Run.BackupFileName, "cpacc.fbk");
    }
}

// Two ways to fail: the busy menu stops the opening before anything is shown or sent, while a
// refusal by the server comes after the screen has sent its request.
TEST_F(TusinOpening, TheBusyMenuStopsTheOpeningAndAFailedRequestLeavesF12Off) {
    setCommunication(1, 0, "");
    openCompany(1);
    {
        TlsStandIn relay(serverCert, {{infoReply(1, sent(), false)}}, 0, 3000);
        configure(relay.port(), 1);
        // A result of 1 for code 10 tells the screen that the menu is busy. The hook is global and
        // is removed right after the opening, before the checks that may leave the test.
        MenuCallProc = [](int code, const char*) { return code == 10 ? 1 : 0; };
        answering(true);
        TfmDataTusin form;
        form.SetParams({"SyoriType=1"});
        // This word goes into the message, which reads "データ通信処理は行えません".
        form.ProcessWord = "データ通信";
        form.OpenServerInfo();
        MenuCallProc = nullptr;
        ASSERT_EQ(ui.seen.size(), 1u) << ui.texts();
        EXPECT_EQ(ui.seen[0].text, "　\r\n現在メニュー以外の画面を表示中なので、データ通信処理は行えません。\r\n ");
        EXPECT_FALSE(boxes[0].open) << "stopped before the wait box";
        EXPECT_TRUE(codes(relay).empty());
        // No rows at all: the opening stopped before the grid was laid out, whereas a No to the
        // question leaves ten blank ones.
        EXPECT_EQ(form.PerfectGrid1->rowCount(), 0);
    }
    // The server refuses: its message comes while the wait box shows the request running, and
    // with no server information F12 and F5 stay off.
    TlsStandIn relay(serverCert, {{joinLines(statusHead("920"))}}, 0, 60000);
    configure(relay.port(), 1);
    // The answer function set in the block above is still in place and goes on filling boxes, so
    // both lists are emptied for the second run.
    ui.seen.clear();
    boxes.clear();
    TfmDataTusin form;
    form.SetParams({"SyoriType=2"});
    form.OpenServerInfo();
    ASSERT_FALSE(ui.seen.empty());
    ASSERT_TRUE(boxes[0].open) << ui.texts();
    // The first stage has ended and the second is running, one step further than when the question
    // about another operator comes up.
    EXPECT_EQ(boxes[0].step2, "認証チェック　終了");
    EXPECT_EQ(boxes[0].step3, "中継サーバー情報確認　実行中");
    // The refused request is not sent a second time.
    EXPECT_EQ(codes(relay), std::vector<std::string>{"1720"});
    EXPECT_EQ(fmWaitMess, nullptr);
    EXPECT_FALSE(form.F12->isEnabled());
    EXPECT_FALSE(form.F[4]->isEnabled());
}
