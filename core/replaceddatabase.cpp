/*
 * Names the two side files of a database replacement, marks a running replacement with a lock on
 * the folder, and cleans up after one that was cut short. PutRightLeftReplacement first splits by
 * connection mode: server files go through DM, local files through the file system under a
 * TReplacementHold.
 */
#include "core/replaceddatabase.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "platform/atomicfile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string ReplacedDatabaseBackup(const std::string& folder) {
    return (fs::path(folder) / fs::path(DataFile).replace_extension(".f00")).string();
}

std::string ReplacementStage(const std::string& folder) {
    return (fs::path(folder) / fs::path(DataFile).replace_extension(".f01")).string();
}

TReplacementHold::TReplacementHold(const std::string& folder) {
    // The lock belongs to this open descriptor. Close-on-exec keeps a program started meanwhile
    // from inheriting it and holding the lock after this object is gone.
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = State::Held;
        return;
    }
    // errno must be read before close, which may change it. Other lock errors, like a folder that
    // cannot be opened, leave the state Unsupported.
    if (errno == EWOULDBLOCK) m_state = State::Busy;
    ::close(m_fd);
    m_fd = -1;
}

TReplacementHold::~TReplacementHold() {
    // Closing the descriptor also releases the lock.
    if (m_fd >= 0) ::close(m_fd);
}

bool PutRightLeftReplacement(const std::string& folder) {
    if (folder.empty()) return false;
    const std::string database = (fs::path(folder) / DataFile).string();
    const std::string backup = ReplacedDatabaseBackup(folder);
    const std::string staged = ReplacementStage(folder);
    if (ConnectMode != 0) {
        if (!DM || !DM->FExist(backup, ConnectMode) || DM->FExist(database, ConnectMode)) return false;
        // The kept file goes only once its copy stands under the database's name.
        if (!DM->FCopy(backup, database, ConnectMode)) return false;
        // The result is not checked: the database is already back, so a kept file that stays
        // behind does not change the answer.
        DM->FDel(backup, ConnectMode, false);
        return true;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    bool restored = false;
    // Most openings find neither file, and only look for partial copies.
    if (fs::exists(backup, ec) || fs::exists(staged, ec)) {
        const TReplacementHold hold(folder);
        if (hold.state() == TReplacementHold::State::Busy) return false;
        // Looked up only once the lock has been tried, since a replacement could change the files
        // before that. symlink_status does not follow links, so a link with a missing target still
        // counts as a database and is not renamed over.
        if (!fs::exists(fs::symlink_status(database, ec))) {
            // With only the staged copy present nothing is restored, and that copy stays.
            if (!fs::is_regular_file(backup, ec)) return false;
            fs::rename(backup, database, ec);
            if (ec) return false;
            restored = true;
            fs::remove(staged, ec);
        } else if (hold.state() == TReplacementHold::State::Held) {
            // Without the mark nobody can tell a replacement that runs: then the files stay.
            fs::remove(backup, ec);
            fs::remove(staged, ec);
        }
    }
    for (const std::string& f : {database, backup, staged}) platform::removeLeftWrites(f);
    return restored;
}
