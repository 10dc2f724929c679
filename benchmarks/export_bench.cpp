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
// memory come from wait4(). The goals are judged on processor time, which other work on a
// shared machine does not stretch; wall times and their ratios are printed beside them.
//
//   rendo-bench [--rounds N] [--data CODE] [--folder NNNN] DEMO_DIR
//
//   build/bin/rendo-demo --large DIR        (or --accounts 4000 for the memory goal)
//   build/bin/rendo-bench DIR
#include "childrun.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Run;
using bench::median;
using bench::runChild;

std::size_t lineCount(const fs::path& p) {
    std::ifstream in(p);
    std::size_t n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::string data = "9001", folder = "0004";
    fs::path demo;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--data") && i + 1 < argc) data = argv[++i];
        else if (!std::strcmp(argv[i], "--folder") && i + 1 < argc) folder = argv[++i];
        else demo = argv[i];
    }
    if (demo.empty()) {
        std::fprintf(stderr, "usage: rendo-bench [--rounds N] [--data CODE] [--folder NNNN] DEMO_DIR\n");
        return 64;
    }
    demo = fs::absolute(demo);
    const fs::path database = demo / "common/Zelmar/Zaimu/data" / folder / "vqacc.fdb";
    if (!fs::exists(database)) {
        std::fprintf(stderr, "rendo-bench: no company database %s\n", database.c_str());
        return 2;
    }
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

    // Floor (a): the rows the export reads, selected raw.
    const fs::path rawSql = work / "raw.sql";
    {
        std::ofstream sql(rawSql);
        sql << "SELECT KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, BPFLG, DAC, USE FROM KAMOKUMST;\n"
               "SELECT KCODE, HCODE, HNAME FROM HOJOMST;\n"
               "SELECT SCODE, KCODE, HCODE, BCODE, KAISIZAN FROM KAMOKU_SZ;\n"
               "SELECT SCODE, KCODE, HCODE, BCODE, MNUM, KAR_NUK, KAR_TAX, KAS_NUK, KAS_TAX FROM KAMOKU_MS;\n";
    }
    // Floor (b): the journal as ledger text, written once.
    const fs::path journal = work / "journal.ledger";
    if (runChild({(scriptDir / "journal-to-ledger").string(), database.string(), journal.string()}).status != 0) {
        std::fprintf(stderr, "rendo-bench: journal-to-ledger failed\n");
        return 1;
    }

    std::vector<Run> whole, floorA, floorB;
    const fs::path xml = work / "out.xml";
    for (int r = 0; r < rounds; ++r) {
        Run w = runChild({(binDir / "rendo-drive").string(), "--operator", "10", "--password", "demo-admin", "--data",
                          data, "--file", xml.string(), "--timeout", "1800"},
                         (work / "drive.txt").string());
        if (w.status != 0 || !fs::exists(xml)) {
            std::fprintf(stderr, "rendo-bench: the export failed (status %d, see %s)\n", w.status,
                         (work / "drive.txt").c_str());
            return 1;
        }
        whole.push_back(w);
        Run a = runChild({"/usr/bin/isql-fb", "-q", "-ch", "SJIS_0208", "-i", rawSql.string(), database.string()},
                         (work / "raw.txt").string());
        if (a.status != 0) {
            std::fprintf(stderr, "rendo-bench: isql failed\n");
            return 1;
        }
        floorA.push_back(a);
        Run b = runChild({"ledger", "-f", journal.string(), "bal"}, (work / "bal.txt").string());
        if (b.status != 0) {
            std::fprintf(stderr, "rendo-bench: ledger failed (is Debian's ledger installed?)\n");
            return 1;
        }
        floorB.push_back(b);
    }

    const Run w = median(whole), a = median(floorA), b = median(floorB);
    const double peakWhole = std::max_element(whole.begin(), whole.end(), [](const Run& x, const Run& y) {
                                 return x.peakMiB < y.peakMiB;
                             })->peakMiB;
    std::printf("company database          %s\n", database.c_str());
    std::printf("journal entries           %zu (ledger text)\n", lineCount(journal) / 3);
    std::printf("file size                 %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(xml)));
    std::printf("                          processor s   wall s   peak MiB   (median of %d)\n", rounds);
    std::printf("whole export              %11.2f  %7.2f  %9.1f\n", w.cpu, w.wall, peakWhole);
    std::printf("floor (a) isql raw rows   %11.2f  %7.2f  %9.1f\n", a.cpu, a.wall, a.peakMiB);
    std::printf("floor (b) ledger bal      %11.2f  %7.2f  %9.1f\n", b.cpu, b.wall, b.peakMiB);
    const double ratioA = w.cpu / a.cpu, ratioB = b.cpu / w.cpu;
    std::printf("export / floor (a)        %11.2f  %7.2f   goal at most 1.5   %s\n", ratioA, w.wall / a.wall,
                ratioA <= 1.5 ? "met" : "NOT met");
    std::printf("ledger bal / export       %11.2f  %7.2f   goal at least 3    %s\n", ratioB, b.wall / w.wall,
                ratioB >= 3 ? "met" : "NOT met");
    std::printf("peak memory               %.1f MiB   goal under 128 MiB at 4,000 accounts   %s\n", peakWhole,
                peakWhole < 128 ? "met" : "NOT met");
    fs::remove_all(work);
    return 0;
}
