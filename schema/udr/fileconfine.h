#pragma once
// File work of the server-side procedures, confined to the data roots.
//
// A path is accepted only when it is absolute and resolves, with every symbolic link followed and
// ".." taken as the file system takes it, to a place at or below one of the data roots; a path
// that does not exist yet is judged by its resolved parent folder. Every operation then works on
// the resolved path through a folder handle that is checked once more after it was opened and
// never follows a link in the last step, so that a link planted in between cannot lead outside.
//
// The data roots come from the environment variable RENDO_UDR_DATAROOTS (folders separated by
// ":") when it is set and not empty, else from the file /etc/zarufen-rendo/udr-dataroots.conf
// and the files "*.conf" of the folder /etc/zarufen-rendo/udr-dataroots.d (one folder per line;
// blank lines and lines starting with "#" are skipped). Roots that do not exist are ignored. A
// root is taken only when no other local user can change what it names (see checkDataRoots);
// others are refused and reported. No roots: every path is refused.
//
// Nothing here depends on Firebird, so the same code runs in the server and in the embedded
// engine of a client process.
#include <cstddef>
#include <stdexcept>
#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace rendo::udr {

inline constexpr const char* kDataRootsFile = "/etc/zarufen-rendo/udr-dataroots.conf";
// Further roots files, one per installation that lists its own data folders ("*.conf").
inline constexpr const char* kDataRootsFolder = "/etc/zarufen-rendo/udr-dataroots.d";
inline constexpr const char* kDataRootsEnv = "RENDO_UDR_DATAROOTS";

class ConfineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Who may own the folders on a root's path: root and the owners listed (the server's user); a
// folder writable by its group is taken only when the group is one of groups.
struct RootTrust {
    std::vector<uid_t> owners;
    std::vector<gid_t> groups;
    // This process's user and group, and the database server's group ("firebird"), when it has one.
    static RootTrust ofThisProcess();
};

struct RefusedRoot {
    std::string path;    // as listed
    std::string reason;  // why it was not taken
};

struct DataRoots {
    std::vector<std::string> roots;    // canonical, each once
    std::vector<RefusedRoot> refused;  // listed folders that exist but are not safe
};

// Folder lines of a roots file or list. A line is taken as a root only when it names a real
// folder through real folders ("." and ".." and links anywhere on the path are refused), each
// of them owned by root or a trusted owner and writable by nobody else (its group only when the
// group is trusted); a world-writable folder with the sticky bit (/tmp) may stand above a root,
// never be one. A folder that is not there (a removed installation) is dropped quietly.
DataRoots checkDataRoots(std::string_view text, char separator, const RootTrust& trust);
// The same for this process, roots only.
std::vector<std::string> parseDataRoots(std::string_view text, char separator);
// The text the roots in force come from: the environment variable, else the files ("\n" lines).
std::string dataRootsText(char* separator);
// The roots in force now (read afresh on every call, so an edited file takes effect at once);
// refused ones go to refused when it is given.
std::vector<std::string> loadDataRoots(std::vector<RefusedRoot>* refused = nullptr);

// Where the roots in force come from, for messages: the environment variable's name or the file.
std::string dataRootsSource();

// True when the path leads to a place at or below a root: the longest part of it that exists,
// resolved, with the rest (no "." or "..") appended. A path outside every root, a relative one
// or one that cannot be looked at is false. FILEOPERATION and DIRECTORYTEST refuse such a path
// with an error, so that a refusal never reads as "not there".
bool withinDataRoots(const std::vector<std::string>& roots, std::string_view path);

// A path the caller gave, for a message: a NUL shown as \\0 so that the message does not stop there.
std::string printablePath(std::string_view path);
// Why a path cannot be judged at all (empty, relative, a NUL, too long, a name longer than the
// file system takes); empty when it can.
std::string malformedPath(std::string_view path);

// The answers of FILEOPERATION and DIRECTORYTEST: true for success and true results. Any
// refusal or failure is false.
bool fileExists(const std::vector<std::string>& roots, std::string_view path);
bool directoryExists(const std::vector<std::string>& roots, std::string_view path);
// The company data file of a data set: the one database file name the system's own steps copy
// over, move and delete (rebuild, restore, staging clean-up). Every other ".fdb" (the system and
// file-manager databases above all) is never replaced or deleted by these operations, and none
// of them ever replaces or deletes a file that an engine holds open as a database.
inline constexpr const char* kDataSetDatabaseName = "vqacc.fdb";

// Deletes a file (never a folder).
bool deleteFile(const std::vector<std::string>& roots, std::string_view path);
// Copies a file over a new or existing file through a temporary file in the target folder; the
// copy is 0600 whatever the source's mode. The target folder must exist. A copy onto the source
// itself is refused, so that a move built from a copy and a delete can never lose the file.
bool copyFile(const std::vector<std::string>& roots, std::string_view source, std::string_view target);
// Creates the folder with its missing parents; true when it exists afterwards.
bool makeDirectory(const std::vector<std::string>& roots, std::string_view path);
// Removes the folder with everything in it (links are removed, never followed; another file
// system mounted inside is not entered). A data root itself is never removed, nor a folder that
// holds a database file these operations may not delete (then nothing is removed).
bool removeDirectory(const std::vector<std::string>& roots, std::string_view path);

// The resolved form of an accepted path (there are no short names here); empty when refused.
std::string normalisedPath(const std::vector<std::string>& roots, std::string_view path);

// An open regular file below a root, for reading. Throws ConfineError.
class ConfinedReader {
public:
    ConfinedReader(const std::vector<std::string>& roots, std::string_view path);
    ~ConfinedReader();
    ConfinedReader(const ConfinedReader&) = delete;
    ConfinedReader& operator=(const ConfinedReader&) = delete;
    // Up to size bytes; 0 at the end.
    std::size_t read(char* buffer, std::size_t size);

private:
    int m_fd = -1;
};

// A new content for a file below a root: written to a temporary file beside it and renamed over
// it by commit(); dropped when not committed. The file is 0600 (transferred files are backups of
// accounting data). No ".fdb" is written, except the data set's database when
// dataSetDatabase allows it, and never over a file an engine holds open. Throws ConfineError.
class ConfinedWriter {
public:
    ConfinedWriter(const std::vector<std::string>& roots, std::string_view path, bool dataSetDatabase = false);
    ~ConfinedWriter();
    ConfinedWriter(const ConfinedWriter&) = delete;
    ConfinedWriter& operator=(const ConfinedWriter&) = delete;
    void write(const char* data, std::size_t size);
    void commit();

private:
    int m_dirFd = -1;
    int m_fd = -1;
    int m_heldFd = -1;  // the file replaced, locked until the rename is done
    std::string m_name;
    std::string m_tempName;
    bool m_committed = false;
};

}  // namespace rendo::udr
