#pragma once
// Every file the system writes goes to a temporary name in the target folder and is renamed over
// the target, so that a failure at any point leaves the previous file.
//
// The rename must not do what an in-place save would not: an existing target that the user may
// not write is refused, a target that is a symbolic link is written where the link points (the
// link stays), and a rewrite keeps the file's owner and group where the writer may give them (the
// superuser always). A link is followed only where the kernel's protected-symlinks rule follows
// it, whatever the machine's setting: in a folder that is sticky and writable by every user
// (/tmp), only the writer's own link or the folder owner's; another user's link there refuses
// the write with EACCES before anything is touched, and so does a file there that belongs neither
// to the writer nor to the folder's owner. What was checked is what is written: the path is
// walked one folder at a time from the descriptor of the one before (no link is followed by the
// system on the way), and the temporary file and the rename are made in the final folder's
// descriptor, so that a folder swapped for a link meanwhile changes nothing. A file-size limit
// makes the write fail as an error instead of ending the process (SIGXFSZ is ignored).
//
// The temporary name shows its target (".<name>.~rnd" and six characters; a name too long for
// that is cut and given a digest of the whole, so that any name the folder takes can be
// written). A writer holds a lock on its temporary file until the rename, and is its owner's
// alone until then; so the next write of a target removes the temporary files of that target
// that a killed run left (unlocked), and nothing else.
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// The longest name a folder takes (and so the longest temporary name).
inline constexpr std::size_t kMaxNameLength = 255;

// The temporary name of a write of the file named targetName, without the six random characters.
std::string tempNamePrefix(const std::string& targetName);

// What a rewrite does to an existing file's mode: keep it, or give it createMode too (a file
// that holds a secret is its owner's alone after every write, whatever it was before).
enum class ExistingMode { Keep, Replace };

// A new file is its owner's alone, whatever the umask: most files written hold company data. A
// caller that writes a file meant for others passes its mode and says why at the call.
inline constexpr mode_t kPrivateFileMode = 0600;

// Writes data to path atomically. A new file gets mode createMode; an existing file keeps its
// mode unless told otherwise. Throws std::system_error on failure, after removing the temporary
// file.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t createMode = kPrivateFileMode,
                         ExistingMode existing = ExistingMode::Keep);

// The file a write of path replaces: path with every link on it resolved, the last one too (also
// when that file does not exist yet). Every write of the system names its file through this one
// rule. Throws std::system_error: EACCES for a link the protected-symlinks rule does not follow,
// ELOOP for too many links.
std::filesystem::path writeTarget(const std::filesystem::path& path);

// Opens path to read it (O_RDONLY) or to append to it (O_WRONLY | O_APPEND; with O_CREAT a
// missing file is made with createMode, whatever the umask), under the rules of a write above:
// the same walk, the same links followed, a file of another user in a sticky folder every user
// may write refused, the file opened in the folder the walk reached. Returns the descriptor
// (close-on-exec); throws std::system_error naming the file.
int openChecked(const std::filesystem::path& path, int flags, mode_t createMode = kPrivateFileMode);

// Removes the temporary files that killed writes of target left beside it (those no writer
// holds), as the next write of target does; a write under way keeps its file.
void removeLeftWrites(const std::filesystem::path& target);

// Sets SIGXFSZ to be ignored for the process (once), so that a write beyond the file-size limit
// fails with EFBIG.
void ignoreFileSizeSignal();

// A temporary file beside the target, renamed over it by commit(); removed when not committed.
class AtomicFile {
public:
    // Removes what killed writes of the target left, then creates the temporary file.
    // Throws std::system_error: EACCES for an existing target the user may not write (also when
    // the folder is writable) or for a link that is not followed (writeTarget), or the error of
    // creating the temporary file.
    explicit AtomicFile(std::filesystem::path target, mode_t createMode = kPrivateFileMode, ExistingMode existing = ExistingMode::Keep);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The file that commit() replaces (the end of a link chain).
    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& tempPath() const { return m_temp; }
    int fd() const { return m_fd; }
    void write(std::string_view data);
    // fsync, give the file its mode and rename it over the target.
    void commit();

private:
    void discard() noexcept;

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    std::string m_name;      // the target's name in its folder
    std::string m_tempName;  // the temporary file's
    mode_t m_mode = 0;
    uid_t m_owner = static_cast<uid_t>(-1);  // of the file replaced; -1 for a new one
    gid_t m_group = static_cast<gid_t>(-1);
    int m_dir = -1;  // the target's folder, as the walk reached it
    int m_fd = -1;
    bool m_committed = false;
};

}  // namespace platform
