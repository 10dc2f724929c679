/*
 * Carries out file operations for outside paths, but only below the configured data roots. The
 * roots are read and checked by loadDataRoots and handed to each operation. A path is resolved to
 * its canonical form and matched to a root by resolveTarget; then its folder is opened, compared
 * with the resolved path, and used through that handle instead of by name. Existing files are
 * locked by claimFile before they are replaced or deleted, and new content goes to a temporary
 * file that ConfinedWriter renames on commit. Many failures return false or an empty text, while
 * refusals that need a reason throw ConfineError.
 */
#include "fileconfine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rendo::udr {
namespace {

// A file descriptor closed on scope exit.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Empties the other object, so one descriptor has one owner and is closed once.
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        // Without this test, assigning an object to itself would close the descriptor it should
        // keep.
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // The caller takes over closing the descriptor.
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        // Forgetting the number matters: the system reuses it, and a second close would hit
        // another file.
        m_fd = -1;
    }

private:
    int m_fd;
};

// On failure nothing else runs after realpath, so callers can read errno to tell a missing path
// from other errors.
std::optional<std::string> realPath(const std::string& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r) return std::nullopt;
    std::string s(r);
    std::free(r);
    return s;
}

// p lies at or below root (both canonical).
bool within(const std::string& p, const std::string& root) {
    if (root == "/") return !p.empty() && p.front() == '/';
    // The separator after the root is part of the test: root "/data" takes "/data/a" but not
    // "/database".
    return p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/');
}

// The first matching root in list order wins. The pointer leads into the caller's vector and is
// valid only as long as that is unchanged.
const std::string* rootOf(const std::vector<std::string>& roots, const std::string& p) {
    for (const std::string& r : roots)
        if (within(p, r)) return &r;
    return nullptr;
}

bool isAnyRoot(const std::vector<std::string>& roots, const std::string& p) {
    return std::find(roots.begin(), roots.end(), p) != roots.end();
}

// A name is appended to an already resolved parent, where "." or ".." would lead to another
// folder.
bool validName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

