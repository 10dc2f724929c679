// The cash-book import's journal step against the journal writer writing the same entries, in one
// run. A demo installation is made in the work folder; its first company's cash entries are
// handed to the cash book (the sender's reset), the company file is copied as the received cash
// book, and N new cash entries are written into that copy with the journal writer: the floor,
// the same writer work the import then does on the company side (check, tax, write) for each
// entry. The import (mode 0, 1) then takes the cash book into the company.
//
//   build/bin/rendo-bench-cashbook [--entries N] [--rounds N] WORK_DIR
//
// Checked: the import succeeds and the company gains exactly N entries from the cash book.
// Goal: the import within 3 times the floor (processor time; wall times beside).
#include "../benchcommon.h"
#include "cashbook/cashbookimport.h"
#include "cashbook/cashbooksender.h"
#include "core/accinf.h"
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/siwakewrite.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "tools/demo/lib/demobuild.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Run;

const char* kUsage =
    "usage: rendo-bench-cashbook [--entries N] [--rounds N] WORK_DIR\n"
    "  Imports a cash book of N new cash entries into a demo company (the cash-book loader's\n"
    "  journal step) and writes the same entries with the journal writer alone (the floor).\n"
    "  WORK_DIR must be new or empty; the demo installation and the databases are made there\n"
    "  and removed again.\n"
    "  --entries N   entries of the cash book, at least 1 (default 100000)\n"
    "  --rounds N    rounds, at least 1 (default 1); medians are printed\n";

const std::string kAdmin = "bench-admin", kUser = "bench-user";

void pointAt(const demo::Installation& m) {
    SystemDef.GroupID = demo::GroupId;
    SystemDef.PCName = "BENCHPC";
    SystemDef.AppTitle = "ゼルマー財務";
    SystemDef.LogDir = (m.dir / "logs").string();
    SystemDef.SysDbVerMajor = 12;
    SystemDef.ProgramDir = m.programDir.string();
    SystemDef.InstallDir = m.dir.string();
    SystemDef.DataRootDir = m.dataRoot.string();
    SystemDef.SysDir = m.sysDir.string();
    SystemDef.SettingsFile = m.settingsFile.string();
    SystemDef.IniDir = (m.dataRoot / "ini").string();
    SystemDef.TempDir = (m.dataRoot / "temp").string();
    SystemDef.WinTempDir = (m.dir / "wintemp").string();
    SystemDef.DbUser = demo::DbUser;
    SystemDef.DbPassword = demo::DbPassword;
    SystemDef.OpKey = 100000010;
    SystemDef.OpCode = 10;
    SystemDef.OpName = "管理者";
    fs::create_directories(SystemDef.LogDir);
    fs::create_directories(SystemDef.WinTempDir);
    fs::create_directories(SystemDef.TempDir);
    LoadAppInfo(m.programDir / "zarufen-rendo", AppInfo);
}

bool openCompany(const fs::path& folder) {
    SystemDef.DataDir = folder.string();
    return DM->fnAccDatConnected("", SystemDef.DataDir, false) && DM->fnGetAccInfo();
}

db::Attachment attach(const fs::path& file) {
    return db::Attachment(file.string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
}

std::int64_t count(db::Transaction& tr, const std::string& sql) {
    db::Statement q(tr, sql);
    q.execute();
    return q.fetch() ? q.field(std::size_t{0}).asInt64() : -1;
}

// The floor: entries new cash-book entries (a copy of a cash entry of the company, on days spread
// over the year) written into the received database with the journal writer.
Run writeCashBook(const fs::path& received, long entries, std::string& why) {
    db::Attachment att = attach(received);
    db::Transaction tr(att);
    TSiwakeWrite w;
    w.SetTransaction(&tr);
    w.MessageMode = 1;
    tr.start();
    const std::int64_t templateRec = count(tr, "SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND KCODE='" +
                                                   AccInf.GenkinCode + "'");
    TSWKREC e0;
    w.GetSiwake(e0, static_cast<std::int32_t>(templateRec), false);
    const int days = std::max(1, static_cast<int>(AccInf.KIMATU.dateOnly().serial() - AccInf.KAISI.dateOnly().serial()));
    w.SetSCode(e0.SCODE);
    bench::InProcess clock;
    for (long i = 0; i < entries; ++i) {
        TSWKREC e = e0;
        e.REC = e.SWKREC = e.SWKNO = e.SITREC = 0;
        e.LINKKEY.clear();
        e.LINKKUB = e.LINKREC = e.RESERVE1 = e.RESERVE2 = 0;
        e.HIZUKE = AccInf.KAISI.dateOnly().addDays(static_cast<int>(i % days));
        e.KINGAKU = Currency::fromUnits(1000 + i % 5000);
        e.TEKTEXT = "出納帳 " + std::to_string(i + 1);
        std::int32_t code = 0;
        std::string msg;
        if (!w.TestSiwake(e, code, msg) || w.PutSiwake(e) <= 0) {
            why = "the writer refused entry " + std::to_string(i + 1) + ": " + msg;
            tr.rollback();
            return {};
        }
    }
    tr.commit();
    return clock.stop();
}

}  // namespace

