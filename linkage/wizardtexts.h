#pragma once
// The texts and checks of the linkage wizard's pages, without widgets: the page texts in both
// start variants, the rows of the chosen data set, the check of the output file and the
// confirmation. The window (TForm1) puts them on its pages.
#include "core/accinf.h"
#include "platform/date.h"

#include <string>
#include <utility>
#include <vector>

namespace linkage {

inline constexpr const char* kNoDataChosenMessage =
    "会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。";
inline constexpr const char* kNoExportFileMessage = "中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r";
inline constexpr const char* kCreatedMessage = "中間ファイルが作成されました。\r";
inline constexpr const char* kCreateFailedMessage = "中間ファイルの作成に失敗しました。\r";
inline constexpr const char* kCancelQuestion =
    "[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r";

struct PageTexts {
    std::string memo1a, memo1b, label2a, label4a;
};
// Page texts for the product and receiver names; commandLine: started by a calling program.
PageTexts WizardPageTexts(const std::string& productName, const std::string& receiverName, bool commandLine);

// The key=value rows of the chosen data set (data kind, company or data name, fiscal year and
// period) from the company settings. useEra: the operator's era-calendar switch.
std::vector<std::pair<std::string, std::string>> DataInfoRows(const TACCINF& accInf, bool useEra);

// The check of the output file text on leaving its page.
enum class ExportFileCheck { Ok, Empty, SystemDriveRoot };
ExportFileCheck CheckExportFileText(const std::string& text, const std::string& systemDrive);
std::string SystemDriveMessage(const std::string& systemDrive);

// Where the file of the text is saved: a bare file name goes into the documents folder.
std::string ExportFilePath(const std::string& text, const std::string& documentsDir);

// What the confirmation shows.
struct ConfirmationInput {
    std::string companyName;
    int fiscalYearNumber = 0;
    Date fiscalStart, fiscalEnd;
    int closingDay = 99;
    int startPeriod = 0;   // the panel's cells 0-15
    int endPeriod = 0;
    int lastPeriod = 15;   // the panel's last cell of the year (its closing period)
    int taxExcluded = 0;
    bool commandLine = false;
    std::string exportFileText;  // the file box (without a command line)
    std::string documentsDir;
    bool useEra = false;
};
std::vector<std::string> ConfirmationLines(const ConfirmationInput& input);

// The period line's dates: the closing date of a period cell's fiscal month; for the end cell,
// the month before when the year is short and the cell is its closing period.
Date PeriodStartDate(int cell, Date fiscalStart, int closingDay);
Date PeriodEndDate(int cell, int lastPeriod, Date fiscalStart, int closingDay);

}  // namespace linkage
