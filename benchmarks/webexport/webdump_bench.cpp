// The web analysis dump of the large demo company against a bare isql-fb SELECT of the same
// tables (the same source queries) written to a file, in one run. Each side is a child process;
// wall time, processor time and peak resident memory come from wait4(). The sides of a round run
// in turn; the verdicts are the medians of the per-round ratios.
//
// The two do not write the same volume: isql pads every column to its declared width and
// writes about five times the dump's bytes. Both volumes are printed, and isql is measured a
// second time writing to /dev/null: the difference of its two figures is what writing the extra
// volume costs (the padding itself stays in both). The dump is checked after each round: its
// rows per table (the tuples of its INSERT statements) against the rows each table's source
// query returns in the database (counted once, not timed); the blocks the writer fills in
// itself (settings, version, chart and budget rules, groups) are left out of that check. isql's
// file is checked too: the rows it printed against the rows of every query it ran.
//
//   build/bin/rendo-demo --large DIR
//   build/bin/rendo-bench-webexport [--rounds N] [--folder NNNN] DIR
//
// Goals: processor time of the dump at most twice the SELECT's (the median of the per-round
// ratios, with their range), peak memory below 256 MiB.
#include "../benchcommon.h"
#include "../demodatabase.h"
#include "../dumpcheck.h"

#include "db/attachment.h"
#include "db/statement.h"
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
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Run;
using bench::runChild;

const char* kUsage =
    "usage: rendo-bench-webexport [--rounds N] [--folder NNNN] DEMO_DIR\n"
    "  The web analysis dump of the company database of the demo installation DEMO_DIR\n"
    "  (rendo-demo --large DIR) against isql selecting the same tables.\n"
    "  --rounds N      rounds, at least 3 (default 3); the median of the per-round ratios is\n"
    "                  printed with their range\n"
    "  --folder NNNN   the company's data folder (default 0004)\n";

const webexport::BlockContext kContext{false, true};

// A block's source query with its parameters given as literals, as isql runs it.
std::string literalQuery(const webexport::TableBlock& b) {
    std::string q;
    for (const std::string& l : b.query) q += l + "\n";
    if (auto p = q.find(":AGROUP"); p != std::string::npos) q.replace(p, 7, "'X'");
    if (auto p = q.find(":LEVELNO"); p != std::string::npos) q.replace(p, 8, "200");
    return q;
}

// The blocks whose rows are exactly their query's rows.
bool plainBlock(const webexport::TableBlock& b) {
    return !b.query.empty() && b.special == webexport::BlockSpecial::None && !(b.flags & webexport::Kind3Rows);
}