int main(int argc, char** argv) {
    std::string entriesText = "100000", roundsText = "1";
    std::vector<std::string> operands;
    if (int rc = bench::parseCommandLine(argc, argv, kUsage, {{"--entries", &entriesText}, {"--rounds", &roundsText}},
                                         operands, 1);
        rc >= 0)
        return rc;
    long entries = 0, rounds = 0;
    if (!bench::wholeNumber("--entries", entriesText, 1, entries) || !bench::wholeNumber("--rounds", roundsText, 1, rounds))
        return 64;
    const fs::path work = fs::absolute(operands[0]);
    if (fs::exists(work) && !(fs::is_directory(work) && fs::is_empty(work))) {
        std::cerr << work << " is not a new or empty folder\n";
        return 64;
    }
    const std::string loadAtStart = bench::loadAverage();
    auto fail = [&](const std::string& why) {
        std::cerr << "rendo-bench-cashbook: " << why << " (work folder kept: " << work.string() << ")\n";
        return 1;
    };

    demo::Options o;
    o.dir = work / "demo";
    o.operators = demo::demoOperators(kAdmin, kUser);
    o.companies = demo::demoCompanies();
    demo::Installation inst;
    try {
        inst = demo::createInstallation(o);
    } catch (const std::exception& e) {
        return fail(std::string("the demo installation: ") + e.what());
    }
    pointAt(inst);
    const fs::path folder = inst.companies.front().folder;
    const fs::path company = folder / "vqacc.fdb";
    const fs::path pristine = work / "company.fdb", received = work / "received" / "vqacc.fdb";
    fs::create_directories(received.parent_path());

    TDM dm;
    DM = &dm;
    if (!dm.fnAccDefConnected("", true)) return fail("the system database does not connect");
    if (!openCompany(folder)) return fail("the company does not connect");
    {
        TCashBookSender s;
        s.SendMode = 0;
        s.Execute();
        if (s.GetResultCode() != 1) return fail("the sender's reset failed");
    }
    dm.IBDatabaseDAT.disconnect();
    fs::copy_file(company, pristine, fs::copy_options::overwrite_existing);

    std::vector<Run> floors, imports;
    std::int64_t journal = 0;
    for (long r = 0; r < rounds; ++r) {
        fs::copy_file(pristine, company, fs::copy_options::overwrite_existing);
        fs::copy_file(pristine, received, fs::copy_options::overwrite_existing);
        if (!openCompany(folder)) return fail("the company does not connect");
        dm.IBDatabaseDAT.disconnect();
        std::string why;
        floors.push_back(writeCashBook(received, entries, why));
        if (!why.empty()) return fail(why);

        if (!openCompany(folder)) return fail("the company does not connect");
        std::int64_t before = 0;
        {
            db::TransactionGuard g(dm.IBTransactionDAT);
            before = count(dm.IBTransactionDAT, "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0");
            g.commit();
        }
        journal = before;
        TCashBookImport imp;
        imp.Source = 0;
        imp.ImportKind = 1;
        imp.SetReceiveDatabase(received.string());
        bench::InProcess clock;
        const std::int32_t result = imp.Run();
        imports.push_back(clock.stop());
        if (result != 1) {
            std::string log;
            for (const auto& e : imp.Log) log += "\n  " + std::to_string(e.Code) + " " + e.Text;
            return fail("the import failed:" + log);
        }
        db::TransactionGuard g(dm.IBTransactionDAT);
        const std::int64_t after = count(dm.IBTransactionDAT, "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0");
        const std::int64_t local = count(dm.IBTransactionDAT,
                                         "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND LOCALFLG=10");
        g.commit();
        if (after - before != entries || local != entries)
            return fail("the company gained " + std::to_string(after - before) + " entries (" + std::to_string(local) +
                        " from the cash book), not " + std::to_string(entries));
        dm.IBDatabaseDAT.disconnect();
    }
    DM = nullptr;

    const bench::Summary f = bench::summarize(floors), i = bench::summarize(imports);
    std::printf("cash-book import of %ld new entries into a company journal of %lld entries\n", entries,
                static_cast<long long>(journal));
    std::printf("checked: the import succeeded and the company gained exactly the cash book's entries\n");
    bench::printTableHeader(static_cast<int>(rounds));
    bench::printRow("journal writer writing them (floor)", f);
    bench::printRow("cash-book import (the whole run)", i);
    const double cpuRatio = bench::ratio(i.cpu, f.cpu);
    std::printf("  import / floor     processor %5.2f  wall %5.2f   goal at most 3.00   %s\n", cpuRatio,
                bench::ratio(i.wall, f.wall), cpuRatio <= 3.0 ? "met" : "NOT met");
    std::printf("load average: %s at start, %s at end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    std::error_code ec;
    fs::remove_all(work, ec);
    return cpuRatio <= 3.0 ? 0 : 3;
}
