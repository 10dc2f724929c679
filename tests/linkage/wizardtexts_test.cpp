// The wizard's texts and checks without a window: the confirmation, the period line of full and
// short years, the output-file check and the rows of the chosen data set.
#include "core/accrecord.h"
#include "core/calendar.h"
#include "linkage/wizardtexts.h"

#include <gtest/gtest.h>

using namespace linkage;

namespace {

// Checks the texts the linkage wizard shows and the checks it makes, all through plain functions
// that need no window. A ConfirmationInput or TACCINF is filled by hand, passed in, and the
// returned lines are compared whole or by index. Most confirmation tests start from the same
// full-year company and change only the fields they are about. The period cells matter most: a
// full year has cells 0 to 15, the twelve months plus one extra cell after each quarter.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

ConfirmationInput corporation() {
    ConfirmationInput in;
    in.companyName = "株式会社デモ商事";
    in.fiscalYearNumber = 12;
    in.fiscalStart = ymd(2024, 4, 1);
    in.fiscalEnd = ymd(2025, 3, 31);
    // A closing day of 99 stands for the end of the month, as the expected dates 30 April and 31
    // March below show.
    in.closingDay = 99;
    in.startPeriod = 0;
    in.endPeriod = 15;
    in.lastPeriod = 15;
    in.exportFileText = "/work/out/a.xml";
    in.documentsDir = "/home/u/Documents";
    return in;
}

}  // namespace

TEST(Confirmation, AsWritten) {
    // Months and days are padded to two columns, as in " 4月 1日", and the end of the calculated
    // period shows only the last two digits of its year.
    const std::vector<std::string> want{
        "【連動元情報】",
        " 会社名        : 株式会社デモ商事",
        " 会計年度      : 12 期",
        " 会計期間      : 2024年 4月 1日 ～ 2025年 3月31日",
        "",
        "【計算条件】",
        " 計算対象期間  : 2024年 4月 ～ 25年 3月",
        " 消費税計算区分: 税込み",
        "",
        "【中間ﾌｧｲﾙ】",
        " /work/out/a.xml",
    };
    EXPECT_EQ(ConfirmationLines(corporation()), want);
}

TEST(Confirmation, Variants) {
    ConfirmationInput in = corporation();
    in.endPeriod = 0;
    in.taxExcluded = 1;
    in.fiscalYearNumber = 0;
    in.exportFileText = "a.xml";
    std::vector<std::string> lines = ConfirmationLines(in);
    // Year number 0 is shown as a dash instead of a zero.
    EXPECT_EQ(lines[2], " 会計年度      : - 期");
    EXPECT_EQ(lines[6], " 計算対象期間  : 2024年 4月") << "one date when start and end are equal";
    EXPECT_EQ(lines[7], " 消費税計算区分: 税抜き");
    EXPECT_EQ(lines.back(), " /home/u/Documents/a.xml") << "a bare name is saved in the documents folder";

    // Started by a calling program: no file part.
    in.commandLine = true;
    lines = ConfirmationLines(in);
    // The eleven lines lose the blank line, the file heading and the path, which leaves eight.
    EXPECT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.back(), " 消費税計算区分: 税抜き");

    // The adjustment period after June shows June, the quarter's last month.
    in = corporation();
    in.endPeriod = 3;
    EXPECT_EQ(ConfirmationLines(in)[6], " 計算対象期間  : 2024年 4月 ～ 24年 6月");
}

TEST(Confirmation, ShortYearEndingOnItsClosingPeriod) {
    // Six months, closing on the 20th: the closing cell follows the sixth month's cell.
    ConfirmationInput in = corporation();
    in.fiscalStart = ymd(2024, 4, 21);
    in.fiscalEnd = ymd(2024, 10, 20);
    in.closingDay = 20;
    in.lastPeriod = 7;
    in.endPeriod = 7;
    EXPECT_EQ(PeriodEndDate(7, 7, in.fiscalStart, 20), ymd(2024, 10, 20));
    // Cell 0 runs from 21 April to its closing on 20 May and is named after the month it closes
    // in, so the line starts with May although the year starts in April.
    EXPECT_EQ(ConfirmationLines(in)[6], " 計算対象期間  : 2024年 5月 ～ 24年10月");
    // In a full year the closing cell is the twelfth month's.
    EXPECT_EQ(PeriodEndDate(15, 15, ymd(2024, 4, 1), 99), ymd(2025, 3, 31));
    // The start date of a period is its closing day as well: 30 April for cell 0, not 1 April.
    EXPECT_EQ(PeriodStartDate(0, ymd(2024, 4, 1), 99), ymd(2024, 4, 30));
}

