/*
 * Runs the company steps whose SQL sits in external files. A rule table gives each step a layout
 * letter, its file names and one rule letter per file; the facts of the data set then decide which
 * of those files go into the script. RunFileStep checks the files, assembles frame, own lines,
 * files and version row in the order the layout asks for, and runs the result. Work done straight
 * on the company database goes through CompanyWork, which holds connection, statement and
 * transaction for one call and lets go of them in its destructor.
 */
#include "dbupdate/filesteps.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "core/queryfactory.h"
#include "db/error.h"
#include "db/statement.h"
#include "dbupdate/updatescript.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace dbupdate {

namespace {

// One step's file rules: a letter per listed file, in array order.
//   E every data set, N only non-medical data, M only medical data,
//   T 3.0.4: only when KAMOKUMST_AFTER_UPDATE2 is missing, X 7.0.4: only without tax code 116,
//   1 / 2 3.0.6: only for account kind 1 / 2, O 5.0.0: only in a partner edition (OemType not 0),
//   P 5.0.5: OemType neither 1 nor 2 and DATATYPE neither 2 nor 3,
//   Q 5.0.5: OemType not 0 and DATATYPE neither 2 nor 3.
struct TRule {
    TDbVersion v;
    char layout;
    std::vector<std::string> files;  // empty: vqzup01.sql ... in the count of `rules`
    // The letter at index i belongs to the file at index i, so a step with its own `files` needs
    // exactly as many letters as names: 8.0.2 has seven of each, and its "ENNMMEE" starts with the
    // E for vqzup07.sql.
    const char* rules;
};

const std::vector<TRule>& Rules() {
    static const std::vector<TRule> rules{
        {{3, 0, 0}, 'A', {}, "EEEEEEEEEE"},
        {{3, 0, 1}, 'A', {}, "E"},
        {{3, 0, 3}, 'A', {}, "MMMMMM"},
        {{3, 0, 4}, 'A', {}, "EEET"},
        {{3, 0, 6}, 'B', {}, "12"},
        {{3, 0, 7}, 'B', {}, "EMMMMMME"},
        {{4, 0, 0}, 'B', {}, "ENNMMENNM"},
        {{4, 0, 2}, 'B', {}, "ENEEEE"},
        {{5, 0, 0}, 'B', {}, "MNMEEEEEONE"},
        {{5, 0, 2}, 'B', {}, "NM"},
        {{5, 0, 5}, 'C', {}, "ENMPQ"},
        {{6, 0, 0}, 'C', {}, "EENNNNNNNMMMMMENME"},
        {{6, 1, 0}, 'C', {}, "EEENM"},
        {{6, 1, 3}, 'C', {}, "EMNEENE"},
        {{7, 0, 0}, 'C', {}, "NNNMMMMNMEN"},
        {{7, 0, 2}, 'C', {}, "EE"},
        {{7, 0, 3}, 'D', {}, "MEE"},
        {{7, 0, 4}, 'D', {"vqzup70201.sql", "vqzup70202.sql", "vqzup01.sql", "vqzup02.sql", "vqzup03.sql", "vqzup04.sql"},
         "XXEENM"},
        {{8, 0, 0}, 'D', {}, "EEEEEE"},
        {{8, 0, 2}, 'D', {"vqzup07.sql", "vqzup01.sql", "vqzup02.sql", "vqzup03.sql", "vqzup04.sql", "vqzup05.sql", "vqzup06.sql"},
         "ENNMMEE"},
        {{8, 0, 3}, 'D', {}, "N"},
        {{9, 0, 0}, 'D', {}, "EEENM"},
        {{9, 0, 1}, 'D', {}, "E"},
        {{9, 0, 2}, 'D', {}, "EEMME"},
        {{9, 0, 3}, 'D', {}, "NM"},
        {{9, 0, 4}, 'D', {}, "NEENMNM"},
        {{9, 0, 5}, 'D', {}, "NM"},
        {{10, 0, 0}, 'D', {}, "EEEN"},
        {{10, 0, 1}, 'E', {}, "EENM"},
        {{10, 0, 3}, 'E', {}, "EMM"},
        {{10, 0, 4}, 'E', {}, "EEE"},
        {{10, 0, 5}, 'F', {}, "E"},
        {{11, 0, 0}, 'F', {}, "EEEEENMN"},
        {{11, 0, 1}, 'F', {}, "EEM"},
        {{11, 1, 0}, 'F', {}, "NMEE"},
        {{12, 0, 0}, 'F', {}, "EEN"},
    };
    return rules;
}

const TRule& RuleOf(const TDbVersion& v) {
    for (const auto& r : Rules())
        if (r.v == v) return r;
    throw std::logic_error("no file rules for company step " + VersionText(v));
}

// Step 5.0.5 has "ENMPQ": non-medical data with oemType 0 and dataType 0 reads files 01, 02 and
// 04, since Q needs an edition other than 0. With oemType 1 the last one is 05 instead of 04, and
// with oemType 3 both are read.
bool Reads(char rule, const TStepFacts& f) {
    const bool ownKind = f.dataType != 2 && f.dataType != 3;
    switch (rule) {
    case 'E': return true;
    case 'N': return !f.medical;
    case 'M': return f.medical;
    // T and X both test `found`, which stands for a different object in each step, so the caller
    // must have looked up the right one.
    case 'T':
    case 'X': return !f.found;
    case '1': return f.accountKind == 1;
    case '2': return f.accountKind == 2;
    case 'O': return f.oemType != 0;
    case 'P': return f.oemType != 1 && f.oemType != 2 && ownKind;
    case 'Q': return f.oemType != 0 && ownKind;
    default: throw std::logic_error(std::string("unknown file rule ") + rule);
    }
}

std::string Numbered(int n) { return std::string("vqzup") + (n < 10 ? "0" : "") + std::to_string(n) + ".sql"; }

}  // namespace

