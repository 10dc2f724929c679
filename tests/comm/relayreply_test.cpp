/*
 * Checks how replies of the relay host are read, without any network: ScriptLines hands out
 * prepared lines and counts what is left. The format has no separators, so a value is found by its
 * line number and its column behind a key of fixed width. The tests therefore cover short lines,
 * lines missing at the end, and the step from slot to slot, where one line too few or too many
 * would shift all that follows.
 */
#include "comm/relayreply.h"
#include "core/calendar.h"
#include "tests/comm/relayfixture.h"

#include <gtest/gtest.h>

using namespace comm;
using namespace commtest;

TEST(RelayReplyTest, FieldsOfShortLinesAreShortOrEmpty) {
    // Columns count from 1: the key fills 1 to 10 and the status starts at 11. Text that ends
    // early gives what is there and does not throw.
    EXPECT_EQ(midText("RESULTCODE000", 11, 3), "000");
    EXPECT_EQ(midText("RESULTCODE00", 11, 3), "00");
    EXPECT_EQ(midText("RESULT", 11, 3), "");
    EXPECT_EQ(midText("", 1, 3), "");
    EXPECT_EQ(restText("FTPHOSTftp.x", 8), "ftp.x");
    EXPECT_EQ(restText("FTPHOST", 8), "");
    EXPECT_EQ(restText("FTP", 8), "");
    // The separators are put in whatever the input holds, so missing parts leave them standing
    // alone: year and month are there, day and time are empty.
    EXPECT_EQ(relayTimeText("2025-05"), "2025/05/ ");
    EXPECT_EQ(compactTimeText(""), "// :");
}

TEST(RelayReplyTest, StatusIsCountedFromTheFirstNonEmptyLine) {
    ScriptLines a(statusHead("000"));
    ReplyHead h = readStatusReply(a);
    EXPECT_EQ(h.status, "000");
    // The two empty lines in front are dropped before counting, so lines[0] is the HTTP line and
    // the status is found in line five.
    EXPECT_EQ(h.lines[0], "HTTP/1.1 200 OK");
    EXPECT_EQ(a.left(), 0u);

    // Status line shorter than its layout: the characters present, reported as a server error.
    ScriptLines b({"HTTP/1.0 200 OK", "", "", "", "RESULTCODE9"});
    EXPECT_EQ(readStatusReply(b).status, "9");

    ScriptLines c({"", "HTTP/1.0 200 OK", "X: y"});
    // Too few lines is an error, unlike a line that is too short, which just yields a shorter
    // value.
    EXPECT_THROW(readStatusReply(c), ReplyError);
    ScriptLines empty({"", "", ""});
    EXPECT_THROW(readStatusReply(empty), ReplyError);
}

TEST(RelayReplyTest, TimeReplyHasTheTimeInLineFiveAndTheStatusInLineSix) {
    std::vector<std::string> l = {"", "HTTP/1.1 200 OK", "A: 1", "B: 2", "", keyed("UPTIME", 7, "2025-05-11 10:45:07"),
                                  keyed("RESULTCODE", 10, "000")};
    ScriptLines in(l);
    ReplyHead h = readTimeReply(in);
    EXPECT_EQ(h.timeValue, "2025-05-11 10:45:07");
    EXPECT_EQ(h.status, "000");
    // Two families of formatters: relayTimeText takes text that already has separators and
    // exchanges them, compactTimeText takes bare digits and inserts them. The Full forms keep the
    // seconds.
    EXPECT_EQ(relayTimeTextFull(h.timeValue), "2025/05/11 10:45:07");
    EXPECT_EQ(compactTimeTextFull("20250511104507"), "2025/05/11 10:45:07");
    EXPECT_EQ(compactTimeText("202505111045"), "2025/05/11 10:45");
}

