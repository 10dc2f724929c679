/*
 * Sets group and mode of data folders and files according to whether they are shared with the
 * database server's group. Two paths exist: shareWithDatabaseServer imposes sharing on what it is
 * given, while makeDataFolder and settleDataModes let each item follow the folder that holds it.
 * The second path rests on settleOne and works from the outside in, because a folder must have its
 * final group and mode before what lies in it can be judged. Links found on the way are neither
 * changed nor followed.
 */
#include "platform/servershare.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

std::optional<gid_t> serverGroup() {
    struct group g{};
    struct group* found = nullptr;
    std::vector<char> buf(16384);
    // getgrnam_r returns 0 with a null result when the group does not exist, so both outcomes are
    // tested. The id is copied out before buf goes away.
    if (::getgrnam_r(DatabaseServerGroup, &g, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    return found->gr_gid;
}

bool share(const fs::path& p, gid_t gid) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
    // Comes before chmod, because changing the group can clear the setgid bit. The owner -1 leaves
    // the owner as it is.
    if (st.st_gid != gid && ::lchown(p.c_str(), static_cast<uid_t>(-1), gid) != 0) return false;
    const mode_t bits = st.st_mode & 07777;
    // Adds the group's rights to the mode and takes those of others away, leaving the owner's: a
    // folder 0755 becomes 2770, a file 0644 becomes 0660, and a file 0755 becomes 0770.
    const mode_t mode = S_ISDIR(st.st_mode) ? ((bits & ~S_IRWXO) | S_ISGID | S_IRWXG) : ((bits & ~S_IRWXO) | S_IRGRP | S_IWGRP);
    return ::chmod(p.c_str(), mode) == 0;
}

constexpr mode_t kSharedBits = S_ISGID | S_IRWXG;

// Without a server group nothing counts as shared. The setgid bit and all three group rights must
// be there: 2770 passes, 0770 and 2750 do not. The rights of others are not looked at.
bool sharedFolder(const struct stat& st, std::optional<gid_t> gid) {
    return gid && S_ISDIR(st.st_mode) && st.st_gid == *gid && (st.st_mode & kSharedBits) == kSharedBits;
}

// Only the superuser and the group's members may give a file the group, and keep the setgid bit
// of a folder when they set its mode.
bool mayGiveGroup(gid_t gid) {
    if (::geteuid() == 0 || ::getegid() == gid) return true;
    // The first call only asks for the count; max turns its -1 on failure into an empty list. The
    // effective group is tested above because this list need not contain it.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

// One item of a data set, judged by the folder that holds it.
bool settleOne(const fs::path& p, bool inShared, std::optional<gid_t> gid) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
    const bool dir = S_ISDIR(st.st_mode);
    // What the server's group cannot be given stays its owner's alone: 0660 with another group
    // would open it to that group.
    const bool shared = inShared && gid && mayGiveGroup(*gid) &&
                        (st.st_gid == *gid || ::lchown(p.c_str(), static_cast<uid_t>(-1), *gid) == 0);
    // Sets an exact mode instead of adjusting the old one as share does: a file 0755 ends as 0660
    // or 0600 and loses its execute bits.
    const mode_t mode = dir ? (shared ? (S_ISGID | 0770) : 0700) : (shared ? 0660 : 0600);
    // An item that has the mode already needs no chmod, which would fail for a file of another
    // owner.
    return (st.st_mode & 07777) == mode || ::chmod(p.c_str(), mode) == 0;
}

bool settleTree(const fs::path& p, bool inShared, std::optional<gid_t> gid) {
    // Must come before sharedWithDatabaseServer(p) below, which reads the group and mode set here
    // to judge the contents.
    bool ok = settleOne(p, inShared, gid);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(p, ec))) return ok;
    const bool shared = sharedWithDatabaseServer(p);
    // A failure in one entry is remembered and the rest are still settled; an error in reading the
    // folder ends the loop and makes the result false.
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
        if (!settleTree(it->path(), shared, gid)) ok = false;
    return ok && !ec;
}

}  // namespace

bool sharedWithDatabaseServer(const fs::path& dir) {
    struct stat st{};
    // The empty path is what parent_path gives for a bare file name, so it stands for the current
    // folder.
    return ::stat((dir.empty() ? fs::path(".") : dir).c_str(), &st) == 0 && sharedFolder(st, serverGroup());
}

mode_t dataFileMode(const fs::path& folder) { return sharedWithDatabaseServer(folder) ? 0660 : 0600; }

bool makeDataFolder(const fs::path& folder, std::error_code& ec) {
    ec.clear();
    if (folder.empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // Filled from the innermost folder outwards: for "/srv/data/a/b" with "/srv/data" present it
    // holds "/srv/data/a/b", then "/srv/data/a".
    std::vector<fs::path> missing;
    for (fs::path p = fs::absolute(folder).lexically_normal(); !p.empty(); p = p.parent_path()) {
        if (p.filename().empty() && p.has_parent_path() && p != p.root_path()) continue;  // a trailing "/"
        struct stat st{};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                ec = std::make_error_code(std::errc::not_a_directory);
                return false;
            }
            break;
        }
        missing.push_back(p);
        // The parent of "/" is "/" again, so without this the loop would not end.
        if (p == p.root_path()) break;
    }
    const std::optional<gid_t> gid = serverGroup();
    // Outermost first, as each folder needs its parent. Each is settled before the next is made,
    // so sharing passes down through all the new folders.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Made 0700 first: never wider than it ends, whatever the umask.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
        if (!settleOne(*it, sharedWithDatabaseServer(it->parent_path()), gid)) {
            // errno can be 0 here, and an error code of 0 would read as success, so EPERM stands
            // in.
            ec = std::error_code(errno ? errno : EPERM, std::generic_category());
            return false;
        }
    }
    return true;
}

void makeDataFolder(const fs::path& folder) {
    std::error_code ec;
    if (!makeDataFolder(folder, ec)) throw std::system_error(ec, "cannot create the folder " + folder.string());
}

bool settleDataModes(const fs::path& path) {
    // Made absolute so that a bare file name has a parent to be judged by.
    const fs::path parent = fs::absolute(path).lexically_normal().parent_path();
    return settleTree(path, sharedWithDatabaseServer(parent), serverGroup());
}

bool shareWithDatabaseServer(const fs::path& dir, bool recursive) {
    const std::optional<gid_t> gid = serverGroup();
    if (!gid) return false;
    bool ok = share(dir, *gid);
    if (!recursive) return ok;
    std::error_code ec;
    // The iterator does not enter linked folders. Each folder is shared before the iterator steps
    // into it.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!share(it->path(), *gid)) ok = false;
    return ok && !ec;
}

}  // namespace platform
