// The pure rules of the communication screen: version labels, the merged-kind refusal, the lines
// of the difference box, the version threshold of the cloud-share line, the data-list table of a
// path, and the slot grid's layouts from a canned slot table.
#include "comm/tusinchecks.h"
#include "comm/tusindatalist.h"
#include "comm/tusinslots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;

// With a minor part of 0 the label is the major number plus 8, so 12 gives "20版" and 1 gives
// "09版", padded to two digits, while 0 gives a bare "8版". The pairs 11.1 and 6.1 have labels of
// their own, and 12.3 falls back to the plain number. The special pairs must be tested before the
// plain number, or 11.1 would read "11.1".
TEST(TusinVersionLabel, FollowsTheFirstRuleThatFits) {
    struct Case {
        int major, minor;
        const char* label;
    } cases[] = {{11, 1, "19消改版"}, {6, 1, "14消改版"}, {12, 3, "12.3"}, {12, 0, "20版"},
                 {0, 0, "8版"},      {1, 0, "09版"},     {2, 0, "10版"},  {11, 0, "19版"}};
    for (const auto& c : cases) EXPECT_EQ(GetVersionLabel(c.major, c.minor), c.label) << c.major << "." << c.minor;
    // A slot holds its version as four characters, two for each part: "1101" is 11 and 1. Four
    // blanks give no label at all; read as zeros they would give "8版".
    EXPECT_EQ(SlotVersionLabel("1101"), "19消改版");
    EXPECT_EQ(SlotVersionLabel("1200"), "20版");
    EXPECT_EQ(SlotVersionLabel("    "), "");
}

// An empty text means the data may be restored. A refusal comes only when the current kind is 1 or
// 2 and the received kind is another one; with a current kind of 0 or 10 the received kind does
// not matter.
TEST(TusinGassanCheck, RefusesOnlyKindsThatDoNotFitAMergedDataSet) {
    struct Case {
        int current, received;
        const char* text;
    } cases[] = {
        {1, 0, "現在の処理データは、合算データですが、受信したデータは、通常データなので、復元出来ません。"},
        {1, 2, "現在の処理データは、合算データですが、受信したデータは、合算本支店データなので、復元出来ません。"},
        {1, 10, "現在の処理データは、合算データですが、受信したデータは、分散データなので、復元出来ません。"},
        {2, 0, "現在の処理データは、合算本支店データですが、受信したデータは、通常データなので、復元出来ません。"},
        {2, 1, "現在の処理データは、合算本支店データですが、受信したデータは、合算データなので、復元出来ません。"},
        {2, 10, "現在の処理データは、合算本支店データですが、受信したデータは、分散データなので、復元出来ません。"},
        {1, 1, ""}, {2, 2, ""}, {0, 10, ""}, {0, 1, ""}, {10, 2, ""},
    };
    // The current kind goes first. The order counts: (1, 0) is refused but (0, 1) is not.
    for (const auto& c : cases)
        EXPECT_EQ(GassanRefusalText(c.current, c.received), c.text) << c.current << " <- " << c.received;
}

TEST(TusinDataCompare, ListsEveryDifferenceWithBothSides) {
    TDataInfomationRec src, dst;
    src.Shougou = "受信商事";
    dst.Shougou = "現在商事";
    // Equal on both sides, so the expected list has no lines about the start of the period.
    src.Kishu = dst.Kishu = "2024/04/01";
    src.Kimatu = "2025/03/31";
    dst.Kimatu = "2025/02/28";
    // The count is reported because it would fall from 1234 to 999. The number gets its thousands
    // separator only where it has one: "999 件" but "1,234 件".
    src.TotalSiwake = 999;
    dst.TotalSiwake = 1234;
    EXPECT_THAT(DataInfoDifferences("復元", src, dst, false),
                ElementsAre("会社名に違いがありました。", "　【復元元】：受信商事", "　【復元先】：現在商事",
                            "期末に違いがありました。", "　【復元元】：2025/03/31", "　【復元先】：2025/02/28",
                            "仕訳件数(修正・削除仕訳含む)が減っています。", "　【復元元】：999 件",
                            "　【復元先】：1,234 件"));
    // Copying the whole record removes every other difference, so the empty result depends on the
    // count alone: 999 against 998 is a gain, not a loss.
    dst = src;
    dst.TotalSiwake = 998;  // the copy holds more entries: no difference
    EXPECT_TRUE(DataInfoDifferences("復元", src, dst, false).empty());
}

