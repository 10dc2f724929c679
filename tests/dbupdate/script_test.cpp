// The script frame, the external-file reader and the judgement of isql's log, without a database.
#include "dbupdate/filesteps.h"
#include "dbupdate/updatescript.h"
#include "tests/dbupdate/dbupdatetest.h"

#include "platform/text.h"

#include <sys/stat.h>

using dbupdate::ExternalFile;
using dbupdate::TUpdateScript;
using namespace dbupdatetest;

// Builds update scripts in memory and compares their text, then feeds step files from disk to the
// same script class. The frame tests fill the process-wide SystemDef, so each calls
// resetProcessState() first. A TUpdateScript is made for kind 0, the system database, or kind 1, a
// company's, and the kind decides the CONNECT path and the version statement. The file tests go
// through three layers: AddExternalFile judges one file, StepFilesRead picks names by the facts of
// the data set, and RunFileStep turns a bad file into a result code.
TEST(ScriptFrame, ConnectLineNamesOnlyTheDatabase) {
    resetProcessState();
    SystemDef.DbUser = "ZELMAR";
    SystemDef.DbPassword = "secret";
    SystemDef.SysDir = "/data/sys";
    SystemDef.DataDir = "/data/o'brien";
    SystemDef.PCName = "PC*/1";
    SystemDef.OpKey = 10001;
    // A quote in the folder is doubled inside the SQL string, so o'brien becomes o''brien. In the
    // kind 1 cases the host goes before a colon, and the colon stays even when the host is empty.
    struct Case {
        int kind;
        const char* host;
        bool goGlobal;
        const char* line;
    } cases[] = {
        {0, "", false, "CONNECT '/data/sys/vqaccdef.fdb';"},
        {1, "", true, "CONNECT ':/data/o''brien/vqacc.fdb';"},
        {1, "srv", true, "CONNECT 'srv:/data/o''brien/vqacc.fdb';"},
    };
    for (const auto& c : cases) {
        SystemDef.HostName = c.host;
        SystemDef.GoGlobal = c.goGlobal;
        TUpdateScript s(c.kind);
        s.BeginFrame(c.kind == 1);
        ASSERT_GE(s.Lines().size(), 3u);
        EXPECT_EQ(s.Lines().back(), c.line);
        if (c.kind == 1) {
            EXPECT_EQ(s.Lines()[2], "SET NAMES SJIS_0208;") << "before CONNECT, where isql applies it";
        }
        EXPECT_EQ(s.Lines()[0].find("*/1"), std::string::npos) << "the computer name cannot end the comment";
        EXPECT_NE(s.Lines()[0].find(",10001 */"), std::string::npos) << s.Lines()[0];
        for (const auto& l : s.Lines()) EXPECT_EQ(l.find("secret"), std::string::npos);
        EXPECT_EQ(s.Lines().size(), c.kind == 1 ? 4u : 3u);
    }
    // A line break cannot be escaped by doubling and would split the CONNECT line, so BeginFrame
    // throws.
    SystemDef.DataDir = "/data/a\nb";
    TUpdateScript bad(1);
    EXPECT_THROW(bad.BeginFrame(false), std::invalid_argument);
}

TEST(ScriptFrame, VersionRowsOfBothDatabases) {
    resetProcessState();
    TUpdateScript sys(0), company(1);
    sys.AddVersionRow({8, 0, 2}, "2024/01/02 03:04:05");
    company.AddVersionRow({11, 1, 0}, "a'b");
    // The system database gains a row for each step, while a company keeps one row, REC 1, which
    // is overwritten.
    EXPECT_EQ(sys.Lines(), (std::vector<std::string>{
                               "INSERT INTO VERSION(MAJOR,MINOR1,MINOR2,MEMO) VALUES(8,0,2,'2024/01/02 03:04:05');", "COMMIT;"}));
    EXPECT_EQ(company.Lines(), (std::vector<std::string>{"UPDATE ACCVERSION SET MAJOR=11,MINOR1=1,MINOR2=0,MEMO='a''b'",
                                                         "WHERE REC=1;", "COMMIT;"}));
}

TEST(ScriptFrame, OperatorMemoIsCutTo127BytesAtACharacterBoundary) {
    resetProcessState();
    SystemDef.OpCode = 7;
    SystemDef.PCName = "PC";
    // In CP932 the name alone is 60 + 4 * 2 + 60 = 128 bytes, so the cut is certain whatever
    // stands before it.
    SystemDef.OpName = std::string(60, 'a') + "山田太郎" + std::string(60, 'b');
    const std::string full = dbupdate::OperatorMemo(false);
    EXPECT_NE(full.find(",7," + SystemDef.OpName + ",PC"), std::string::npos);
    const std::string cut = dbupdate::OperatorMemo(true);
    EXPECT_LE(text::toCp932(cut).size(), 127u);
    EXPECT_EQ(full.rfind(cut.substr(0, 40), 0), 0u);
    // The 104 letters must end at byte 126, which leaves 22 bytes before them: ",7," and 19 for a
    // stamp such as 2024/01/02 03:04:05. The character would take bytes 127 and 128, so it is
    // dropped whole.
    SystemDef.OpName = std::string(104, 'x') + "山";  // its double-byte character straddles byte 127
    const std::string split = dbupdate::OperatorMemo(true);
    EXPECT_EQ(split.back(), 'x');
}

