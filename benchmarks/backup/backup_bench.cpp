// Saving and restoring a data set as the data-selection screen does it (the backup-and-restore
// job with its information block, through the Firebird service manager on the embedded engine)
// against gbak doing the same work, in one run. Each side is a child process; wall time,
// processor time and peak resident memory come from wait4(). In each round the save and gbak -b
// run in turn, then the restore and gbak's; the verdicts are the medians of the per-round ratios.
//
// The same work on both sides:
//   - the save: the job asks the service manager for limbo transactions ignored, no garbage
//     collection, the non-transportable format and verbose output; gbak gets the same
//     (`gbak -b -g -l -nt -v`). The job also appends its information block and moves the file
//     from beside the database to its place (small; inside its figure).
//   - the restore: both restore the same backup file (the job's own save, its information block
//     cut as the screen does) with the job's options: replace, page size 16384, 4096 page
//     buffers, indexes active, verbose (`gbak -rep -p 16384 -bu 4096 -v`). After the restore the
//     job connects to the restored company database once to clear its operation history; that
//     reconnect is measured apart (the same steps in a child of their own, on the database gbak
//     restored, after the check) and printed beside.
//   - the check: both restored databases and the one restored from gbak's own backup (last
//     round, not timed) hold as many rows in every table as the source.
//
//   build/bin/rendo-demo --large DIR
//   build/bin/rendo-bench-backup [--rounds N] [--folder NNNN] DIR
//
// Goals: the save at most 1.1 times gbak's, the restore at most 1.1 times gbak's
// (processor time, the median of the per-round ratios with their range; wall times beside).
#include "../benchcommon.h"
#include "../demodatabase.h"
#include "core/accrecord.h"
#include "core/backuprestorethread.h"
#include "core/datamodule.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "tools/demo/lib/demobuild.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Run;
using bench::runChild;

const char* kUsage =
    "usage: rendo-bench-backup [--rounds N] [--folder NNNN] DEMO_DIR\n"
    "  Saves and restores the company database of the demo installation DEMO_DIR (rendo-demo\n"
    "  --large DIR) with the backup-and-restore job and with gbak given the same options.\n"
    "  --rounds N      rounds, at least 3 (default 3); the median of the per-round ratios is\n"
    "                  printed with their range\n"
    "  --folder NNNN   the company's data folder (default 0004)\n";

// The child side: one save (0) or restore (1) job, or (2) the restore's reconnect alone: the
// job's restore connects to a restored company database once to clear its operation history.
int jobChild(int operation, const fs::path& database, const fs::path& backup) {
    SystemDef.DbUser = demo::DbUser;
    SystemDef.DbPassword = demo::DbPassword;
    TDM dm;
    DM = &dm;
    if (operation == 2) {
        bool ok = dm.fnAccDatConnected("", database.parent_path().string(), false);
        if (ok) dm.ClearOpInf();
        dm.fnAccDatDisconnected(database.parent_path().string(), false, false);
        DM = nullptr;
        return ok ? 0 : 1;
    }
    TBackupRestoreThread t(true);
    t.ProcessName = "データ選択";
    t.Operation = operation;
    t.TransferKind = 0;
    t.MyNumberCheck = false;
    t.DatabaseFile = database.string();
    t.BackupFile = backup.string();
    t.RestoreWithIndexes = true;
    if (operation == 0) {
        t.AppendDataInfo = true;
        t.Shougou = "ベンチマーク商事";
        t.Kishu = "2024/04/01";
        t.Kimatu = "2025/03/31";
        t.DataVersion = "12.0.0";
    }
    const bool ok = t.RunAndWait(300) && t.Succeeded;
    DM = nullptr;
    if (!ok) std::cerr << t.ErrInfo.ErrMessage << " " << t.ErrInfo.ErrMessage2 << "\n";
    return ok ? 0 : 1;
}