// `found` and `accountKind` keep their defaults here. A caller for 3.0.4, 3.0.6 or 7.0.4 has to
// fill them in: with accountKind 0 neither file of 3.0.6 is read, and with `found` false the T and
// X files are.
TStepFacts CurrentStepFacts() {
    TStepFacts f;
    f.medical = IsMedicalData();
    f.dataType = AccInf.DATATYPE;
    f.codeType = AccInf.CODETYPE;
    f.oemType = OemType;
    return f;
}

char FileStepLayout(const TDbVersion& v) { return RuleOf(v).layout; }

std::vector<std::string> ListedStepFiles(const TDbVersion& v) {
    const TRule& r = RuleOf(v);
    if (!r.files.empty()) return r.files;
    std::vector<std::string> names;
    for (std::size_t i = 0; r.rules[i]; ++i) names.push_back(Numbered(static_cast<int>(i) + 1));
    return names;
}

std::vector<std::string> StepFilesRead(const TDbVersion& v, const TStepFacts& f) {
    const TRule& r = RuleOf(v);
    const auto names = ListedStepFiles(v);
    std::vector<std::string> read;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (Reads(r.rules[i], f)) read.push_back(names[i]);
    return read;
}

int RunFileStep(const TDbVersion& v, const TStepFacts& f, const TStepLines& lines) {
    const char layout = FileStepLayout(v);
    const bool required = layout >= 'D';
    if (required) {
        // Every listed file must be there, also one the rules leave out for this data set.
        for (const auto& name : ListedStepFiles(v)) {
            // The error_code form does not throw; a path that cannot be examined counts as
            // missing.
            std::error_code ec;
            const fs::path p = TUpdateScript::StepFile(v, name);
            if (!fs::is_regular_file(p, ec)) return kStepFileMissing;
        }
    }
    const std::string memo = layout >= 'E' ? OperatorMemo(layout == 'F') : NowText();
    TUpdateScript s(1);
    s.BeginFrame(layout != 'A');
    for (const auto& l : lines.head) s.Add(l);
    // This test and the one after the files are complements, so a script gets its version row
    // exactly once.
    if (layout >= 'C') s.AddVersionRow(v, memo);
    for (const auto& name : StepFilesRead(v, f)) {
        const fs::path p = TUpdateScript::StepFile(v, name);
        switch (s.AddExternalFile(p)) {
        case ExternalFile::Read: break;
        case ExternalFile::Missing:
            // Still needed after the first check, because a file can disappear in between. Layouts
            // A to C have no first check and go on without the file.
            if (required) return kStepFileMissing;
            break;
        case ExternalFile::Refused:
            // A file others may change is never run, in any layout.
            ui::showError("更新ファイル(" + p.string() + ")は他のユーザーが書き込めるフォルダーにあるため使用できません。");
            return kStepFileMissing;
        }
    }
    for (const auto& l : lines.afterFiles) s.Add(l);
    if (layout < 'C') s.AddVersionRow(v, memo);
    return s.Run(v);
}

