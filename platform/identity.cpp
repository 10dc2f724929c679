/*
 * Asks the operating system for the host and user names, giving an empty string on failure.
 */
#include "platform/identity.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string computerName() {
    char buf[256] = {};
    // The last byte stays zero, so the name is terminated even when it fills the buffer.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string userName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw{};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name && *found->pw_name)
        return found->pw_name;
    for (const char* var : {"USER", "LOGNAME"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return {};
}

}  // namespace platform