// Rows of every user table, by name.
std::map<std::string, std::int64_t> rowCounts(const fs::path& database) {
    std::map<std::string, std::int64_t> counts;
    db::Attachment att(database.string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    db::Transaction tr(att);
    tr.start();
    std::vector<std::string> tables;
    {
        db::Statement q(tr, "SELECT TRIM(RDB$RELATION_NAME) AS N FROM RDB$RELATIONS "
                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1");
        q.execute();
        while (q.fetch()) tables.push_back(q.field("N").asString());
    }
    for (const std::string& t : tables) {
        // The names come from the database's own catalogue, quoted as identifiers.
        db::Statement q(tr, "SELECT COUNT(*) AS N FROM \"" + t + "\"");
        q.execute();
        if (q.fetch()) counts[t] = q.field("N").asInt64();
    }
    return counts;
}

// The faults of a restored database against the source's row counts.
std::string compareCounts(const std::map<std::string, std::int64_t>& source, const fs::path& restored) {
    const auto got = rowCounts(restored);
    if (got.size() != source.size())
        return restored.string() + ": " + std::to_string(got.size()) + " tables, the source has " + std::to_string(source.size());
    for (const auto& [t, n] : source) {
        const auto it = got.find(t);
        if (it == got.end()) return restored.string() + ": table " + t + " is missing";
        if (it->second != n)
            return restored.string() + ": table " + t + " has " + std::to_string(it->second) + " rows, the source " +
                   std::to_string(n);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return jobChild(std::atoi(argv[2]), argv[3], argv[4]);
    bench::DemoDatabase opened;
    if (int rc = bench::openDemoDatabase(argc, argv, kUsage, "rendo-bench-backup", opened); rc >= 0) return rc;
    const long rounds = opened.rounds;
    const fs::path& database = opened.database;
    const fs::path& work = opened.work;
    const std::string& loadAtStart = opened.loadAtStart;
    // The job backs up beside the database first and moves the file: its own copy to work on.
    const fs::path source = work / "source" / "vqacc.fdb";
    fs::create_directories(source.parent_path());
    fs::copy_file(database, source);
    const fs::path ours = work / "save" / "vqacc.fbk", theirs = work / "gbak.fbk";
    fs::create_directories(ours.parent_path());
    const std::string self = fs::canonical("/proc/self/exe").string();
    setenv("ISC_USER", demo::DbUser, 1);
    setenv("ISC_PASSWORD", demo::DbPassword.c_str(), 1);
    const auto sourceCounts = rowCounts(source);
    std::int64_t sourceRows = 0;
    for (const auto& [t, n] : sourceCounts) sourceRows += n;
    auto fail = [&](const std::string& why) {
        std::cerr << "rendo-bench-backup: " << why << " (work folder kept: " << work.string() << ")\n";
        return 1;
    };
    std::vector<Run> saves, backups, restores, creates, reconnects;
    for (long r = 0; r < rounds; ++r) {
        fs::remove(ours);
        fs::remove(theirs);
        bench::inTurn(r, {[&] { saves.push_back(runChild({self, "--child", "0", source.string(), ours.string()})); },
                          [&] {
                              backups.push_back(runChild({"/usr/bin/gbak", "-b", "-g", "-l", "-nt", "-v", source.string(),
                                                          theirs.string()},
                                                         (work / "gbak-b.txt").string()));
                          }});
        const fs::path restoredOurs = work / ("r" + std::to_string(r)) / "vqacc.fdb";
        const fs::path restoredTheirs = work / ("g" + std::to_string(r)) / "vqacc.fdb";
        fs::create_directories(restoredOurs.parent_path());
        fs::create_directories(restoredTheirs.parent_path());
        // Both restores take the file the save wrote, its information block cut as the screen does.
        TBackupRestoreThread cut;
        const fs::path plain = work / "plain.fbk";
        fs::copy_file(ours, plain, fs::copy_options::overwrite_existing);
        cut.ReadDataInfo(plain.string(), true);
        bench::inTurn(r, {[&] { restores.push_back(runChild({self, "--child", "1", restoredOurs.string(), plain.string()})); },
                          [&] {
                              creates.push_back(runChild({"/usr/bin/gbak", "-rep", "-p", "16384", "-bu", "4096", "-v",
                                                          plain.string(), restoredTheirs.string()},
                                                         (work / "gbak-c.txt").string()));
                          }});
        for (const Run* x : {&saves.back(), &backups.back(), &restores.back(), &creates.back()})
            if (x->status != 0)
                return fail("a run failed (save " + std::to_string(saves.back().status) + ", gbak -b " +
                            std::to_string(backups.back().status) + ", restore " + std::to_string(restores.back().status) +
                            ", gbak restore " + std::to_string(creates.back().status) + ")");
        // The outputs, checked after the timed runs.
        for (const fs::path& restored : {restoredOurs, restoredTheirs})
            if (std::string f = compareCounts(sourceCounts, restored); !f.empty()) return fail(f);
        // The job's reconnect alone, on the database gbak restored: as fresh as the job's was then.
        reconnects.push_back(runChild({self, "--child", "2", restoredTheirs.string(), plain.string()}));
        if (reconnects.back().status != 0) return fail("the reconnect failed");
        if (r + 1 == rounds) {
            // gbak's own backup, restored once (not timed): the reference's output is sound too.
            const fs::path check = work / "check" / "vqacc.fdb";
            fs::create_directories(check.parent_path());
            if (runChild({"/usr/bin/gbak", "-rep", "-p", "16384", theirs.string(), check.string()}).status != 0)
                return fail("gbak's backup does not restore");
            if (std::string f = compareCounts(sourceCounts, check); !f.empty()) return fail(f);
        }
        std::error_code ec;
        fs::remove_all(restoredOurs.parent_path(), ec);
        fs::remove_all(restoredTheirs.parent_path(), ec);
    }
    const bench::Summary s = bench::summarize(saves), b = bench::summarize(backups), rs = bench::summarize(restores),
                         c = bench::summarize(creates), rc = bench::summarize(reconnects);
    std::printf("save and restore of %s (%.1f MiB; %zu tables, %lld rows)\n", database.c_str(),
                static_cast<double>(fs::file_size(database)) / 1048576.0, sourceCounts.size(),
                static_cast<long long>(sourceRows));
    std::printf("checked: every table's row count in both restored databases and in one restored from gbak's backup\n");
    bench::printTableHeader(static_cast<int>(rounds));
    bench::printRow("save (job)", s);
    bench::printRow("gbak -b -g -l -nt -v", b);
    bench::printRow("restore (job, with its reconnect)", rs);
    bench::printRow("  its reconnect, measured apart", rc);
    bench::printRow("gbak -rep -p 16384 -bu 4096 -v", c);
    const bool saveMet = bench::printVerdict("save / gbak", saves, backups, 1.1);
    const bool restoreMet = bench::printVerdict("restore / gbak", restores, creates, 1.1);
    // The restore without its reconnect, round by round.
    std::vector<Run> bare = restores;
    for (std::size_t i = 0; i < bare.size() && i < reconnects.size(); ++i) {
        bare[i].cpu -= reconnects[i].cpu;
        bare[i].wall -= reconnects[i].wall;
    }
    std::printf("  %-26s processor %s  wall %s\n", "without reconnect", bench::pairedText(bench::pairedRatio(bare, creates, &Run::cpu)).c_str(),
                bench::pairedText(bench::pairedRatio(bare, creates, &Run::wall)).c_str());
    bench::printVerdictNote(saves.size());
    std::printf("load average: %s at start, %s at end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    std::error_code ec;
    fs::remove_all(work, ec);
    return saveMet && restoreMet ? 0 : 3;
}
