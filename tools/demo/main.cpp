// rendo-demo: creates a demo installation and prints the environment lines that point the tool
// at it. Standard output is a shell script (comments and export lines), so that
// eval "$(rendo-demo DIR)" sets the environment; progress and errors go to standard error.
#include "db/lockfolder.h"
#include "platform/servershare.h"
#include "tools/demo/lib/demobuild.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Goes to standard output for -h alone; after an error it goes to standard error, because standard
// output may be fed to eval. The default passwords and the least number of accounts are set in
// main, so a change there has to be repeated in this text.
const char* usage =
    "usage: rendo-demo [--large [--accounts N] [--entries N]] [--admin-password TEXT] [--user-password TEXT] [--schema DIR] DIR\n"
    "       rendo-demo --env DIR\n"
    "       rendo-demo --remove DIR\n"
    "\n"
    "Creates a demo installation in DIR (which must be missing or empty) and prints the\n"
    "environment lines that point the tool at it.\n"
    "  --large            add a company for benchmarks (2,000 accounts, 20,000 sub-accounts,\n"
    "                     500,000 journal entries)\n"
    "  --accounts N       accounts of the benchmark company (implies --large; default 2000)\n"
    "  --entries N        its journal entries (implies --large; default 500000)\n"
    "  --admin-password   password of operator 10, the administrator (default demo-admin)\n"
    "  --user-password    password of operator 11 (default demo-user)\n"
    "  --schema           folder of the schema scripts (default: the source tree's schema/)\n"
    "  --env              only print the environment lines of the installation in DIR\n"
    "  --remove           remove the installation in DIR and its entry in the server's data roots\n";

// Returns the exit status, so that a caller can write return fail(...). Standard output is not
// touched and a failed run adds no line to the script that eval reads.
int fail(const std::string& message) {
    std::cerr << "rendo-demo: " << message << "\n";
    return 1;
}

// The paths of an installation in DIR, for --env.
demo::Installation describe(const fs::path& dir) {
    // Works the paths out from the folder name alone; nothing is read from disk. The operators,
    // the companies and sysDir keep their defaults, so the result serves the environment lines but
    // not the listing that follows a build.
    demo::Installation inst;
    // Made absolute so that the printed paths still hold after the shell changes its folder. The
    // normal form drops detours by text only: /tmp/x/../demo becomes /tmp/demo.
    inst.dir = fs::absolute(dir).lexically_normal();
    inst.programDir = inst.dir / "program";
    inst.commonDir = inst.dir / "common";
    inst.documentsDir = inst.dir / "documents";
    inst.registryFile = inst.dir / "registry.ini";
    return inst;
}

}  // namespace

