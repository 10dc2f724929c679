// rendo-udr-roots: names the listed data roots that the server-side file procedures would refuse,
// judged as the database server's user judges them (scripts/install-udr runs it after an
// installation). Reads the roots files, never the environment variable, which belongs to the
// server's own process.
//
//   rendo-udr-roots [USER]     (default: firebird, the user Debian's server runs as)
#include "fileconfine.h"

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: rendo-udr-roots [USER]\n"
    "Names the data roots listed for the server-side file procedures (root: ...) and those the\n"
    "procedures would refuse, with the reason (refused: ...), judged as USER judges them (default:\n"
    "firebird, the user the database server runs as).\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string arg = argc > 1 ? argv[1] : "";
    if (arg == "-h" || arg == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 2 || (!arg.empty() && arg[0] == '-')) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string user = argc > 1 ? arg : "firebird";
    rendo::udr::RootTrust trust;
    struct passwd pw{};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || !found) {
        std::fprintf(stderr, "rendo-udr-roots: no user %s\n", user.c_str());
        return 2;
    }
    trust.owners.push_back(found->pw_uid);
    trust.groups.push_back(found->pw_gid);
    ::unsetenv(rendo::udr::kDataRootsEnv);
    char separator = '\n';
    const std::string text = rendo::udr::dataRootsText(&separator);
    const rendo::udr::DataRoots roots = rendo::udr::checkDataRoots(text, separator, trust);
    for (const std::string& r : roots.roots) std::printf("root: %s\n", r.c_str());
    for (const rendo::udr::RefusedRoot& r : roots.refused) std::printf("refused: %s: %s\n", r.path.c_str(), r.reason.c_str());
    return 0;
}