namespace {

// Connection, statement and transaction of one piece of direct work; the destructor lets go of
// what is still held.
class CompanyWork {
public:
    CompanyWork() {
        if (!DM) throw std::runtime_error("no data module");
        if (!DM->fnAccDatConnected(SystemDef.HostName, dbupdate::StepDataDir(), false))
            throw std::runtime_error("the company database cannot be connected");
        m_connected = true;
        m_sql = CreateIBSQL("ACCDAT", 0);
        if (!m_sql) throw std::runtime_error("no statement for the company database");
        // A transaction that is already active belongs to someone else: m_started stays false, and
        // neither commit() nor the destructor ends it.
        if (!DM->IBTransactionDAT.isActive()) {
            DM->IBTransactionDAT.start();
            m_started = true;
        }
    }
    // Rollback comes first, then the statement, then the connection both depend on. An error in
    // the rollback is swallowed because an exception leaving a destructor would end the program.
    ~CompanyWork() {
        if (m_started && DM->IBTransactionDAT.isActive()) {
            try {
                DM->IBTransactionDAT.rollback();
            } catch (const std::exception&) {
            }
        }
        m_sql.reset();
        if (m_connected) DM->fnAccDatDisconnected(dbupdate::StepDataDir(), false, false);
    }
    CompanyWork(const CompanyWork&) = delete;
    CompanyWork& operator=(const CompanyWork&) = delete;

    db::Statement& sql() { return *m_sql; }
    // m_started is cleared only after the commit went through; if that throws, the destructor
    // still rolls back a transaction left active.
    void commit() {
        m_sql->close();
        if (m_started) DM->IBTransactionDAT.commit();
        m_started = false;
    }

private:
    bool m_connected = false;
    bool m_started = false;
    std::unique_ptr<db::Statement> m_sql;
};

}  // namespace

void CompanyWorkBefore(const std::function<void(db::Statement&)>& work) {
    CompanyWork w;
    work(w.sql());
    w.commit();
}

int CompanyWorkAfter(const TDbVersion& v, const std::function<void(db::Statement&)>& work) {
    try {
        // Declared inside the try, so rollback and disconnect are done before the handler shows
        // its message.
        CompanyWork w;
        work(w.sql());
        w.commit();
        return kStepOk;
    } catch (const std::exception& e) {
        // Nothing of a failed piece of work stays: the runner then restores the safety backup.
        ui::showError("Ver " + VersionText(v) + " のデータベース更新に失敗しました。", e.what());
        return kStepPostWorkFailed;
    }
}

void ExecuteEach(db::Statement& sql, const std::vector<std::string>& statements) {
    for (const auto& text : statements) {
        sql.close();
        // Has to precede setSql, so that a colon in a procedure or trigger body is not taken for a
        // parameter.
        sql.setParamCheck(false);
        sql.setSql(text);
        sql.execute();
        sql.close();
    }
}

}  // namespace dbupdate
