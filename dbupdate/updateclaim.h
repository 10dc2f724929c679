#pragma once
// The claim of a schema update on its database, and whether the run that made it still lives.
//
// The claim is the run mark "dataup.run" beside the database. A run writes it whole under a
// temporary name and links it to its name, so that of two runs only one makes it; it holds a lock
// on the mark (an open-file-description lock, which the kernel drops when the run ends in any
// way) until its end, and every rewrite is locked before it is renamed into place. In the server
// modes the run also holds a connection to the system database whose session names the database
// (the context variable "RENDO_DATAUP"): the server drops it with the run, and every computer sees
// it, also one that does not reach the database's folder. A mark that neither holds is a run that
// no longer lives and is given way to; a run whose connection cannot be seen from here (an
// ordinary database user sees only the connections of his own name) counts as live.
#include "db/attachment.h"

#include <string>

namespace dbupdate {

enum class RunState { None, Live, Unfinished };

struct UpdateRun {
    RunState State = RunState::None;
    std::string Computer;  // the computer of the run, when it is known
    std::string Phase;     // the mark's phase ("backup", "steps"), when it can be read
};

// The state of an update of databaseFile (a company database in its data folder, or the system
// database). Never throws: what cannot be read leaves the run as live as it may be.
UpdateRun ProbeUpdateRun(const std::string& databaseFile);

// The text for a data set whose update runs (naming its computer when known), and the one for a
// data set whose update did not end.
std::string UpdateRunningText(const UpdateRun& run);
inline constexpr const char* kUpdateUnfinishedText =
    "前回のデータベースの更新が完了していません。\rデータベースの更新をもう一度実行し、データを復元して下さい。";

// Whether an operation may use the company data set of folder: false after a warning that says
// why, when its update runs, or (unless allowUnfinished) when its update did not end and the data
// may hold half a step.
bool UpdateAllowsUse(const std::string& folder, bool allowUnfinished = false);

// The claim of one run; released when dropped.
class UpdateClaim {
public:
    UpdateClaim() = default;
    ~UpdateClaim();
    UpdateClaim(const UpdateClaim&) = delete;
    UpdateClaim& operator=(const UpdateClaim&) = delete;

    // Takes hold of the update of databaseFile: the session in the server modes (withSession),
    // and the lock of a mark that stands (a run that no longer lives: its mark is now this run's
    // to resolve or clear). False, with the holder in other, when a live run has it; nothing is
    // then held.
    bool Begin(const std::string& databaseFile, bool withSession, UpdateRun& other);
    bool Active() const { return m_active; }

    // Writes the mark beside the database: the first write makes it, false when another run made
    // it meanwhile (nothing written); later writes replace it. Throws std::system_error when the
    // folder does not take it.
    bool WriteMark(const std::string& text);
    // Removes the mark beside the database, when it is the one this run holds or no live run holds it.
    void RemoveMark();
    // The session's fields for the mark ("session=...\ndbuser=...\n"), empty without one.
    std::string SessionFields() const;

    void Release();

private:
    bool m_active = false;
    std::string m_databaseFile;
    int m_fd = -1;  // the locked mark
    db::Attachment m_session;
    std::string m_key, m_user;
};

}  // namespace dbupdate