TEST(IsqlLog, FailureWordsAndIsqlMarks) {
    // Case matters: "Error" condemns a log and "error" does not.
    struct Case {
        std::vector<std::string> lines;
        bool failed;
    } cases[] = {
        {{"CREATE TABLE T (A INTEGER);"}, false},
        {{"Statement failed, SQLSTATE = 42S02"}, true},
        {{"Error", "x"}, true},  // a short log is judged too
        {{"error in lower case"}, false},
        {{"After line 4 in file vqzdataup.sql"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(dbupdate::LogReportsFailure(c.lines), c.failed) << c.lines[0];
}

class ExternalFiles : public UpdateTest {};

TEST_F(ExternalFiles, EmptyLinesAreDroppedAndFilesOthersCanWriteAreRefused) {
    // A step's folder is its version digits joined: {12, 0, 0} gives 1200.
    const fs::path folder = fs::path(SystemDef.SqlDir) / "1200";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    coretest::spit(folder / "a.sql", "CREATE TABLE X (A INTEGER);\r\n\r\n\r\nCOMMIT;\r\n");
    coretest::spit(folder / "empty.sql", "\r\n\n\r\n");
    TUpdateScript s(1);
    EXPECT_EQ(s.AddExternalFile(TUpdateScript::StepFile({12, 0, 0}, "a.sql")), ExternalFile::Read);
    // A file with nothing but line ends still counts as Read; it just adds no lines.
    EXPECT_EQ(s.AddExternalFile(TUpdateScript::StepFile({12, 0, 0}, "empty.sql")), ExternalFile::Read);
    EXPECT_EQ(s.Lines(), (std::vector<std::string>{"CREATE TABLE X (A INTEGER);", "COMMIT;"}));
    EXPECT_EQ(s.AddExternalFile(TUpdateScript::StepFile({12, 0, 0}, "none.sql")), ExternalFile::Missing);

    ::chmod((folder / "a.sql").c_str(), 0666);
    // The file's own mode is enough for a refusal, although its folder is still 0755.
    EXPECT_EQ(s.AddExternalFile(folder / "a.sql"), ExternalFile::Refused);
    ::chmod((folder / "a.sql").c_str(), 0644);
    ::chmod(folder.c_str(), 0777);
    // Now the file is 0644 again, but whoever can write the folder can replace the file in it.
    EXPECT_EQ(s.AddExternalFile(folder / "a.sql"), ExternalFile::Refused);
    // The step itself refuses the files of a folder others can write, with its message.
    for (const auto& name : dbupdate::ListedStepFiles({12, 0, 0})) coretest::spit(folder / name, "COMMIT;\n");
    // Every listed file exists here, so the code comes from the refusal. It is the same code as
    // for a missing file; only the message tells them apart.
    EXPECT_EQ(dbupdate::RunFileStep({12, 0, 0}, dbupdate::TStepFacts{}), kStepFileMissing);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text,
              "更新ファイル(" + (folder / "vqzup01.sql").string() + ")は他のユーザーが書き込めるフォルダーにあるため使用できません。");
    EXPECT_TRUE(filesIn(SystemDef.WinTempDir).empty());
    ::chmod(folder.c_str(), 0755);
}

TEST_F(ExternalFiles, AMissingListedFileStopsTheStepBeforeAnythingIsWritten) {
    const fs::path folder = fs::path(SystemDef.SqlDir) / "1110";
    fs::create_directories(folder);
    // vqzup02.sql is only for medical data, but every listed file must be there.
    for (const char* name : {"vqzup01.sql", "vqzup03.sql", "vqzup04.sql"}) coretest::spit(folder / name, "COMMIT;\n");
    dbupdate::TStepFacts facts;
    facts.dataType = 1;
    // The facts leave vqzup02.sql out of the files to read, so the failure below can only come
    // from the check over the full list.
    ASSERT_EQ(dbupdate::StepFilesRead({11, 1, 0}, facts), (std::vector<std::string>{"vqzup01.sql", "vqzup03.sql", "vqzup04.sql"}));
    EXPECT_EQ(dbupdate::RunFileStep({11, 1, 0}, facts), kStepFileMissing);
    EXPECT_TRUE(filesIn(SystemDef.WinTempDir).empty());
    EXPECT_TRUE(ui.shown.empty()) << "a missing step file shows no message of its own";
}