int main(int argc, char** argv) {
    // The embedded engine's lock folder, set in the environment before the builder's isql runs
    // and the demo's own connections start an engine.
    db::prepareEngineLockFolder();
    std::vector<std::string> args(argv + 1, argv + argc);
    demo::Options options;
    std::string adminPassword = "demo-admin", userPassword = "demo-user";
    bool envOnly = false, remove = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following argument as it stands, even one with a leading '-', and moves i on
        // so that the loop does not read it again as an option. The reference a was bound before
        // that and still names the option in the messages below.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            std::cout << usage;
            return 0;
        } else if (a == "--large") {
            options.large = true;
        } else if (a == "--accounts" || a == "--entries") {
            // Stays 0 when the number is missing, is no number or does not fit an int (stoi throws
            // for the last two), so the one range test below refuses all three cases. For example
            // --accounts 9 is refused, --accounts 10 and --entries 1 are taken.
            int n = 0;
            try {
                if (value(v)) n = std::stoi(v);
            } catch (const std::exception&) {
            }
            if (n < (a == "--accounts" ? 10 : 1)) return fail(a + " needs a number (accounts at least 10)");
            (a == "--accounts" ? options.largeAccounts : options.largeEntries) = n;
            options.large = true;
        } else if (a == "--env") {
            envOnly = true;
        } else if (a == "--remove") {
            remove = true;
        } else if (a == "--admin-password") {
            if (!value(adminPassword)) return fail("--admin-password needs a value");
        } else if (a == "--user-password") {
            if (!value(userPassword)) return fail("--user-password needs a value");
        } else if (a == "--schema") {
            if (!value(v)) return fail("--schema needs a value");
            options.schemaDir = v;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << usage;
            return fail("unknown option " + a);
        } else if (options.dir.empty()) {
            // An empty argument also ends up here, as the test for '-' skips it. It leaves dir
            // empty, and the check after the loop then answers with the usage text.
            options.dir = a;
        } else {
            return fail("only one folder may be given");
        }
    }
    if (options.dir.empty()) {
        std::cerr << usage;
        return 1;
    }

    // Tested before --env, so --remove wins when both are given. Neither of them goes on to the
    // build.
    if (remove) {
        try {
            demo::removeInstallation(options.dir);
            return 0;
        } catch (const demo::DemoError& e) {
            return fail(e.what());
        }
    }
    if (envOnly) {
        demo::Installation inst = describe(options.dir);
        // Both files must be there before a line is printed: with a mistyped folder the output
        // stays empty and eval leaves the environment as it was.
        if (!fs::exists(inst.programDir / "AppInfo.ini") || !fs::exists(inst.registryFile))
            return fail(inst.dir.string() + " holds no demo installation");
        for (const auto& line : demo::environmentLines(inst)) std::cout << line << "\n";
        return 0;
    }

    // Built only after the whole command line is read, since the password options may come in any
    // order.
    options.operators = demo::demoOperators(adminPassword, userPassword);
    options.log = &std::cerr;
    try {
        demo::Installation inst = demo::createInstallation(options);
        // Every line up to the environment lines starts with '#', which the shell skips. This
        // needs the quotes in eval "$(...)": without them the line breaks turn into blanks and the
        // first '#' would hide the export lines too. Adding 0.5 before the cut rounds the seconds:
        // 12.4 gives 12, 12.5 gives 13.
        std::cout << "# Demo installation in " << inst.dir.string() << " (built in "
                  << static_cast<int>(inst.seconds + 0.5) << " s)\n";
        std::cout << "# Operators of group " << demo::GroupId << " (the sign-on takes code and password):\n";
        for (const auto& op : inst.operators) {
            std::cout << "#   " << op.code << "  " << op.name << " (level " << op.level << ")  password: " << op.password;
            if (op.level == 9) {
                std::cout << "  may use every company\n";
                continue;
            }
            std::string uses;
            // Goes through the companies that were built, not through the operator's own list, so
            // the numbers come in the order of the listing below and a record that is not in this
            // installation is left out. Records 1 and 2 give "1, 2".
            for (const auto& p : inst.companies)
                if (std::find(op.companies.begin(), op.companies.end(), p.company.rec) != op.companies.end())
                    uses += (uses.empty() ? "" : ", ") + std::to_string(p.company.rec);
            std::cout << "  may use company " << (uses.empty() ? std::string("none") : uses)
                      << " only (the others answer \"このデータを扱う権限がありません。\")\n";
        }
        std::cout << "# Companies (data list and folder):\n";
        for (const auto& p : inst.companies) {
            const auto& c = p.company;
            std::cout << "#   " << c.rec << "  " << c.code << "  " << c.name << "  " << c.kishu.toString() << " - "
                      << c.kimatu.toString() << "  " << p.entries << " entries  " << p.folder.string() << "\n";
        }
        // Client/server mode reaches the data sets only below the server's data roots.
        std::string why;
        // An empty path means that the folder was not listed. The reason in why is printed only
        // for root, since for other users the text below explains the case in general.
        const fs::path roots = demo::registerDataRoot(inst, &why);
        if (!roots.empty()) {
            std::cout << "# Data folder listed in the server's data roots: " << roots.string() << "\n";
        } else if (::geteuid() != 0) {
            // Listing cannot help here: the server takes a data root only where every folder on
            // its path is root's or its own, and reaches no folder of this user's (0700).
            std::cout << "# Stand-alone only: client/server mode needs a demo the database server (user "
                      << platform::DatabaseServerGroup << ") may reach,\n"
                      << "# which a demo of this user's is not (its folders are the user's alone, and a data root counts only\n"
                      << "# where every folder on its path is root's or the server's). A demo built as root in a folder the\n"
                      << "# server may pass through (e.g. sudo build/bin/rendo-demo /srv/rendo-demo) lists its own data folder\n"
                      << "# and serves client/server mode to the tool run as root.\n";
        } else {
            std::cout << "# For client/server mode list " << inst.sysDir.string() << " in a file of "
                      << demo::DataRootsFolder << " as root (" << why << ")\n";
        }
        // Printed last: if a DemoError ends the run earlier, standard output holds at most comment
        // lines and eval sets nothing.
        for (const auto& line : demo::environmentLines(inst)) std::cout << line << "\n";
        return 0;
    } catch (const demo::DemoError& e) {
        return fail(e.what());
    }
}