TEST(RelayReplyTest, RelayServerInformationSkipsTheLinesOfAFreeSlot) {
    std::vector<SlotLines> slots(10);
    for (int i = 0; i < 10; ++i) slots[i].name = "会社" + std::to_string(i + 1);
    slots[3].name = "";                          // slot 4 free: its lines are still consumed
    slots[4].nendo = "15";
    slots[4].password = "pw5";
    slots[5].recv = "2025-05-10 09:30:15";       // not later than sent: "-"
    slots[6].recv = "0000-00-00 00:00:00";       // earlier as text: "-" as well
    slots[7].send = "0000-00-00 00:00:00";
    slots[7].recv = "0000-01-01 00:00:00";       // later, but year 0000: "-"
    TRelayServerInfo info;
    // Old values put in beforehand show which fields the reader leaves alone.
    info.Slots[5].RecvTime = "kept";
    info.Slots[3].Nendo = "old";
    ScriptLines in(serverInfoBody("ftp.example.jp", slots, false));
    // Code 1720 means nine lines a slot, so the body has 3 + 10 * 9 = 93 lines, and reading must
    // use up exactly these.
    readServerInfo(in, "1720", false, info);
    EXPECT_EQ(in.left(), 0u);

    EXPECT_EQ(info.FtpHost, "ftp.example.jp");
    EXPECT_EQ(info.FtpPassword, "ftp-secret");
    const TRelaySlotInfo& s1 = info.Slots[0];
    EXPECT_EQ(s1.DataName, "会社1");
    EXPECT_EQ(s1.Nendo, "12");
    EXPECT_EQ(s1.KishuText, "2024/04/01 00:00");
    EXPECT_EQ(s1.KishuDisp, "2024/04/01 00:00");
    EXPECT_EQ(s1.KimatuText, "2025/03/31 00:00");
    EXPECT_EQ(s1.SendTime, "2025/05/10 09:30");
    EXPECT_EQ(s1.RecvTime, "2025/05/11 10:45");
    EXPECT_EQ(s1.RecvDisp, "2025/05/11 10:45");
    EXPECT_EQ(s1.SlotPassword, "slotpw");
    EXPECT_EQ(s1.DataVersion, "0301");
    EXPECT_TRUE(s1.UseStatus.empty());

    EXPECT_TRUE(info.Slots[3].isFree());
    EXPECT_EQ(info.Slots[3].Nendo, "old");  // a free slot gets nothing but its name
    EXPECT_EQ(info.Slots[4].DataName, "会社5");
    EXPECT_EQ(info.Slots[4].Nendo, "15");
    EXPECT_EQ(info.Slots[4].SlotPassword, "pw5");
    EXPECT_EQ(info.Slots[5].RecvDisp, "-");
    // With no valid receive time only the display text is set to "-"; RecvTime is not written at
    // all.
    EXPECT_EQ(info.Slots[5].RecvTime, "kept");
    EXPECT_EQ(info.Slots[6].RecvDisp, "-");
    EXPECT_EQ(info.Slots[7].RecvDisp, "-");
    EXPECT_EQ(info.Slots[9].DataName, "会社10");
}

TEST(RelayReplyTest, CloudServerInformationHasTenLinesASlot) {
    std::vector<SlotLines> slots(10);
    slots[0].name = "共有会社";
    slots[0].use = "2";
    slots[1].name = "未使用会社";
    slots[1].recv = "0000-00-00 00:00:00";
    slots[1].send = "2025-06-01 08:05:09";
    TRelayServerInfo info;
    ScriptLines in(serverInfoBody("ftp.example.jp", slots, true));
    // Code 1723 selects ten lines a slot, the tenth being the use status.
    readServerInfo(in, "1723", false, info);
    EXPECT_EQ(in.left(), 0u);
    EXPECT_EQ(info.Slots[0].UseStatus, "2");
    EXPECT_EQ(info.Slots[0].RecvDisp, "2025/05/11 10:45");
    EXPECT_EQ(info.Slots[0].LastUpdateFull, "2025/05/10 09:30:15");
    // Differs from the relay form: RecvTime is stored even when it is all zeros, and only the
    // display shows "-".
    EXPECT_EQ(info.Slots[1].RecvTime, "0000/00/00 00:00");
    EXPECT_EQ(info.Slots[1].RecvDisp, "-");
    // Taken from the send time, seconds included, not from the receive time.
    EXPECT_EQ(info.Slots[1].LastUpdateFull, "2025/06/01 08:05:09");
    for (int i = 2; i < 10; ++i) EXPECT_TRUE(info.Slots[i].isFree());

    // The same reply read as relay blocks runs out of step and ends early: the caller fails.
    std::vector<std::string> shortBody = serverInfoBody("f", slots, false);
    shortBody.resize(shortBody.size() - 5);
    ScriptLines cut(shortBody);
    TRelayServerInfo other;
    EXPECT_THROW(readServerInfo(cut, "1720", false, other), ReplyError);
}

TEST(RelayReplyTest, EraDisplayFormsKeepTheTimeOfSendAndReceive) {
    // The era table must be filled before any display text is made.
    BuildDefaultGengoTable();
    std::string send = relayDisplayText("2025/05/10 09:30", true, true);
    EXPECT_NE(send, "2025/05/10 09:30");
    EXPECT_EQ(send.substr(send.size() - 6), " 09:30");
    // 2025 is the seventh year of Reiwa, hence 07. The last argument decides whether the time
    // stays behind the date.
    EXPECT_NE(send.find("07/05/10"), std::string::npos) << send;
    std::string kishu = relayDisplayText("2024/04/01 00:00", true, false);
    EXPECT_NE(kishu.find("06/04/01"), std::string::npos) << kishu;
    EXPECT_EQ(kishu.find("00:00"), std::string::npos);
}
