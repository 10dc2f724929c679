#include "platform/servershare.h"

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
    if (::getgrnam_r(DatabaseServerGroup, &g, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    return found->gr_gid;
}

bool share(const fs::path& p, gid_t gid) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
    if (st.st_gid != gid && ::lchown(p.c_str(), static_cast<uid_t>(-1), gid) != 0) return false;
    const mode_t bits = st.st_mode & 07777;
    const mode_t mode = S_ISDIR(st.st_mode) ? ((bits & ~S_IRWXO) | S_ISGID | S_IRWXG) : ((bits & ~S_IRWXO) | S_IRGRP | S_IWGRP);
    return ::chmod(p.c_str(), mode) == 0;
}

}  // namespace

bool shareWithDatabaseServer(const fs::path& dir, bool recursive) {
    const std::optional<gid_t> gid = serverGroup();
    if (!gid) return false;
    bool ok = share(dir, *gid);
    if (!recursive) return ok;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!share(it->path(), *gid)) ok = false;
    return ok && !ec;
}

}  // namespace platform
