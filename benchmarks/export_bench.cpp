// The whole linkage export as the wizard runs it (start, sign-on, opening the data set with its
// journal counts, the trial-balance load, range totals, the XML file, releasing the data set),
// driven by rendo-drive on a demo installation, against two floors measured in the same run:
//
//   (a) isql-fb selecting the raw rows the export needs (chart, openings, period totals; no
//       procedure) into a file;
//   (b) `ledger -f FILE bal` on the same journal written as text by journal-to-ledger (the
//       text is written once, before the rounds, and is not timed).
//
// Each is a child process; its wall time, processor time (user + system) and peak resident
// memory come from wait4(). The three run in turn round by round, and the goals are judged on the
// median of the per-round ratios of processor time, which other work on a shared machine does
// not stretch; the ranges of the ratios, and the wall times' ratios, are printed beside them.
//
// Each round writes the XML file anew and then checks all three outputs: the XML account by
// account against the raw rows floor (a) selected (exportcheck.h), isql's row count of each
// table, and ledger's grand total. Processor and wall time are each the median of the rounds, with
// their ranges; the page reads of the export come from rendo-drive (the engine's statistics).
//
//   build/bin/rendo-demo --large DIR        (or --accounts 4000 for the memory goal)
//   build/bin/rendo-bench DIR
#include "benchcommon.h"
#include "exportcheck.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Run;
using bench::runChild;

const char* kUsage =
    "usage: rendo-bench [--rounds N] [--data CODE] [--folder NNNN] DEMO_DIR\n"
    "  The whole linkage export through rendo-drive on the demo installation DEMO_DIR (rendo-demo\n"
    "  --large DIR), against isql selecting the raw rows and `ledger bal` on the same journal.\n"
    "  --rounds N      rounds, at least 3 (default 3); the median of the per-round ratios is\n"
    "                  printed with their range\n"
    "  --data CODE     the company code rendo-drive chooses (default 9001)\n"
    "  --folder NNNN   the company's data folder (default 0004)\n";

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t lineCount(const fs::path& p) {
    std::ifstream in(p);
    std::size_t n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
}

