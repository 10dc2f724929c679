#pragma once
// The data-set marks ("保存中", "復元中", "コピー中") that the runs of this process hold. A run
// that marks a data folder holds its mark from before it writes it until it has set the folder
// back, whichever way it ends: a save or a send while its backup runs, a restore or a receive
// while its restore runs, a copy from its first F2 until its paste ends or is given up. The tool
// runs once for a user (and the data folders of its list are its user's own), so a mark of a
// local folder that no run of this process holds belongs to a run that no longer runs, one that
// was killed, and the next choice or refresh of that data set frees it.
#include <string>

namespace heldmarks {

// holder holds the folder's mark (one folder a holder; a new one replaces the last).
void Hold(const std::string& folder, const void* holder);
void Release(const void* holder);
bool IsHeld(const std::string& folder);

// Holds folder's mark while it exists.
class Scope {
public:
    explicit Scope(const std::string& folder) { Hold(folder, this); }
    ~Scope() { Release(this); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace heldmarks
