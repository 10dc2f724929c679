// The web analysis dump of the large demo company against a bare isql-fb SELECT of the same
// tables (the same source queries) written to a file, in one run. Each side is a child process;
// wall time, processor time and peak resident memory come from wait4().
//
//   build/bin/rendo-demo --large DIR
//   build/bin/rendo-bench-webexport [--rounds N] [--folder NNNN] DIR
//
// Goals: processor time of the dump at most twice the SELECT's, peak memory below 256 MiB.
#include "../childrun.h"

#include "db/attachment.h"
#include "db/transaction.h"
#include "tools/demo/lib/demobuild.h"
#include "webexport/dumpblocks.h"
#include "webexport/webdbsqldump.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Run;
using bench::median;
using bench::runChild;

// The child side: one dump into work.
int dumpChild(const fs::path& demoDir, const fs::path& database, const fs::path& work) {
    db::Attachment att(database.string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    db::Transaction tr(att);
    webexport::DumpSource src;
    src.appName = "rendo-bench";
    src.installDir = demoDir;
    src.tempDir = work;
    src.dataType = 1;
    src.verMajor = 8;
    src.verMinor2 = 2;
    src.kishu = *Date::fromYmd(2024, 4, 1);
    webexport::TWebDbSqlDump w(att, tr, src);
    w.setDatabaseName("tesmir_d_BENCH_1");
    if (!w.WriteDump()) {
        std::cerr << w.lastError() << "\n";
        return 1;
    }
    return 0;
}

// The same tables through isql: every block's source query, parameters given as literals.
void writeIsqlScript(const fs::path& script, const fs::path& out) {
    std::ofstream s(script, std::ios::binary);
    s << "OUTPUT " << out.string() << ";\n";
    for (const webexport::TableBlock& b : webexport::tableBlocks({false, true})) {
        if (b.query.empty()) continue;
        std::string q;
        for (const std::string& l : b.query) q += l + "\n";
        if (auto p = q.find(":AGROUP"); p != std::string::npos) q.replace(p, 7, "'X'");
        if (auto p = q.find(":LEVELNO"); p != std::string::npos) q.replace(p, 8, "200");
        s << q << ";\n";
    }
    s << "OUTPUT;\n";
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::string folder = "0004";
    fs::path demoDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--child" && i + 3 < argc) return dumpChild(argv[i + 1], argv[i + 2], argv[i + 3]);
        if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--folder" && i + 1 < argc) folder = argv[++i];
        else demoDir = a;
    }
    if (demoDir.empty()) {
        std::cerr << "usage: rendo-bench-webexport [--rounds N] [--folder NNNN] DEMO_DIR\n";
        return 2;
    }
    demoDir = fs::absolute(demoDir);
    const fs::path database = demoDir / "common" / demo::HomeDirName / "data" / folder / "vqacc.fdb";
    if (!fs::exists(database)) {
        std::cerr << database << " is missing (rendo-demo --large DIR)\n";
        return 2;
    }
    char tmpl[] = "/tmp/rendo-bench-web.XXXXXX";
    const fs::path work = mkdtemp(tmpl);
    const fs::path script = work / "select.sql", selectOut = work / "select.out";
    writeIsqlScript(script, selectOut);
    const std::string self = fs::canonical("/proc/self/exe").string();

    setenv("ISC_USER", demo::DbUser, 1);
    setenv("ISC_PASSWORD", demo::DbPassword, 1);
    std::vector<Run> dumps, selects;
    for (int r = 0; r < rounds; ++r) {
        dumps.push_back(runChild({self, "--child", demoDir.string(), database.string(), work.string()}));
        fs::remove(selectOut);  // isql's OUTPUT appends
        selects.push_back(runChild({"/usr/bin/isql-fb", "-q", "-ch", "SJIS_0208", "-i", script.string(), database.string()}));
        if (dumps.back().status != 0 || selects.back().status != 0) {
            std::cerr << "a run failed (dump " << dumps.back().status << ", isql " << selects.back().status << ")\n";
            return 1;
        }
    }
    const Run d = median(dumps), s = median(selects);
    const fs::path dumpFile = work / "ZelmarTesmirun_Sql" / "vqacc.sql";
    std::printf("web analysis dump of %s, %d rounds (median by processor time)\n", database.c_str(), rounds);
    std::printf("  dump      : wall %7.2f s  cpu %7.2f s  peak %7.1f MiB  file %8.1f MiB\n", d.wall, d.cpu, d.peakMiB,
                static_cast<double>(fs::file_size(dumpFile)) / 1048576.0);
    std::printf("  isql SELECT: wall %7.2f s  cpu %7.2f s  peak %7.1f MiB  file %8.1f MiB\n", s.wall, s.cpu, s.peakMiB,
                static_cast<double>(fs::file_size(selectOut)) / 1048576.0);
    const double ratio = s.cpu > 0 ? d.cpu / s.cpu : 0;
    std::printf("  ratio (cpu): %.2f  (goal <= 2.00)   wall ratio %.2f\n", ratio, s.wall > 0 ? d.wall / s.wall : 0);
    std::printf("  peak memory of the dump: %.1f MiB (goal < 256)\n", d.peakMiB);
    std::error_code ec;
    fs::remove_all(work, ec);
    return ratio <= 2.0 && d.peakMiB < 256 ? 0 : 3;
}
