#pragma once
// The replacement of a data folder's company database by another whole file (the cash-book
// import's replacement mode). The database keeps its name at every moment: the new file is
// copied whole beside it ("vqacc.f01") and verified there, the previous one is kept as
// "vqacc.f00", and the copy is renamed over the database in one step. What a killed replacement
// leaves is put right by the next opening of the folder (PutRightLeftReplacement).
#include <string>

// The previous database's second name during a replacement: the database name with ".f00".
std::string ReplacedDatabaseBackup(const std::string& folder);
// The new database's name until it is renamed over the old one: the database name with ".f01".
std::string ReplacementStage(const std::string& folder);

// The mark of a replacement under way in a local data folder: an advisory lock on the folder
// itself, which the kernel drops however the holder ends. An opening of the folder leaves what a
// replacement holds alone.
class TReplacementHold {
public:
    enum class State { Held, Busy, Unsupported };  // Unsupported: a file system without locks
    explicit TReplacementHold(const std::string& folder);
    ~TReplacementHold();
    TReplacementHold(const TReplacementHold&) = delete;
    TReplacementHold& operator=(const TReplacementHold&) = delete;

    // Busy: another replacement of the folder holds the mark.
    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unsupported;
};

// Puts right what a killed replacement of the folder's company database left, in the current
// connection mode. A folder without "vqacc.fdb" gets the kept previous file back under the name
// (a replacement of an older version moved it aside before it copied). Beside a database, which
// is whole (the old one, or the verified new one), the kept file, the new file's copy and partial
// copies of both go. The server's files (the server modes) only get their database back, since
// a replacement may run there from another computer; a local folder that a replacement holds is
// left as it is. True when it gave the folder its database back.
bool PutRightLeftReplacement(const std::string& folder);
