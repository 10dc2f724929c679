#pragma once
// The frame every update step's script shares, the reader of external step files and the run of
// a written script through isql.
//
// A script lives in a private 0700 folder of its own under the user's temporary folder
// ("vqzdataup.sql", isql's log "vqzdataup.log"); both go when the run is over. isql gets the
// database user and password through ISC_USER / ISC_PASSWORD: the CONNECT line names only the
// database. A failed log is kept in the log folder as "ErrDataup.txt" (the last one) and appended
// to "ErrDataup.log", with the password masked.
#include "dbupdate/updatestep.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dbupdate {

// isql of Debian's firebird3.0-utils, by absolute path so that no search path decides what runs.
inline constexpr const char* kIsqlPath = "/usr/bin/isql-fb";

inline constexpr const char* kScriptName = "vqzdataup.sql";
inline constexpr const char* kLogName = "vqzdataup.log";
inline constexpr const char* kErrorLogName = "ErrDataup";

// A value for a quoted SQL literal: quotes doubled. A value holding a line break cannot be
// spliced and throws std::invalid_argument.
std::string SqlQuoted(std::string_view value);

// "yyyy/mm/dd hh:nn:ss" of now.
std::string NowText();

// The MEMO text of the external-file steps of layouts E and F: date and time, operator code,
// operator name and computer name joined by ","; cut (layout F) to 127 CP932 bytes at a
// character boundary and trimmed.
std::string OperatorMemo(bool cut);

enum class ExternalFile { Read, Missing, Refused };

// Whether a file may be read as a step's script text: it and the folders above it up to the sql
// folder must not be writable by other users.
bool IsTrustedStepFile(const std::filesystem::path& file);

class TUpdateScript {
public:
    // dbKind 0 system database, 1 company database.
    explicit TUpdateScript(int dbKind);
    ~TUpdateScript();
    TUpdateScript(const TUpdateScript&) = delete;
    TUpdateScript& operator=(const TUpdateScript&) = delete;

    // Header comment, empty line, "SET NAMES SJIS_0208;" when asked, and the CONNECT line.
    void BeginFrame(bool setNames);
    // One entry of the body (an entry may hold several lines joined by "\r\n").
    void Add(std::string entry);
    void Add(std::initializer_list<std::string_view> entries);
    // The version row of the step and "COMMIT;" (system: a new VERSION row; company: the one
    // ACCVERSION row).
    void AddVersionRow(const TDbVersion& v, const std::string& memo);
    // Appends the non-empty lines of an external file (CP932 text) in file order.
    ExternalFile AddExternalFile(const std::filesystem::path& file);
    // "EXIT;", save, run; the result code of ExecuteUpdateScript.
    int Run(const TDbVersion& v);

    const std::vector<std::string>& Lines() const { return m_lines; }
    // The folder that holds the script while it runs (empty before Run).
    const std::filesystem::path& WorkFolder() const { return m_folder; }

    // The external file of a step: SqlDir/<version folder>/name.
    static std::filesystem::path StepFile(const TDbVersion& v, const std::string& name);

private:
    int m_dbKind;
    std::vector<std::string> m_lines;
    std::filesystem::path m_folder;
};

// Runs the script "vqzdataup.sql" of workFolder; versionText only names the step in messages.
// 1 when isql ended with status 0 and its log exists and reports no failure; 16 when it failed
// (message, "ErrDataup" logs); 17 when isql could not be started; 18 when the script is missing.
// The script and the log are deleted.
int ExecuteUpdateScript(const std::filesystem::path& workFolder, const std::string& versionText);

// The cause that isql's log gave for the last script that failed (its first error and the lines
// that explain it), empty when the last script ran clean or never ran.
const std::string& LastScriptFailure();

// Appends the lines to "ErrDataup.log" in the log folder.
void AppendUpdateErrorLog(const std::vector<std::string>& lines);

// The log reports a failure: "failed" or "Error" anywhere, or isql's "After line" mark.
bool LogReportsFailure(const std::vector<std::string>& lines);

// Steps whose body is fixed text: the frame, the body, the version row, "EXIT;".
int RunInlineStep(int dbKind, const TDbVersion& v, bool setNames, const std::vector<std::string>& body);

// Medical data: ACCDEF1.DATATYPE 3 with CODETYPE 1, as AccInf holds them for the data set.
bool IsMedicalData();

}  // namespace dbupdate
