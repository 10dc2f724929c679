// The opening the database benchmarks share: "[--rounds N] [--folder CODE] DEMO-DIR", the company
// database of that demo installation, and a work folder of their own under /tmp.
#pragma once

#include "benchcommon.h"
#include "tools/demo/lib/demobuild.h"

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace bench {

struct DemoDatabase {
    long rounds = 0;
    std::filesystem::path demoDir;
    std::filesystem::path database;
    std::filesystem::path work;
    std::string loadAtStart;
};

// Returns -1 when the benchmark is to run, otherwise the exit code to end with (usage, a refused
// option, a missing database). workPrefix names the work folder ("/tmp/<prefix>.XXXXXX").
inline int openDemoDatabase(int argc, char** argv, const char* usage, const char* workPrefix, DemoDatabase& out) {
    std::string roundsText = "3", folder = "0004";
    std::vector<std::string> operands;
    if (int rc = parseCommandLine(argc, argv, usage, {{"--rounds", &roundsText}, {"--folder", &folder}}, operands, 1);
        rc >= 0)
        return rc;
    if (!wholeNumber("--rounds", roundsText, 3, out.rounds)) return 64;
    out.demoDir = std::filesystem::absolute(operands[0]);
    out.database = out.demoDir / "common" / demo::HomeDirName / "data" / folder / "vqacc.fdb";
    if (!std::filesystem::exists(out.database)) {
        std::cerr << out.database << " is missing (rendo-demo --large DIR)\n";
        return 2;
    }
    out.loadAtStart = loadAverage();
    std::string tmpl = std::string("/tmp/") + workPrefix + ".XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::cerr << "cannot make a work folder under /tmp\n";
        return 1;
    }
    out.work = tmpl;
    return -1;
}

}  // namespace bench
