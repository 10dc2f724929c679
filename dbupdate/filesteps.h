#pragma once
// The company steps from 3.0.0 on carry most of their SQL in external files of their version
// folder; the program assembles the script around them in one of six layouts, picks the files by
// the kind of data and the edition, and works on the company database directly before or after
// the script.
//
// Layouts: A no "SET NAMES", version row after the files; B with "SET NAMES", row after the files;
// C row before the files; D like C, every listed file must exist (else 18, nothing run); E like D
// with the operator in the row's MEMO; F like E with the MEMO cut to 127 bytes.
#include "dbupdate/updatestep.h"

#include <functional>
#include <string>
#include <vector>

namespace db { class Statement; }

namespace dbupdate {

// What decides the files of a step besides its list.
struct TStepFacts {
    bool medical = false;  // DATATYPE 3 with CODETYPE 1
    int dataType = 0;
    int codeType = 0;
    int oemType = 0;
    bool found = false;    // 3.0.4: trigger KAMOKUMST_AFTER_UPDATE2 present; 7.0.4: tax code 116 present
    int accountKind = 0;   // 3.0.6: 1 (377 accounts), 2 (567), else 0
};
// The facts of the data set being updated (AccInf, OemType).
TStepFacts CurrentStepFacts();

// The layout of a company file step, and its list of files in array order.
char FileStepLayout(const TDbVersion& v);
std::vector<std::string> ListedStepFiles(const TDbVersion& v);
// The files of the list that the step reads for these facts, in array order.
std::vector<std::string> StepFilesRead(const TDbVersion& v, const TStepFacts& f);

// Lines of a step's own: `head` right after the opening lines of the frame, `afterFiles` after
// the external lines (before the version row in layouts A and B).
struct TStepLines {
    std::vector<std::string> head;
    std::vector<std::string> afterFiles;
};

// Assembles the step's script in its layout and runs it; the result code of the step.
int RunFileStep(const TDbVersion& v, const TStepFacts& f, const TStepLines& lines = {});

// Direct work before a script: connects the company database, runs `work` with a statement of the
// data module's company transaction (started here when inactive and then committed), disconnects.
// An error rolls back what was started here, disconnects and goes on to the caller.
void CompanyWorkBefore(const std::function<void(db::Statement&)>& work);

// Direct work after a script that ran clean: as above, but a failure rolls back what was started
// here, reports "Ver x.y.z のデータベース更新に失敗しました。" and gives kStepPostWorkFailed (19);
// kStepOk otherwise.
int CompanyWorkAfter(const TDbVersion& v, const std::function<void(db::Statement&)>& work);

// Runs each statement by itself (parameter check off), in order.
void ExecuteEach(db::Statement& sql, const std::vector<std::string>& statements);

}  // namespace dbupdate