// Each difference yields three lines: a heading, the source and the target. Kind 0 or version
// 0.0.0 on one side means not told and is passed over, while an unlisted kind such as 7 is still
// reported, as "不明".
TEST(TusinDataCompare, NamesAnotherDataKindAndAnOlderVersion) {
    struct Version {
        int major, minor1, minor2;
    };
    struct Case {
        const char* what;
        int sourceKind, targetKind;
        // Compared as numbers, from the major part down: 9.0.0 is older than 12.0.0, though as
        // text it would sort after it, and 12.1.0 is newer than 12.0.5 despite its smaller last
        // part.
        Version source, target;
        std::vector<std::string> lines;
    } cases[] = {
        {"a medical corporation's over a corporation's", 3, 1, {12, 0, 0}, {12, 0, 0},
         {"データ種別に違いがありました。", "　【復元元】：医療法人", "　【復元先】：法人"}},
        {"a sole proprietor's over a medical corporation's", 2, 3, {12, 0, 0}, {12, 0, 0},
         {"データ種別に違いがありました。", "　【復元元】：個人", "　【復元先】：医療法人"}},
        {"a kind the system does not know", 7, 1, {12, 0, 0}, {12, 0, 0},
         {"データ種別に違いがありました。", "　【復元元】：不明", "　【復元先】：法人"}},
        {"an older version", 1, 1, {9, 0, 0}, {12, 0, 0},
         {"データバージョンが古くなっています。", "　【復元元】：Ver9.0.0", "　【復元先】：Ver12.0.0"}},
        {"an older release of the same version", 1, 1, {12, 0, 1}, {12, 0, 2},
         {"データバージョンが古くなっています。", "　【復元元】：Ver12.0.1", "　【復元先】：Ver12.0.2"}},
        {"both", 3, 1, {11, 2, 0}, {12, 0, 0},
         {"データ種別に違いがありました。", "　【復元元】：医療法人", "　【復元先】：法人", "データバージョンが古くなっています。",
          "　【復元元】：Ver11.2.0", "　【復元先】：Ver12.0.0"}},
        {"a newer version", 1, 1, {12, 1, 0}, {12, 0, 5}, {}},
        {"a kind one side does not tell", 0, 1, {12, 0, 0}, {12, 0, 0}, {}},
        {"a version one side does not tell (a relay send's 0.0.0)", 1, 1, {0, 0, 0}, {12, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        TDataInfomationRec src, dst;
        // Name and period are the same on both sides, so any line in the result comes from the
        // kind or the version.
        src.Shougou = dst.Shougou = "現在商事";
        src.Kishu = dst.Kishu = "2024/04/01";
        src.Kimatu = dst.Kimatu = "2025/03/31";
        src.DataKbn = c.sourceKind;
        dst.DataKbn = c.targetKind;
        src.VerMajor = c.source.major, src.VerMinor1 = c.source.minor1, src.VerMinor2 = c.source.minor2;
        dst.VerMajor = c.target.major, dst.VerMinor1 = c.target.minor1, dst.VerMinor2 = c.target.minor2;
        // The whole list is compared, order included: in the case "both" the lines on the kind
        // stand before those on the version.
        EXPECT_EQ(DataInfoDifferences("復元", src, dst, false), c.lines) << c.what;
    }
}

// 11.0.0 itself is not newer, and 10.9.9 shows that high lower parts do not make up for a smaller
// major part.
TEST(TusinCloudLine, NewerThan11MeansAboveVersion11_0_0) {
    EXPECT_FALSE(NewerThan11(11, 0, 0));
    EXPECT_FALSE(NewerThan11(10, 9, 9));
    EXPECT_TRUE(NewerThan11(11, 0, 1));
    EXPECT_TRUE(NewerThan11(11, 1, 0));
    EXPECT_TRUE(NewerThan11(12, 0, 0));
}

// The data folder is recognised with either separator and in either letter case. A folder whose
// name merely begins that way, DATA01 or database, leads to the other table.
TEST(TusinDataList, TheTableFollowsTheStandardDataFolderNotACharacterPosition) {
    EXPECT_EQ(TusinListTableOfPath("/var/lib/Zelmar/Zaimu/data/0001"), "DATALIST");
    EXPECT_EQ(TusinListTableOfPath("C:\\ZELMARZAIMU\\DATA\\0001"), "DATALIST");
    EXPECT_EQ(TusinListTableOfPath("/srv/place/DATA01/0001"), "DATALIST_EX");
    EXPECT_EQ(TusinListTableOfPath("/srv/database/0001"), "DATALIST_EX");
}

namespace {

// Slots 0, 3 and 5 are filled and the rest stay at their defaults, so one table covers filled,
// empty and unreadable rows. Indexes count from 0, the numbers shown in the grid from 1.
comm::TRelayServerInfo cannedSlots() {
    comm::TRelayServerInfo info;
    auto& a = info.Slots[0];
    a.DataName = "テスト商事";
    a.Nendo = "5";
    a.KishuDisp = "2024/04/01 00:00";
    a.KimatuDisp = "2025/03/31 00:00";
    a.SendDisp = "2025/05/01 10:00";
    a.RecvDisp = "-";
    a.SlotPassword = "ABC123";
    a.DataVersion = "1200";
    a.UseStatus = "2";
    a.RecvTime = a.RecvDisp = "2025/05/02 09:00";
    auto& b = info.Slots[3];
    b.DataName = "サンプル";
    b.Nendo = "2";
    b.KishuDisp = "2023/01/01 00:00";
    b.KimatuDisp = "2023/12/31 00:00";
    b.SendDisp = "2024/02/01 08:30";
    b.RecvDisp = "-";
    b.DataVersion = "1101";
    b.UseStatus = "1";
    // The name is set on purpose: the cloud row must come out blank because of the status, not
    // because there was nothing to show.
    info.Slots[5].DataName = "壊れた領域";
    info.Slots[5].UseStatus = "9";
    return info;
}

}  // namespace

TEST(TusinSlotList, RelayLayoutFillsTheSlotsThatHoldData) {
    const auto l = SlotListLayout(2, cannedSlots(), 0, 0x123456, 0x654321);
    ASSERT_TRUE(l.Applies);
    EXPECT_EQ(l.Caption, "データ受信");
    // Neither colour equals one of the last two arguments, so a layout that merely handed those on
    // would fail here.
    EXPECT_EQ(l.BackColor, 0xFFFFFF);
    EXPECT_EQ(l.OddRowBackColor, 0xFFD9BB);
    // An assertion that stops the test, since the lines below index into the rows.
    ASSERT_EQ(l.Rows.size(), 10u);
    // The period loses its times, "2024/04/01 00:00" becoming "2024/04/01", while the send and
    // receive columns keep theirs.
    EXPECT_THAT(l.Rows[0], ElementsAre("1", "テスト商事", "5期", "2024/04/01 ～ 2025/03/31",
                                       "2025/05/01 10:00", "2025/05/02 09:00", "20版", ""));
    EXPECT_THAT(l.Rows[1], ElementsAre("2", "", "", "", "", "", "", ""));
    EXPECT_EQ(l.Rows[3][6], "19消改版");
    EXPECT_EQ(l.Columns[6].Header, "バージョン");
    // The eighth column is hidden by its width of 0, yet each row still carries a cell for it.
    EXPECT_EQ(l.Columns[7].Width, 0);
    const auto f12 = FKeyCaptions(2);
    EXPECT_EQ(f12.back(), "F12:実  行");
}

TEST(TusinSlotList, CloudLayoutShowsUseStatusAndFocusesTheOwnArea) {
    const auto l = SlotListLayout(25, cannedSlots(), 4, 0, 0);
    ASSERT_TRUE(l.Applies);
    EXPECT_TRUE(l.ClearLabel);
    EXPECT_EQ(l.HelpPage, "cloudshare_sel.html");
    EXPECT_EQ(l.CurrentAreaName, "サンプル");
    // The own area is passed counted from 1, so area 4 is row 4 - 1 = 3.
    EXPECT_EQ(l.FocusRow, 3);
    EXPECT_EQ(l.FocusColumn, 1);
    EXPECT_EQ(l.Columns[1].Header, "状況");
    EXPECT_FALSE(l.Columns[1].Left);
    EXPECT_TRUE(l.Columns[2].Left);
    // An area in use shows its receive time and a dash in place of its send time, although the
    // slot has one. The free area in row 3 shows its send time instead.
    EXPECT_THAT(l.Rows[0], ElementsAre("1", "使用中", "テスト商事", "5期", "2024/04/01 ～ 2025/03/31",
                                       "2025/05/02 09:00", "-", "20版"));
    EXPECT_THAT(l.Rows[3], ElementsAre("4", "未使用", "サンプル", "2期", "2023/01/01 ～ 2023/12/31", "-",
                                       "2024/02/01 08:30", "19消改版"));
    EXPECT_THAT(l.Rows[5], ElementsAre("6", "", "", "", "", "", "", ""));  // neither status: blank
    // With no own area (0) the focus goes to the first row, not to row -1.
    EXPECT_EQ(SlotListLayout(26, cannedSlots(), 0, 0, 0).FocusRow, 0);
    EXPECT_EQ(FKeyCaptions(25)[4], "F4: 解除");
}

// Type 8 ignores the ten slots and has three fixed rows. Type 3 has no slot grid, which the caller
// learns from Applies.
TEST(TusinSlotList, CashBookCheckHasThreeLabelledRowsAndNoF12) {
    const auto l = SlotListLayout(8, cannedSlots(), 0, 0, 0);
    ASSERT_EQ(l.Rows.size(), 3u);
    EXPECT_FALSE(l.F12Visible);
    EXPECT_EQ(l.Columns[0].Header, "処理");
    EXPECT_EQ(l.Rows[2][0], "全送信");
    EXPECT_FALSE(SlotListLayout(3, cannedSlots(), 0, 0, 0).Applies);
}
