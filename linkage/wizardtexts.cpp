/*
 * Builds the Japanese texts of the wizard pages and checks the output file text, working only on
 * the values passed in and keeping no state between calls. Period cells 0-15 are turned into
 * fiscal months through one table, and the confirmation uses the resulting dates for its period
 * line. The file check and the path builder split the text at its last slash in the same way, so
 * they agree on what counts as a bare file name. The path builder does not repeat the check, so
 * run the check first.
 */
#include "linkage/wizardtexts.h"

#include "core/calendar.h"
#include "core/datetext.h"
#include "core/sysfolders.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace linkage {

namespace {

// Fiscal month (1-12) of the period cells 0-15.
constexpr std::array<int, 16> kFiscalMonthOfCell{1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12};

// Cells 3, 7, 11 and 15 repeat the month of the cell before them, so cell 6 and cell 7 both give
// month 6. Clamping keeps the table index valid: -1 reads cell 0 and 20 reads cell 15.
int fiscalMonthOf(int cell) { return kFiscalMonthOfCell[static_cast<std::size_t>(std::clamp(cell, 0, 15))]; }

// Only the first %s is replaced, and the inserted value is not searched again; a pattern without
// %s comes back unchanged.
std::string replaceFirst(std::string pattern, const std::string& value) {
    const std::size_t at = pattern.find("%s");
    if (at != std::string::npos) pattern.replace(at, 2, value);
    return pattern;
}

// The final slash stays in the result, so an empty result means that the text holds no slash at
// all.
std::string folderPart(const std::string& text) {
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

std::string namePart(const std::string& text) {
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace

PageTexts WizardPageTexts(const std::string& productName, const std::string& receiverName, bool commandLine) {
    PageTexts t;
    const std::string quit = "『" + productName + "』が起動している場合は終了してください。";
    const std::string start = "作成を始めるには[次へ]をクリックしてください。";
    if (commandLine) {
        t.memo1a = "『" + productName + "』から『" + receiverName + "』へデータの連動を行います。";
        t.memo1b = quit + "\n\n\n\n\n\n" + start;
    } else {
        t.memo1a = "『" + productName + "』から『" + receiverName + "』へデータを連動させるための\n中間ファイルを作成します。";
        t.memo1b = quit + "\n\n\n\n\n\n\n" + start;
    }
    t.label2a = "連動元となる対象データを「データ選択を開く」ボタンを押して指定します。";
    t.label4a = "連動先となる『" + receiverName + "』で使用する中間ファイルを指定します。";
    return t;
}

// The name row depends on DATATYPE: 1 and 2 label SHOUGOU differently, and other values leave the
// row out, so callers must not rely on fixed row positions.
std::vector<std::pair<std::string, std::string>> DataInfoRows(const TACCINF& a, bool useEra) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("データ区分", a.CodeTypeName.empty() ? a.DataTypeName : a.DataTypeName + "／" + a.CodeTypeName);
    if (a.DATATYPE == 1) rows.emplace_back("会社名", a.SHOUGOU);
    if (a.DATATYPE == 2) rows.emplace_back("データ名", a.SHOUGOU);
    rows.emplace_back("会計年度", std::to_string(a.NENDO) + "期");
    rows.emplace_back("会計期間", FormatPeriodText(a.KISHU, a.KIMATU, useEra));
    return rows;
}

// A text ending in a slash, such as "out/", has no file name and counts as Empty. A bare name has
// no folder and passes, because ExportFilePath later puts it into the documents folder.
ExportFileCheck CheckExportFileText(const std::string& text, const std::string& systemDrive) {
    if (text.empty() || namePart(text).empty()) return ExportFileCheck::Empty;
    const std::string folder = folderPart(text);
    // Both sides get a trailing delimiter, so the drive may be given with or without one. Only
    // files directly in the root match; a subfolder passes.
    if (!folder.empty() && AddTrailingDelimiter(folder) == AddTrailingDelimiter(systemDrive))
        return ExportFileCheck::SystemDriveRoot;
    return ExportFileCheck::Ok;
}

std::string SystemDriveMessage(const std::string& systemDrive) {
    return replaceFirst("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(%s)直下にﾌｧｲﾙは指定できません。", systemDrive) + "\r" +
           "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。" + "\r";
}

// Any slash makes the text count as a path of its own, even a relative one such as "sub/a.txt",
// which is returned unchanged.
std::string ExportFilePath(const std::string& text, const std::string& documentsDir) {
    if (!folderPart(text).empty()) return text;
    return AddTrailingDelimiter(documentsDir) + text;
}

// SimeDate takes the month as an offset from the fiscal start, hence the minus one: cell 4 is
// month 4 and passes 3.
Date PeriodStartDate(int cell, Date fiscalStart, int closingDay) {
    return SimeDate(fiscalMonthOf(cell) - 1, closingDay, fiscalStart);
}

// With lastPeriod 5, end cell 5 reads cell 4 and gives month 4, where the table alone would give
// month 5. With lastPeriod 15 the table already repeats month 12, so no step back is needed.
Date PeriodEndDate(int cell, int lastPeriod, Date fiscalStart, int closingDay) {
    // In a short year the closing cell follows the last month directly: it shows that month.
    const int month = lastPeriod != 15 && cell == lastPeriod ? fiscalMonthOf(cell - 1) : fiscalMonthOf(cell);
    return SimeDate(month - 1, closingDay, fiscalStart);
}

std::vector<std::string> ConfirmationLines(const ConfirmationInput& in) {
    std::vector<std::string> lines;
    lines.push_back("【連動元情報】");
    lines.push_back(" 会社名        : " + in.companyName);
    lines.push_back(in.fiscalYearNumber > 0 ? " 会計年度      : " + std::to_string(in.fiscalYearNumber) + " 期"
                                            : std::string(" 会計年度      : - 期"));
    lines.push_back(" 会計期間      : " + FormatDateTextKanji("yyyy年m月d日", 1, in.fiscalStart, in.useEra) + " ～ " +
                    FormatDateTextKanji("yyyy年m月d日", 1, in.fiscalEnd, in.useEra));
    lines.push_back("");
    lines.push_back("【計算条件】");
    const std::string startText =
        FormatDateTextKanji("yyyy年m月", 1, PeriodStartDate(in.startPeriod, in.fiscalStart, in.closingDay), in.useEra);
    // Cells are compared, not months: cells 2 to 3 of a full year still print a range, though both
    // lie in month 3.
    if (in.startPeriod == in.endPeriod) {
        lines.push_back(" 計算対象期間  : " + startText);
    } else {
        const Date end = PeriodEndDate(in.endPeriod, in.lastPeriod, in.fiscalStart, in.closingDay);
        lines.push_back(" 計算対象期間  : " + startText + " ～ " + FormatDateTextKanji("yy年m月", 1, end, in.useEra));
    }
    lines.push_back(in.taxExcluded == 0 ? " 消費税計算区分: 税込み" : " 消費税計算区分: 税抜き");
    if (!in.commandLine) {
        lines.push_back("");
        lines.push_back("【中間ﾌｧｲﾙ】");
        lines.push_back(" " + ExportFilePath(in.exportFileText, in.documentsDir));
    }
    return lines;
}

}  // namespace linkage