// The page reads rendo-drive printed for the company database's attachment ("page reads: N
// fetches: M"), or -1.
long long pageReads(const std::string& driveOutput) {
    const std::string key = "page reads: ";
    const auto at = driveOutput.rfind(key);
    if (at == std::string::npos) return -1;
    try {
        return std::stoll(driveOutput.substr(at + key.size()));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string roundsText = "3", data = "9001", folder = "0004";
    std::vector<std::string> operands;
    if (int rc = bench::parseCommandLine(argc, argv, kUsage,
                                         {{"--rounds", &roundsText}, {"--data", &data}, {"--folder", &folder}}, operands, 1);
        rc >= 0)
        return rc;
    long rounds = 0;
    if (!bench::wholeNumber("--rounds", roundsText, 3, rounds)) return 64;
    const fs::path demo = fs::absolute(operands[0]);
    const fs::path database = demo / "common/Zelmar/Zaimu/data" / folder / "vqacc.fdb";
    if (!fs::exists(database)) {
        std::fprintf(stderr, "rendo-bench: no company database %s\n", database.c_str());
        return 2;
    }
    const std::string loadAtStart = bench::loadAverage();
    const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
    const fs::path scriptDir = RENDO_BENCH_SCRIPT_DIR;
    const fs::path work = fs::temp_directory_path() / ("rendo-bench." + std::to_string(getpid()));
    fs::create_directories(work);

    // The environment of the demo installation, as rendo-demo prints it.
    setenv("RENDO_PROGRAM_DIR", (demo / "program").c_str(), 1);
    setenv("RENDO_COMMON_DATA_DIR", (demo / "common").c_str(), 1);
    setenv("RENDO_DOCUMENTS_DIR", (demo / "documents").c_str(), 1);
    setenv("RENDO_REGISTRY_FILE", (demo / "registry.ini").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Start locks of its own: another run of the tool on the machine (tests) is not this one.
    const fs::path runtime = work / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "rendo-bench: %s (work folder kept: %s)\n", why.c_str(), work.c_str());
        return 1;
    };

    // Floor (a): the rows the export reads, selected raw.
    const fs::path rawSql = work / "raw.sql";
    {
        std::ofstream sql(rawSql);
        sql << "SELECT KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, BPFLG, DAC, USE FROM KAMOKUMST;\n"
               "SELECT KCODE, HCODE, HNAME FROM HOJOMST;\n"
               "SELECT SCODE, KCODE, HCODE, BCODE, KAISIZAN FROM KAMOKU_SZ;\n"
               "SELECT SCODE, KCODE, HCODE, BCODE, MNUM, KAR_NUK, KAR_TAX, KAS_NUK, KAS_TAX FROM KAMOKU_MS;\n";
    }
    // The row counts floor (a) must show, counted once before the rounds (not timed).
    const fs::path countSql = work / "count.sql", countOut = work / "count.txt";
    {
        std::ofstream sql(countSql);
        sql << "SELECT (SELECT COUNT(*) FROM KAMOKUMST) AS N1, (SELECT COUNT(*) FROM HOJOMST) AS N2,\n"
               "       (SELECT COUNT(*) FROM KAMOKU_SZ) AS N3, (SELECT COUNT(*) FROM KAMOKU_MS) AS N4 FROM RDB$DATABASE;\n";
    }
    if (runChild({"/usr/bin/isql-fb", "-q", "-i", countSql.string(), database.string()}, countOut.string()).status != 0)
        return fail("isql could not count the rows");
    std::vector<std::size_t> counts;
    {
        const auto t = bench::readIsqlOutput(readAll(countOut));
        if (t.size() == 1 && t[0].rows.size() == 1)
            for (const std::string& v : t[0].rows[0]) counts.push_back(static_cast<std::size_t>(std::stoull(v)));
        if (counts.size() != 4) return fail("isql's row counts are unreadable");
    }
    // Floor (b): the journal as ledger text, written once.
    const fs::path journal = work / "journal.ledger";
    if (runChild({(scriptDir / "journal-to-ledger").string(), database.string(), journal.string()}).status != 0)
        return fail("journal-to-ledger failed");
    std::set<std::string> journalAccounts;
    {
        std::ifstream in(journal);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("    K", 0) == 0) journalAccounts.insert(l.substr(4, l.find(':', 4) - 4));
    }

    std::vector<Run> whole, floorA, floorB;
    std::vector<long long> reads;
    const fs::path xml = work / "out.xml", raw = work / "raw.txt", bal = work / "bal.txt", drive = work / "drive.txt";
    std::size_t accounts = 0, subAccounts = 0;
    for (long r = 0; r < rounds; ++r) {
        std::string failure;
        bench::inTurn(r, {[&] {
                              // Each round writes the file anew: one left from the round before proves nothing.
                              fs::remove(xml);
                              Run w = runChild({(binDir / "rendo-drive").string(), "--operator", "10", "--password",
                                                "demo-admin", "--data", data, "--file", xml.string(), "--timeout", "1800"},
                                               drive.string());
                              if (w.status != 0 || !fs::exists(xml))
                                  failure = "the export failed (status " + std::to_string(w.status) + ", see " +
                                            drive.string() + ")";
                              whole.push_back(w);
                              reads.push_back(pageReads(readAll(drive)));
                          },
                          [&] {
                              Run a = runChild({"/usr/bin/isql-fb", "-q", "-ch", "SJIS_0208", "-i", rawSql.string(),
                                                database.string()},
                                               raw.string());
                              if (a.status != 0) failure = "isql failed";
                              floorA.push_back(a);
                          },
                          [&] {
                              Run b = runChild({"ledger", "-f", journal.string(), "bal"}, bal.string());
                              if (b.status != 0) failure = "ledger failed (is Debian's ledger installed?)";
                              floorB.push_back(b);
                          }});
        if (!failure.empty()) return fail(failure);

        // The outputs, checked after the timed runs.
        const auto floor = bench::readIsqlOutput(readAll(raw));
        for (std::size_t t = 0; t < 4; ++t) {
            const std::size_t got = t < floor.size() ? floor[t].rows.size() : 0;
            if (got != counts[t])
                return fail("isql's result " + std::to_string(t + 1) + " has " + std::to_string(got) + " rows, the table " +
                            std::to_string(counts[t]));
        }
        if (auto faults = bench::checkExportXml(readAll(xml), floor, &accounts, &subAccounts); !faults.empty()) {
            for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
            return fail("the XML file does not match the floor's rows");
        }
        if (auto faults = bench::checkLedgerBalance(readAll(bal), journalAccounts.size()); !faults.empty()) {
            for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
            return fail("ledger's balance is not sound");
        }
    }

    const bench::Summary w = bench::summarize(whole), a = bench::summarize(floorA), b = bench::summarize(floorB);
    std::printf("company database          %s\n", database.c_str());
    std::printf("chart                     %zu accounts, %zu sub-account rows, %zu period-total rows\n", counts[0], counts[1],
                counts[3]);
    std::printf("journal entries           %zu (ledger text)\n", lineCount(journal) / 3);
    std::printf("file size                 %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(xml)));
    std::printf("checked                   XML: %zu accounts and %zu sub-accounts against the floor's rows; isql: row\n"
                "                          counts of the four tables; ledger: grand total 0, %zu accounts named\n",
                accounts, subAccounts, journalAccounts.size());
    std::sort(reads.begin(), reads.end());
    std::printf("page reads                %.12g in the export (median; %lld to %lld over the rounds): the engine's\n"
                "                          statistics of the company database's attachment, -1 where none was printed\n",
                bench::medianOf(std::vector<double>(reads.begin(), reads.end())), reads.front(), reads.back());
    bench::printTableHeader(static_cast<int>(rounds));
    bench::printRow("whole export", w);
    bench::printRow("floor (a) isql raw rows", a);
    bench::printRow("floor (b) ledger bal", b);
    // Below 1,000 accounts the tool's fixed start (fonts, the selection screen's first layout)
    // weighs more against the floor.
    const double goalA = counts[0] < 1000 ? 1.3 : 1.25;
    bench::printVerdict("export / floor (a)", whole, floorA, goalA);
    bench::printVerdict("ledger bal / export", floorB, whole, 2.3, false);
    std::printf("  (ledger's goal holds at 4,000 accounts)\n");
    bench::printVerdictNote(whole.size());
    std::printf("  peak memory             %.1f MiB   goal under 160 MiB at 4,000 accounts   %s\n", w.peakMiB,
                w.peakMiB < 160 ? "met" : "NOT met");
    std::printf("load average              %s at start, %s at end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    fs::remove_all(work);
    return 0;
}