// Rows per table the dump must hold, from the database; `all` gets the rows of every block's
// query, the ones isql prints.
std::map<std::string, std::int64_t> expectedRows(const fs::path& database, std::int64_t& all) {
    std::map<std::string, std::int64_t> rows;
    all = 0;
    db::Attachment att(database.string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    db::Transaction tr(att);
    tr.start();
    for (const webexport::TableBlock& b : webexport::tableBlocks(kContext)) {
        if (b.query.empty()) continue;
        // The queries are the writer's own, fixed texts.
        db::Statement q(tr, "SELECT COUNT(*) AS N FROM (" + literalQuery(b) + ")");
        q.execute();
        const std::int64_t n = q.fetch() ? q.field("N").asInt64() : 0;
        all += n;
        if (plainBlock(b)) rows[b.table] += n;
    }
    return rows;
}

// The rows isql printed: every line that is not empty, less the heading and its line of "="
// that isql prints above a result and again every few dozen rows.
std::int64_t isqlRows(const fs::path& out) {
    std::ifstream in(out, std::ios::binary);
    std::int64_t lines = 0, headings = 0;
    for (std::string l; std::getline(in, l);) {
        if (l.empty()) continue;
        ++lines;
        if (l.find_first_not_of("= ") == std::string::npos && l.find('=') != std::string::npos) ++headings;
    }
    return lines - 2 * headings;
}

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
    for (const webexport::TableBlock& b : webexport::tableBlocks(kContext))
        if (!b.query.empty()) s << literalQuery(b) << ";\n";
    s << "OUTPUT;\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return dumpChild(argv[2], argv[3], argv[4]);
    bench::DemoDatabase opened;
    if (int rc = bench::openDemoDatabase(argc, argv, kUsage, "rendo-bench-web", opened); rc >= 0) return rc;
    const long rounds = opened.rounds;
    const fs::path& demoDir = opened.demoDir;
    const fs::path& database = opened.database;
    const fs::path& work = opened.work;
    const std::string& loadAtStart = opened.loadAtStart;
    const fs::path script = work / "select.sql", selectOut = work / "select.out", nullScript = work / "null.sql";
    writeIsqlScript(script, selectOut);
    writeIsqlScript(nullScript, "/dev/null");
    const std::string self = fs::canonical("/proc/self/exe").string();
    auto fail = [&](const std::string& why) {
        std::cerr << "rendo-bench-webexport: " << why << " (work folder kept: " << work.string() << ")\n";
        return 1;
    };

    setenv("ISC_USER", demo::DbUser, 1);
    setenv("ISC_PASSWORD", demo::DbPassword.c_str(), 1);
    std::int64_t expectedIsql = 0;
    const auto expected = expectedRows(database, expectedIsql);
    std::int64_t expectedTotal = 0;
    for (const auto& [t, n] : expected) expectedTotal += n;
    const fs::path dumpFile = work / "ZelmarTesmirun_Sql" / "vqacc.sql";
    std::vector<Run> dumps, selects, nulls;
    std::uintmax_t dumpBytes = 0, selectBytes = 0;
    for (long r = 0; r < rounds; ++r) {
        bench::inTurn(r, {[&] {
                              fs::remove(dumpFile);
                              dumps.push_back(runChild({self, "--child", demoDir.string(), database.string(), work.string()}));
                          },
                          [&] {
                              fs::remove(selectOut);  // isql's OUTPUT appends
                              selects.push_back(runChild(
                                  {"/usr/bin/isql-fb", "-q", "-ch", "SJIS_0208", "-i", script.string(), database.string()}));
                          },
                          [&] {
                              nulls.push_back(runChild(
                                  {"/usr/bin/isql-fb", "-q", "-ch", "SJIS_0208", "-i", nullScript.string(), database.string()}));
                          }});
        if (dumps.back().status != 0 || selects.back().status != 0 || nulls.back().status != 0)
            return fail("a run failed (dump " + std::to_string(dumps.back().status) + ", isql " +
                        std::to_string(selects.back().status) + ", isql to /dev/null " + std::to_string(nulls.back().status) +
                        ")");
        // The dump, checked after the timed runs.
        std::ifstream in(dumpFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const auto got = bench::dumpRowsPerTable(text.str());
        for (const auto& [t, n] : expected) {
            const auto it = got.find(t);
            const std::int64_t g = it == got.end() ? 0 : it->second;
            if (g != n) return fail("the dump holds " + std::to_string(g) + " rows of " + t + ", the database " + std::to_string(n));
        }
        dumpBytes = fs::file_size(dumpFile);
        selectBytes = fs::file_size(selectOut);
        // isql's file, checked as well: a reference that printed less did less work.
        if (const std::int64_t got = isqlRows(selectOut); got != expectedIsql)
            return fail("isql printed " + std::to_string(got) + " rows, the queries return " + std::to_string(expectedIsql));
    }
    const bench::Summary d = bench::summarize(dumps), s = bench::summarize(selects), n = bench::summarize(nulls);
    std::printf("web analysis dump of %s\n", database.c_str());
    std::printf("checked: the dump's rows of %zu tables (%lld rows) and isql's rows of every query (%lld) against the "
                "database\n",
                expected.size(), static_cast<long long>(expectedTotal), static_cast<long long>(expectedIsql));
    std::printf("written: dump %.1f MiB, isql %.1f MiB (%.1f times the dump: isql pads every column)\n",
                static_cast<double>(dumpBytes) / 1048576.0, static_cast<double>(selectBytes) / 1048576.0,
                bench::ratio(static_cast<double>(selectBytes), static_cast<double>(dumpBytes)));
    bench::printTableHeader(static_cast<int>(rounds));
    bench::printRow("dump", d);
    bench::printRow("isql SELECT to a file", s);
    bench::printRow("isql SELECT to /dev/null", n);
    const bool met = bench::printVerdict("dump / isql to a file", dumps, selects, 2.0);
    bench::printVerdict("dump / isql to /dev/null", dumps, nulls, 2.0);
    std::printf("  (isql to /dev/null: isql writing nothing)\n");
    bench::printVerdictNote(dumps.size());
    std::printf("  isql's writing of its %.1f MiB: processor %.2f s, wall %.2f s\n",
                static_cast<double>(selectBytes) / 1048576.0, s.cpu - n.cpu, s.wall - n.wall);
    std::printf("  peak memory of the dump: %.1f MiB   goal under 256 MiB   %s\n", d.peakMiB, d.peakMiB < 256 ? "met" : "NOT met");
    std::printf("load average: %s at start, %s at end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    std::error_code ec;
    fs::remove_all(work, ec);
    return met && d.peakMiB < 256 ? 0 : 3;
}
