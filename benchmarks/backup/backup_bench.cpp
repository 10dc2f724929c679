// Saving and restoring a data set as the data-selection screen does it (the backup-and-restore
// job with its information block, through the Firebird service manager on the embedded engine)
// against `gbak -b` and `gbak -c` of the same file, in one run. Each side is a child process;
// wall time, processor time and peak resident memory come from wait4().
//
//   build/bin/rendo-demo --large DIR
//   build/bin/rendo-bench-backup [--rounds N] [--folder NNNN] DIR
//
// Goals: the save at most 1.1 times `gbak -b`, the restore at most 1.1 times `gbak -c`
// (processor time; wall times are printed beside them).
#include "../childrun.h"
#include "core/accrecord.h"
#include "core/backuprestorethread.h"
#include "core/datamodule.h"
#include "tools/demo/lib/demobuild.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Run;
using bench::median;
using bench::runChild;

// The child side: one save (0) or restore (1) job.
int jobChild(int operation, const fs::path& database, const fs::path& backup) {
    SystemDef.DbUser = demo::DbUser;
    SystemDef.DbPassword = demo::DbPassword;
    TDM dm;
    DM = &dm;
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

void print(const char* what, const Run& r) {
    std::printf("  %-10s: wall %7.2f s  cpu %7.2f s  peak %7.1f MiB\n", what, r.wall, r.cpu, r.peakMiB);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::string folder = "0004";
    fs::path demoDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--child" && i + 3 < argc) return jobChild(std::atoi(argv[i + 1]), argv[i + 2], argv[i + 3]);
        if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--folder" && i + 1 < argc) folder = argv[++i];
        else demoDir = a;
    }
    if (demoDir.empty()) {
        std::cerr << "usage: rendo-bench-backup [--rounds N] [--folder NNNN] DEMO_DIR\n";
        return 2;
    }
    demoDir = fs::absolute(demoDir);
    const fs::path database = demoDir / "common" / demo::HomeDirName / "data" / folder / "vqacc.fdb";
    if (!fs::exists(database)) {
        std::cerr << database << " is missing (rendo-demo --large DIR)\n";
        return 2;
    }
    char tmpl[] = "/tmp/rendo-bench-backup.XXXXXX";
    const fs::path work = mkdtemp(tmpl);
    // The job backs up beside the database first and moves the file: its own copy to work on.
    const fs::path source = work / "source" / "vqacc.fdb";
    fs::create_directories(source.parent_path());
    fs::copy_file(database, source);
    const fs::path ours = work / "save" / "vqacc.fbk", theirs = work / "gbak.fbk";
    fs::create_directories(ours.parent_path());
    const std::string self = fs::canonical("/proc/self/exe").string();
    setenv("ISC_USER", demo::DbUser, 1);
    setenv("ISC_PASSWORD", demo::DbPassword, 1);
    std::vector<Run> saves, backups, restores, creates;
    for (int r = 0; r < rounds; ++r) {
        fs::remove(ours);
        fs::remove(theirs);
        saves.push_back(runChild({self, "--child", "0", source.string(), ours.string()}));
        backups.push_back(runChild({"/usr/bin/gbak", "-b", source.string(), theirs.string()}));
        const fs::path restoredOurs = work / ("r" + std::to_string(r)) / "vqacc.fdb";
        const fs::path restoredTheirs = work / ("g" + std::to_string(r) + ".fdb");
        fs::create_directories(restoredOurs.parent_path());
        // The restore takes the file the save wrote, its information block cut as the screen does.
        TBackupRestoreThread cut;
        const fs::path plain = work / "plain.fbk";
        fs::copy_file(ours, plain, fs::copy_options::overwrite_existing);
        cut.ReadDataInfo(plain.string(), true);
        restores.push_back(runChild({self, "--child", "1", restoredOurs.string(), plain.string()}));
        creates.push_back(runChild({"/usr/bin/gbak", "-c", "-p", "16384", theirs.string(), restoredTheirs.string()}));
        for (const Run* x : {&saves.back(), &backups.back(), &restores.back(), &creates.back()})
            if (x->status != 0) {
                std::cerr << "a run failed (save " << saves.back().status << ", gbak -b " << backups.back().status << ", restore "
                          << restores.back().status << ", gbak -c " << creates.back().status << ")\n";
                return 1;
            }
        std::error_code ec;
        fs::remove_all(restoredOurs.parent_path(), ec);
        fs::remove(restoredTheirs, ec);
    }
    const Run s = median(saves), b = median(backups), rs = median(restores), c = median(creates);
    std::printf("save and restore of %s (%.1f MiB), %d rounds (median by processor time)\n", database.c_str(),
                static_cast<double>(fs::file_size(database)) / 1048576.0, rounds);
    print("save", s);
    print("gbak -b", b);
    print("restore", rs);
    print("gbak -c", c);
    const double saveRatio = b.cpu > 0 ? s.cpu / b.cpu : 0, restoreRatio = c.cpu > 0 ? rs.cpu / c.cpu : 0;
    std::printf("  save/gbak -b    (cpu): %.2f  (goal <= 1.10)   wall ratio %.2f\n", saveRatio, b.wall > 0 ? s.wall / b.wall : 0);
    std::printf("  restore/gbak -c (cpu): %.2f  (goal <= 1.10)   wall ratio %.2f\n", restoreRatio, c.wall > 0 ? rs.wall / c.wall : 0);
    std::error_code ec;
    fs::remove_all(work, ec);
    return saveRatio <= 1.1 && restoreRatio <= 1.1 ? 0 : 3;
}