// An outside path as the caller gave it: absolute, no NUL, trailing separators dropped.
std::optional<std::string> cleanInput(std::string_view input) {
    // PATH_MAX counts the closing NUL, so a text of exactly that length is already too long.
    if (input.empty() || input.front() != '/' || input.size() >= PATH_MAX) return std::nullopt;
    // System calls stop at the first NUL, so the path used would be shorter than the path checked.
    if (input.find('\0') != std::string_view::npos) return std::nullopt;
    std::string p(input);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Expects an absolute path without a closing separator: "/data/a" gives "/data" and "a", "/a"
// gives "/" and "a", and "/" gives "/" and an empty name.
void splitPath(const std::string& p, std::string& parent, std::string& name) {
    std::size_t slash = p.rfind('/');
    parent = slash == 0 ? std::string("/") : p.substr(0, slash);
    name = p.substr(slash + 1);
}

// A path that has passed the root check. resolved is canonical, and parent and name are its two
// halves; they stay empty for "/", which is why callers test name before using it.
struct Target {
    std::string resolved;
    std::string root;
    bool exists = false;
    std::string parent, name;
};

// Accepts a path that exists, or one whose last name alone is missing. If "/data" is a link to
// "/srv/data", then "/data/new.txt" resolves to "/srv/data/new.txt" with exists false.
std::optional<Target> resolveTarget(const std::vector<std::string>& roots, std::string_view input) {
    std::optional<std::string> p = cleanInput(input);
    if (!p) return std::nullopt;
    Target t;
    if (std::optional<std::string> r = realPath(*p)) {
        t.resolved = *r;
        t.exists = true;
    } else {
        // Only "not there" may go on; a folder that may not be searched or a loop of links ends
        // here.
        if (errno != ENOENT) return std::nullopt;
        struct stat st{};
        // A dangling link: where it would lead is not ours to judge.
        if (::lstat(p->c_str(), &st) == 0) return std::nullopt;
        std::string parent, name;
        splitPath(*p, parent, name);
        if (!validName(name)) return std::nullopt;
        // The parent must exist in full, since only existing folders can be resolved.
        std::optional<std::string> rp = realPath(parent);
        if (!rp) return std::nullopt;
        if (::stat(rp->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
        // "/" is left out before joining, so the result is "/new" and not "//new".
        t.resolved = (*rp == "/" ? std::string() : *rp) + "/" + name;
    }
    // The root is looked up for the resolved path, so a link below a root that leads out of it is
    // refused.
    const std::string* root = rootOf(roots, t.resolved);
    if (!root) return std::nullopt;
    t.root = *root;
    if (t.resolved != "/") splitPath(t.resolved, t.parent, t.name);
    return t;
}

// The kernel's link for an open descriptor names the path it has now. An empty result means
// failure and equals no folder path.
std::string fdPath(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink(link, buf, PATH_MAX);
    if (n <= 0) return {};
    // readlink writes no closing NUL, so the length has to come from its result.
    return std::string(buf, static_cast<std::size_t>(n));
}

// Opens a resolved folder and checks that the handle is still that folder below the root: a
// component swapped for a link after the check is caught here.
Fd openFolder(const std::string& dir, const std::string& root) {
    // open follows links in the path, so the handle may be another folder than the one resolved;
    // the comparison below finds out.
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return fd;
    std::string actual = fdPath(fd.get());
    if (actual != dir || !within(actual, root)) fd.reset();
    return fd;
}

// A link is described as a link and not as its target, so callers that ask for a regular file or a
// folder turn it down.
bool statAt(int dirFd, const std::string& name, struct stat& st) {
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// write may take fewer bytes than it was given, so it is repeated for the rest; an interruption by
// a signal is not a failure.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Eight random bytes become sixteen hexadecimal digits, 27 characters with prefix and ending. The
// name is only unlikely to be taken; the writer's exclusive create decides.
std::string randomTempName() {
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        throw ConfineError("no random source for a temporary name");
    std::string s = ".rendo-";
    static const char hex[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        // The high half goes first: 0xAF is written as "af".
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s + ".tmp";
}

// Opens an existing regular file of an accepted target for reading.
Fd openRegularForReading(const Target& t, struct stat& st) {
    if (!t.exists || t.name.empty()) return Fd();
    Fd dir = openFolder(t.parent, t.root);
    if (!dir) return Fd();
    // Opened relative to the checked folder handle and without following a link in the last name.
    Fd fd(::openat(dir.get(), t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fd;
    // The type is read from the open handle, so it describes the file that will be read. copyFile
    // also uses st to recognise a copy onto itself.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) fd.reset();
    return fd;
}

// Only ASCII letters are folded, so the result does not depend on the locale. A file named just
// ".fdb" counts too.
bool endsWithFdb(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".fdb";
}

bool isDataSetDatabase(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == kDataSetDatabaseName;
}

// Takes the existing regular file name of the folder for replacing or deleting: refused (an
// invalid Fd, the reason in why) when it is a database file these operations may not touch, or
// when an engine holds it open (every Firebird engine keeps an flock on the database files it has
// attached). The lock taken here is held until the returned handle is closed, so that no engine
// attaches the file while it is replaced or removed.
Fd claimFile(int dirFd, const std::string& name, bool dataSetDatabase, std::string& why) {
    // Without dataSetDatabase every .fdb name is refused; with it, only the data set database's
    // own name passes.
    if (endsWithFdb(name) && !(dataSetDatabase && isDataSetDatabase(name))) {
        why = "a database file is never replaced or deleted here";
        return Fd();
    }
    // O_NONBLOCK keeps the open from waiting on a named pipe, which the type test below then
    // refuses. Read access is enough for flock.
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{}, named{};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "the file cannot be opened";
        return Fd();
    }
    // Does not wait for the lock: an engine may keep its database attached for as long as it
    // likes.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK ? "a database engine holds the file open" : "the file cannot be locked";
        return Fd();
    }
    // Still the same file under that name.
    if (!statAt(dirFd, name, named) || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
        why = "the file changed while it was looked at";
        return Fd();
    }
    return fd;
}

// Removes a folder tree below an open parent without following links or leaving the file
// system the tree started on. dryRun: removes nothing, only tells whether every file could go.
bool removeTree(int parentFd, const std::string& name, dev_t device, bool dryRun) {
    Fd fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    struct stat st{};
    // Another device number means that a different file system is mounted here, so the tree is not
    // followed into it.
    if (::fstat(fd.get(), &st) != 0 || st.st_dev != device) return false;
    // All names are collected before anything is removed, because removing entries while a folder
    // is being read can upset the listing.
    std::vector<std::string> entries;
    {
        // closedir closes the descriptor it works on, so it gets a duplicate and fd stays open for
        // the calls below.
        int listFd = ::dup(fd.get());
        if (listFd < 0) return false;
        DIR* d = ::fdopendir(listFd);
        if (!d) {
            ::close(listFd);
            return false;
        }
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            // Following "." or ".." would lead back into this folder or out of it.
            if (n != "." && n != "..") entries.push_back(std::move(n));
        }
        ::closedir(d);
    }
    bool ok = true;
    for (const std::string& n : entries) {
        struct stat es{};
        // A failed entry does not stop a real run, which goes on to remove the others.
        if (!statAt(fd.get(), n, es)) {
            ok = false;
            continue;
        }
        if (S_ISDIR(es.st_mode)) {
            if (!removeTree(fd.get(), n, device, dryRun)) ok = false;
        } else if (S_ISREG(es.st_mode)) {
            std::string why;
            // The data set database may go with its folder; any other .fdb file keeps the folder
            // from going. The claim lasts to the end of this block, so it covers the unlink.
            Fd held = claimFile(fd.get(), n, true, why);
            if (!held || (!dryRun && ::unlinkat(fd.get(), n.c_str(), 0) != 0)) ok = false;
        } else if (!dryRun && ::unlinkat(fd.get(), n.c_str(), 0) != 0) {
            ok = false;
        }
        // A dry run has its answer with the first obstacle.
        if (!ok && dryRun) return false;
    }
    fd.reset();
    // After any failure the folder still holds something, so its own removal is not tried.
    return ok && (dryRun || ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0);
}

std::string trimmed(std::string_view s) {
    const char* ws = " \t\r\n";
    std::size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

// The effective ids are used because they decide what this process may do with files.
RootTrust RootTrust::ofThisProcess() {
    RootTrust t;
    t.owners.push_back(::geteuid());
    t.groups.push_back(::getegid());
    // The database server's group: data folders are shared with the server through it.
    struct group g{};
    struct group* found = nullptr;
    std::vector<char> buf(16384);
    // A system without this group is no error; the list then holds just the process's own group.
    // Only the number is copied, so the buffer may go afterwards.
    if (::getgrnam_r("firebird", &g, buf.data(), buf.size(), &found) == 0 && found) t.groups.push_back(found->gr_gid);
    return t;
}

namespace {

bool contains(const auto& list, auto value) { return std::find(list.begin(), list.end(), value) != list.end(); }

std::string modeText(mode_t m) {
    char buf[8];
    // The mask drops the file type and keeps the special bits, so a sticky folder open to all
    // shows as "1777".
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(m & 07777));
    return buf;
}

// Why a folder on a root's path is not safe: empty when nobody but root and the trusted owners
// can change its entries. asAncestor: a folder above the root (a sticky world-writable one is
// fine there: nobody else may rename or remove the entries that lead on, which are checked too).
std::string unsafeFolder(const struct stat& st, const std::string& path, const RootTrust& trust, bool asAncestor) {
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    // The superuser's folders pass even when uid 0 is not in the list.
    if (st.st_uid != 0 && !contains(trust.owners, st.st_uid))
        return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    const bool sticky = (st.st_mode & S_ISVTX) != 0;
    if (st.st_mode & S_IWOTH) {
        // A folder with mode 1777 passes on the way to a root, but is refused as the root itself.
        if (asAncestor && sticky) return {};
        return path + " is writable by every user (mode " + modeText(st.st_mode) + ")";
    }
    // Group write is accepted for a group in the list, and on a sticky folder above the root.
    if ((st.st_mode & S_IWGRP) && !contains(trust.groups, st.st_gid) && !(asAncestor && sticky))
        return path + " is writable by the group " + std::to_string(st.st_gid) + " (mode " + modeText(st.st_mode) + ")";
    return {};
}

// Missing is kept apart from Refused because checkDataRoots reports only the latter.
enum class RootCheck { Safe, Missing, Refused };

// Walks the listed folder from "/" one name at a time without following a link, checking every
// folder on the way; canonical gets the path that was walked.
RootCheck checkRoot(const std::string& line, const RootTrust& trust, std::string& canonical, std::string& reason) {
    std::vector<std::string> names;
    // Starts behind the leading separator, which checkDataRoots has made sure of. Empty names are
    // skipped, so "/srv//data/" gives "srv" and "data".
    for (std::size_t pos = 1; pos <= line.size();) {
        std::size_t end = line.find('/', pos);
        if (end == std::string::npos) end = line.size();
        std::string name = line.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty()) continue;
        if (name == "." || name == "..") {
            reason = "\".\" and \"..\" are not taken in a data root";
            return RootCheck::Refused;
        }
        names.push_back(std::move(name));
    }
    // O_PATH is enough for fstat and openat and does not need read permission on the folder.
    Fd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st{};
    if (!dir || ::fstat(dir.get(), &st) != 0) {
        reason = "/ cannot be looked at";
        return RootCheck::Refused;
    }
    canonical = "/";
    // When the listed root is "/" itself there are no names, and it is judged as a root and not as
    // a folder above one.
    reason = unsafeFolder(st, canonical, trust, !names.empty());
    if (!reason.empty()) return RootCheck::Refused;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = (canonical == "/" ? std::string() : canonical) + "/" + names[i];
        // Each name is looked up in the folder just checked. With O_PATH and O_NOFOLLOW together a
        // link is opened as itself, so the test below can name it as the reason.
        Fd next(::openat(dir.get(), names[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // A root that is not there is no refusal. errno must be read before another call can
            // change it.
            if (errno == ENOENT) return RootCheck::Missing;
            reason = path + " cannot be looked at";
            return RootCheck::Refused;
        }
        if (::fstat(next.get(), &st) != 0) {
            reason = path + " cannot be looked at";
            return RootCheck::Refused;
        }
        if (S_ISLNK(st.st_mode)) {
            reason = path + " is a symbolic link";
            return RootCheck::Refused;
        }
        canonical = path;
        // Only the last name is judged as the root: in "/srv/data", "srv" is a folder above and
        // "data" the root.
        reason = unsafeFolder(st, path, trust, i + 1 < names.size());
        if (!reason.empty()) return RootCheck::Refused;
        dir = std::move(next);
    }
    return RootCheck::Safe;
}

}  // namespace

DataRoots checkDataRoots(std::string_view text, char separator, const RootTrust& trust) {
    DataRoots result;
    std::size_t pos = 0;
    // After the last piece pos is one past the length, which ends the loop. An empty text gives
    // one empty line, which is skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find(separator, pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() != '/') {
            result.refused.push_back({line, "a data root must be an absolute path"});
            continue;
        }
        std::string canonical, reason;
        switch (checkRoot(line, trust, canonical, reason)) {
        case RootCheck::Missing:
            // Left out without an entry in either list, so a caller is not told about it.
            break;
        case RootCheck::Refused:
            result.refused.push_back({line, reason});
            break;
        case RootCheck::Safe:
            // "/srv/data" and "/srv/data/" walk to the same canonical path and count once.
            if (!contains(result.roots, canonical)) result.roots.push_back(canonical);
            break;
        }
    }
    return result;
}

std::vector<std::string> parseDataRoots(std::string_view text, char separator) {
    return checkDataRoots(text, separator, RootTrust::ofThisProcess()).roots;
}

// A non-empty environment variable replaces the files altogether. It separates roots with ":" and
// the files with line ends, so the caller must split with the separator returned here.
std::string dataRootsText(char* separator) {
    const char* env = std::getenv(kDataRootsEnv);
    if (env && *env) {
        *separator = ':';
        return env;
    }
    *separator = '\n';
    std::vector<std::string> files{kDataRootsFile};
    if (DIR* d = ::opendir(kDataRootsFolder)) {
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Hidden files are skipped, and the length test leaves out a name that is no more than
            // the ending.
            if (name.size() > 5 && name.front() != '.' && name.compare(name.size() - 5, 5, ".conf") == 0) names.push_back(name);
        }
        ::closedir(d);
        // readdir gives no fixed order. Sorting keeps the order of the roots stable, and rootOf
        // depends on it.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) files.push_back(std::string(kDataRootsFolder) + "/" + n);
    }
    std::string text;
    for (const std::string& f : files) {
        std::ifstream in(f);
        // A file that cannot be opened adds nothing; this includes the main file when only the
        // folder is used.
        if (!in) continue;
        std::ostringstream part;
        part << in.rdbuf();
        // The added line end keeps a last line without one from running into the first line of the
        // next file.
        text += part.str() + "\n";
    }
    return text;
}

// Reads the sources anew on each call. Pass nullptr when the refused lines are of no interest.
std::vector<std::string> loadDataRoots(std::vector<RefusedRoot>* refused) {
    char separator = '\n';
    const std::string text = dataRootsText(&separator);
    DataRoots r = checkDataRoots(text, separator, RootTrust::ofThisProcess());
    if (refused) *refused = std::move(r.refused);
    return r.roots;
}

// Repeats the choice made in dataRootsText, so the two must be changed together.
std::string dataRootsSource() {
    const char* env = std::getenv(kDataRootsEnv);
    if (env && *env) return std::string("the environment variable ") + kDataRootsEnv;
    return std::string(kDataRootsFile) + ", " + kDataRootsFolder + "/*.conf";
}

// A NUL becomes the two characters "\0", so a message built from the path is not cut short there.
std::string printablePath(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

// Puts into words what is wrong with the text of a path, or gives an empty text; the file system
// is not asked.
std::string malformedPath(std::string_view path) {
    if (path.empty()) return "no path";
    if (path.front() != '/') return "the path is not absolute";
    if (path.find('\0') != std::string_view::npos) return "the path holds a NUL character";
    if (path.size() >= PATH_MAX) return "the path is too long (" + std::to_string(path.size()) + " bytes)";
    for (std::size_t pos = 0; pos < path.size();) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        // The limit holds for each name separately, so a path of allowed length can still fail.
        // Repeated separators give names of length 0, which pass.
        if (end - pos > NAME_MAX)
            return "a name in the path is too long (" + std::to_string(end - pos) + " bytes, at most " +
                   std::to_string(NAME_MAX) + ")";
        pos = end + 1;
    }
    return {};
}

// Allows several missing names at the end, where resolveTarget allows one. For "/data/a/b/c.txt"
// with only "/data/a" present, the walk stops at "/data/a" with "/b/c.txt" as the rest, and the
// joined path is matched to the roots.
bool withinDataRoots(const std::vector<std::string>& roots, std::string_view input) {
    std::optional<std::string> p = cleanInput(input);
    if (!p) return false;
    std::string existing = *p;
    std::string rest;
    while (true) {
        if (std::optional<std::string> r = realPath(existing)) {
            const std::string whole = (*r == "/" ? std::string() : *r) + rest;
            // The joined text is empty when the path is "/" itself.
            return rootOf(roots, whole.empty() ? std::string("/") : whole) != nullptr;
        }
        // Only a part that is not there may be taken as written.
        if (errno != ENOENT && errno != ENOTDIR) return false;
        // "/" has no parent, so going on would never end.
        if (existing == "/") return false;
        std::string parent, name;
        splitPath(existing, parent, name);
        if (!validName(name)) return false;
        // The walk goes from the end towards "/", so each name is put in front.
        rest = "/" + name + rest;
        existing = parent;
    }
}

// Both answer through a handle of the folder checked after it was opened, never by the name
// again, so that a link swapped in meanwhile cannot tell what exists outside.
bool fileExists(const std::vector<std::string>& roots, std::string_view path) {
    std::optional<Target> t = resolveTarget(roots, path);
    if (!t || !t->exists || t->name.empty()) return false;
    Fd dir = openFolder(t->parent, t->root);
    struct stat st{};
    // A link put under the name since it was resolved is seen as a link and gives false.
    return dir && statAt(dir.get(), t->name, st) && S_ISREG(st.st_mode);
}

bool directoryExists(const std::vector<std::string>& roots, std::string_view path) {
    std::optional<Target> t = resolveTarget(roots, path);
    if (!t || !t->exists) return false;
    // Opens the folder itself and not its parent, so a data root and "/" can be asked for too.
    // O_PATH needs no read permission.
    Fd fd(::open(t->resolved.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    const std::string actual = fdPath(fd.get());
    return actual == t->resolved && within(actual, t->root);
}

bool deleteFile(const std::vector<std::string>& roots, std::string_view path) {
    std::optional<Target> t = resolveTarget(roots, path);
    // A data root is never deleted as a file, and "/" has no name to delete.
    if (!t || !t->exists || t->name.empty() || isAnyRoot(roots, t->resolved)) return false;
    Fd dir = openFolder(t->parent, t->root);
    struct stat st{};
    if (!dir || !statAt(dir.get(), t->name, st) || !S_ISREG(st.st_mode)) return false;
    std::string why;
    // held has to live until the function returns, so that the lock still covers the unlink. A
    // refused claim throws, while a file that is simply not there gives false.
    Fd held = claimFile(dir.get(), t->name, true, why);
    if (!held) throw ConfineError(why);
    return ::unlinkat(dir.get(), t->name.c_str(), 0) == 0;
}

bool copyFile(const std::vector<std::string>& roots, std::string_view source, std::string_view target) {
    std::optional<Target> s = resolveTarget(roots, source);
    if (!s) return false;
    struct stat sst{};
    // The source is open before the target is touched, and all bytes are read through this handle.
    Fd in = openRegularForReading(*s, sst);
    if (!in) return false;
    std::optional<Target> t = resolveTarget(roots, target);
    if (!t || t->name.empty() || isAnyRoot(roots, t->resolved)) return false;
    if (t->exists) {
        struct stat tst{};
        if (::stat(t->resolved.c_str(), &tst) != 0 || !S_ISREG(tst.st_mode)) return false;
        // Same device and inode mean the same file, also under another hard link; copying it onto
        // itself is refused.
        if (tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino) return false;
    }
    // 0600 whatever the source's mode: a copy is data of the installation, not a file to share.
    // A refusal (a database engine holds the target open) is an error, not "not done".
    ConfinedWriter out(roots, t->resolved, true);
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Leaving here destroys the writer uncommitted, which removes the temporary file and
            // keeps the old target.
            throw ConfineError("the file cannot be read");
        }
        if (n == 0) break;
        out.write(buf, static_cast<std::size_t>(n));
    }
    // Until this call the target is unchanged; without it the copy would be thrown away.
    out.commit();
    return true;
}

// Creates every missing folder on the path. An existing folder below a root is a success, and
// folders made before a later failure stay.
bool makeDirectory(const std::vector<std::string>& roots, std::string_view path) {
    std::optional<std::string> p = cleanInput(path);
    if (!p) return false;
    // Walk up to the nearest folder that exists; everything after it is to be created.
    std::vector<std::string> missing;
    std::string cur = *p;
    std::string base;
    for (;;) {
        if (std::optional<std::string> r = realPath(cur)) {
            base = *r;
            break;
        }
        if (errno != ENOENT) return false;
        struct stat st{};
        // The name is there but leads nowhere: a dangling link, in whose place no folder can be
        // made.
        if (::lstat(cur.c_str(), &st) == 0) return false;
        std::string parent, name;
        splitPath(cur, parent, name);
        if (!validName(name)) return false;
        // Collected from the innermost name outwards, hence the reverse loop below: for
        // "/data/a/b" the list is "b", "a".
        missing.push_back(name);
        cur = parent;
    }
    struct stat st{};
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The folder that exists decides, since the new ones are made below it one at a time.
    const std::string* root = rootOf(roots, base);
    if (!root) return false;
    if (missing.empty()) return true;
    Fd dir = openFolder(base, *root);
    if (!dir) return false;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // A folder that another process made in the meantime is accepted. The umask narrows the
        // mode 0777.
        if (::mkdirat(dir.get(), it->c_str(), 0777) != 0 && errno != EEXIST) return false;
        // Refuses a link or a file under the name, and gives the handle in which the next folder
        // is created.
        Fd next(::openat(dir.get(), it->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return false;
        dir = std::move(next);
    }
    return true;
}

bool removeDirectory(const std::vector<std::string>& roots, std::string_view path) {
    std::optional<Target> t = resolveTarget(roots, path);
    if (!t || !t->exists || t->name.empty()) return false;
    // Neither a root nor a folder that holds one.
    for (const std::string& r : roots)
        if (within(r, t->resolved)) return false;
    Fd dir = openFolder(t->parent, t->root);
    struct stat st{};
    // The device read here is the one removeTree holds the whole tree to.
    if (!dir || !statAt(dir.get(), t->name, st) || !S_ISDIR(st.st_mode)) return false;
    // Nothing goes when a database in it may not: the folder stays as it was.
    if (!removeTree(dir.get(), t->name, st.st_dev, true))
        throw ConfineError("the folder holds a database file that an engine holds open or that is never deleted here");
    // The dry run's locks are gone by now, so each file is claimed again, and false can mean that
    // part of the tree has been removed.
    return removeTree(dir.get(), t->name, st.st_dev, false);
}

std::string normalisedPath(const std::vector<std::string>& roots, std::string_view path) {
    std::optional<Target> t = resolveTarget(roots, path);
    // An empty text stands for a refused path. A path whose last name does not exist yet still
    // gives a result.
    return t ? t->resolved : std::string();
}

ConfinedReader::ConfinedReader(const std::vector<std::string>& roots, std::string_view path) {
    std::optional<Target> t = resolveTarget(roots, path);
    if (!t) throw ConfineError("the path is not below a data root");
    if (!t->exists) throw ConfineError("the file does not exist");
    struct stat st{};
    Fd fd = openRegularForReading(*t, st);
    if (!fd) throw ConfineError("the path is not a readable regular file");
    // Handed over as the last step: a constructor that throws gets no destructor call, so until
    // here the local handle does the closing.
    m_fd = fd.release();
}

ConfinedReader::~ConfinedReader() {
    if (m_fd >= 0) ::close(m_fd);
}

// Gives 0 at the end of the file and may give fewer bytes than asked for, so callers loop until 0.
std::size_t ConfinedReader::read(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw ConfineError("the file cannot be read");
    }
}

// Checks the target, claims it if it exists and opens a temporary file beside it. The target
// itself does not change before commit.
ConfinedWriter::ConfinedWriter(const std::vector<std::string>& roots, std::string_view path, bool dataSetDatabase) {
    std::optional<Target> t = resolveTarget(roots, path);
    if (!t) throw ConfineError("the path is not below a data root");
    if (t->name.empty() || isAnyRoot(roots, t->resolved)) throw ConfineError("a data root is not a file");
    Fd dir = openFolder(t->parent, t->root);
    if (!dir) throw ConfineError("the folder of the file cannot be opened");
    // Everything taken here stays in handles of this scope until the writer stands: a refusal
    // thrown on the way (no temporary file in a full or read-only folder) lets the claim on the
    // file go with them. A lock left behind would keep every engine off that database until the
    // server stops.
    Fd held;
    struct stat st{};
    if (statAt(dir.get(), t->name, st)) {
        if (!S_ISREG(st.st_mode)) throw ConfineError("the path names something other than a regular file");
        std::string why;
        held = claimFile(dir.get(), t->name, dataSetDatabase, why);
        if (!held) throw ConfineError(why);
    } else if (endsWithFdb(t->name) && !(dataSetDatabase && isDataSetDatabase(t->name))) {
        // A new file must pass the same name rule that claimFile applies to an existing one.
        throw ConfineError("a database file is never written here");
    }
    Fd temp;
    std::string tempName;
    for (int attempt = 0; attempt < 16 && !temp; ++attempt) {
        tempName = randomTempName();
        // Created in the target's own folder, so the later rename stays within one file system.
        // O_EXCL refuses a name already in use.
        temp = Fd(::openat(dir.get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Only a name collision is worth another try; a full or read-only folder would fail again.
        if (!temp && errno != EEXIST) break;
    }
    if (!temp) throw ConfineError("the file cannot be created");
    // Set on the handle, not the name: the umask must not change it.
    ::fchmod(temp.get(), 0600);
    // The names are set before the handles are released, so if copying a string throws, the locals
    // still close everything.
    m_name = t->name;
    m_tempName = std::move(tempName);
    m_heldFd = held.release();
    m_fd = temp.release();
    m_dirFd = dir.release();
}

ConfinedWriter::~ConfinedWriter() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_heldFd >= 0) ::close(m_heldFd);
    // Without a commit the temporary file goes. This needs the folder handle, which is therefore
    // closed last.
    if (!m_committed && m_dirFd >= 0) ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    if (m_dirFd >= 0) ::close(m_dirFd);
}

void ConfinedWriter::write(const char* data, std::size_t size) {
    // After a commit the descriptor is -1, so further writing throws.
    if (m_fd < 0 || !writeAll(m_fd, data, size)) throw ConfineError("the file cannot be written");
}

// The order counts: content to disk first, then the rename, then the lock let go, and at the end
// the folder is synchronised so that the new name is on disk as well.
void ConfinedWriter::commit() {
    if (m_fd < 0) throw ConfineError("the file cannot be written");
    bool ok = ::fsync(m_fd) == 0;
    // close stands on the left so that it runs even when fsync has failed.
    ok = ::close(m_fd) == 0 && ok;
    // Keeps the destructor from closing the same number again, also when the rename below fails.
    m_fd = -1;
    // The rename swaps the files in one step, so others find either the old content or the
    // complete new one.
    if (!ok || ::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) != 0)
        throw ConfineError("the file cannot be written");
    // Set only after the rename; until then the destructor still has a temporary file to remove.
    m_committed = true;
    // The claim on the old file lasted until the new one took its name.
    if (m_heldFd >= 0) ::close(m_heldFd);
    m_heldFd = -1;
    ::fsync(m_dirFd);
}

}  // namespace rendo::udr