TEST(ExportFile, TheChecksOfTheFilePage) {
    const std::pair<const char*, ExportFileCheck> cases[] = {
        {"", ExportFileCheck::Empty},
        {"/tmp/", ExportFileCheck::Empty},
        {"/a.xml", ExportFileCheck::SystemDriveRoot},
        {"/tmp/a.xml", ExportFileCheck::Ok},
        {"a.xml", ExportFileCheck::Ok},
        {"sub/a.xml", ExportFileCheck::Ok},
    };
    // The second argument is the system drive's root. Only a file directly below it is refused for
    // its place; "/tmp/" counts as empty because no file name follows the last slash.
    for (const auto& [text, check] : cases) EXPECT_EQ(CheckExportFileText(text, "/"), check) << text;
    EXPECT_EQ(SystemDriveMessage("/"),
              "ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r");
    EXPECT_EQ(ExportFilePath("a.xml", "/home/u/Documents"), "/home/u/Documents/a.xml");
    EXPECT_EQ(ExportFilePath("/x/a.xml", "/home/u/Documents"), "/x/a.xml");
}

TEST(DataInfo, RowsByDataKind) {
    TACCINF a;
    a.DATATYPE = 1;
    a.DataTypeName = "法人";
    a.CodeTypeName = "一般";
    a.SHOUGOU = "株式会社デモ商事";
    a.NENDO = 12;
    a.KISHU = ymd(2024, 4, 1);
    a.KIMATU = ymd(2025, 3, 31);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(DataInfoRows(a, false), (Rows{{"データ区分", "法人／一般"},
                                            {"会社名", "株式会社デモ商事"},
                                            {"会計年度", "12期"},
                                            {"会計期間", "2024/04/01 ～ 2025/03/31"}}));
    // Kind 2 changes the label of the name row, and with no code type the separator "／" has to go
    // too, leaving just "法人".
    a.DATATYPE = 2;
    a.CodeTypeName.clear();
    EXPECT_EQ(DataInfoRows(a, false)[0].second, "法人");
    EXPECT_EQ(DataInfoRows(a, false)[1].first, "データ名");
    a.DATATYPE = 3;
    EXPECT_EQ(DataInfoRows(a, false).size(), 3u) << "no name row for other kinds";
}

TEST(PageTexts, BothStarts) {
    const PageTexts plain = WizardPageTexts("ゼルマー財務", "内訳概況書のザルフェ（内訳書）", false);
    EXPECT_EQ(plain.memo1a, "『ゼルマー財務』から『内訳概況書のザルフェ（内訳書）』へデータを連動させるための\n中間ファイルを作成します。");
    EXPECT_EQ(plain.memo1b, "『ゼルマー財務』が起動している場合は終了してください。\n\n\n\n\n\n\n作成を始めるには[次へ]をクリックしてください。");
    EXPECT_EQ(plain.label4a, "連動先となる『内訳概況書のザルフェ（内訳書）』で使用する中間ファイルを指定します。");
    const PageTexts called = WizardPageTexts("ゼルマー財務", "内訳概況書のザルフェ（内訳書）", true);
    EXPECT_EQ(called.memo1a, "『ゼルマー財務』から『内訳概況書のザルフェ（内訳書）』へデータの連動を行います。");
    // The called start is one line shorter in both memos: no break inside the first text, and six
    // line breaks instead of seven in the second.
    EXPECT_EQ(called.memo1b, "『ゼルマー財務』が起動している場合は終了してください。\n\n\n\n\n\n作成を始めるには[次へ]をクリックしてください。");
}
