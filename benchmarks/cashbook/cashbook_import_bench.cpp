// The cash-book import and the journal writer against the engine's own floor, in one run. A demo
// installation is made in the work folder; its first company's cash entries are handed to the
// cash book (the sender's reset) and the company file is kept as the pristine copy. Each round:
//   - the journal writer writes N new cash entries (TestSiwake, PutSiwake) into a copy: the
//     received cash book;
//   - the engine's floor writes the same N entries into another copy with one EXECUTE BLOCK that
//     calls SP_SIWAKE_INS once per entry, the journal triggers active: what the engine itself
//     spends on them;
//   - the import (mode 0, 1) takes the cash book into the company.
//
//   build/bin/rendo-bench-cashbook [--entries N] [--rounds N] WORK_DIR
//
// Each side runs in a child process of its own, which opens the installation and the company
// untimed and then times its work (processor time of all its threads, wall time); its peak memory
// is its own. The floor and the writer with the import run in turn round by round, and the
// verdicts are the medians of the per-round ratios with their range.
//
// Checked: the floor wrote the journal and the period totals the writer wrote; the import
// succeeds and the company gains exactly N entries from the cash book.
// Goal: the writer within 2 times the floor, the import within 3 times (processor time; wall
// times beside); each side's peak memory is printed.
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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Run;

const char* kUsage =
    "usage: rendo-bench-cashbook [--entries N] [--rounds N] WORK_DIR\n"
    "  Writes N new cash entries into a demo company's cash book with the journal writer, the\n"
    "  same entries with the engine alone (one EXECUTE BLOCK calling SP_SIWAKE_INS per entry: the\n"
    "  floor), and imports the cash book into the company (the cash-book loader's run).\n"
    "  WORK_DIR must be new or empty; the demo installation and the databases are made there\n"
    "  and removed again.\n"
    "  --entries N   entries of the cash book, at least 1 (default 100000)\n"
    "  --rounds N    rounds, at least 1 (default 1); the median of the per-round ratios is\n"
    "                printed with their range\n";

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

// What the writer made of the entries, for the floor to write the same: the first entry as
// checked, and the period and the tax-rate kind TestSiwake gave each day of the year.
struct Written {
    TSWKREC first;
    std::vector<std::int32_t> period, rate;  // by day offset from KAISI
    int days = 1;
};

// N new cash-book entries (a copy of a cash entry of the company, on days spread over the year)
// written into the received database with the journal writer. Without `write` only checked, a day
// each, and rolled back: what the writer makes of them, for the floor.
Run writeCashBook(const fs::path& received, long entries, Written& out, std::string& why, bool write = true) {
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
    out.days = days;
    out.period.assign(static_cast<std::size_t>(days), 0);
    out.rate.assign(static_cast<std::size_t>(days), 0);
    w.SetSCode(e0.SCODE);
    bench::InProcess clock;
    if (!write) entries = std::min<long>(entries, days);
    for (long i = 0; i < entries; ++i) {
        TSWKREC e = e0;
        e.REC = e.SWKREC = e.SWKNO = e.SITREC = e.SDAYNUM = 0;
        e.LINKKEY.clear();
        e.LINKKUB = e.LINKREC = e.RESERVE1 = e.RESERVE2 = 0;
        e.HIZUKE = AccInf.KAISI.dateOnly().addDays(static_cast<int>(i % days));
        e.KINGAKU = Currency::fromUnits(1000 + i % 5000);
        e.TEKTEXT = "出納帳 " + std::to_string(i + 1);
        std::int32_t code = 0;
        std::string msg;
        if (!w.TestSiwake(e, code, msg)) {
            why = "the writer refused entry " + std::to_string(i + 1) + ": " + msg;
            tr.rollback();
            return {};
        }
        if (i == 0) out.first = e;
        if (i < days) {
            out.period[static_cast<std::size_t>(i)] = e.MNUM;
            out.rate[static_cast<std::size_t>(i)] = e.OLDRATE;
        }
        if (write && w.PutSiwake(e) <= 0) {
            why = "the writer did not write entry " + std::to_string(i + 1);
            tr.rollback();
            return {};
        }
    }
    if (!write) {
        tr.rollback();
        return {};
    }
    tr.commit();
    return clock.stop();
}

// Two-digit numbers, one per day offset, for the floor's block to pick by the day.
std::string twoDigits(const std::vector<std::int32_t>& values) {
    std::string s;
    char b[8];
    for (std::int32_t v : values) {
        std::snprintf(b, sizeof b, "%02d", static_cast<int>(v % 100));
        s += b;
    }
    return s;
}

// The engine's floor: the writer's entries written by one EXECUTE BLOCK that calls SP_SIWAKE_INS
// once per entry, with the values the writer bound (day, period, rate kind, amount and text by
// entry, as the writer made them), the journal triggers active.
Run engineFloor(const fs::path& file, long entries, const Written& in) {
    db::Attachment att = attach(file);
    db::Transaction tr(att);
    const TSWKREC& e = in.first;
    const char* sql =
        "EXECUTE BLOCK (N INTEGER = :N, DAYS INTEGER = :DAYS, KAISI DATE = :KAISI,\n"
        " PERIODS VARCHAR(800) CHARACTER SET ASCII = :PERIODS, RATES VARCHAR(800) CHARACTER SET ASCII = :RATES,\n"
        " KESSAN INTEGER = :KESSAN, SDAYNUM INTEGER = :SDAYNUM, MDAYNUM INTEGER = :MDAYNUM, DNUM INTEGER = :DNUM,\n"
        " SNUM INTEGER = :SNUM, SCODE VARCHAR(6) CHARACTER SET ASCII = :SCODE,\n"
        " L_KGROUP VARCHAR(6) CHARACTER SET ASCII = :L_KGROUP, L_KCODE VARCHAR(6) CHARACTER SET ASCII = :L_KCODE,\n"
        " L_HCODE VARCHAR(6) CHARACTER SET ASCII = :L_HCODE, L_BCODE VARCHAR(6) CHARACTER SET ASCII = :L_BCODE,\n"
        " L_KNAME VARCHAR(14) CHARACTER SET SJIS_0208 = :L_KNAME, L_HNAME VARCHAR(14) CHARACTER SET SJIS_0208 = :L_HNAME,\n"
        " L_BNAME VARCHAR(14) CHARACTER SET SJIS_0208 = :L_BNAME, L_TAXCODE INTEGER = :L_TAXCODE,\n"
        " L_TAXUH INTEGER = :L_TAXUH, L_TAXDC INTEGER = :L_TAXDC, L_NUK NUMERIC(16,4) = :L_NUK,\n"
        " L_ZEI NUMERIC(16,4) = :L_ZEI, L_RIT NUMERIC(16,4) = :L_RIT, L_SIKIN INTEGER = :L_SIKIN,\n"
        " R_KGROUP VARCHAR(6) CHARACTER SET ASCII = :R_KGROUP, R_KCODE VARCHAR(6) CHARACTER SET ASCII = :R_KCODE,\n"
        " R_HCODE VARCHAR(6) CHARACTER SET ASCII = :R_HCODE, R_BCODE VARCHAR(6) CHARACTER SET ASCII = :R_BCODE,\n"
        " R_KNAME VARCHAR(14) CHARACTER SET SJIS_0208 = :R_KNAME, R_HNAME VARCHAR(14) CHARACTER SET SJIS_0208 = :R_HNAME,\n"
        " R_BNAME VARCHAR(14) CHARACTER SET SJIS_0208 = :R_BNAME, R_TAXCODE INTEGER = :R_TAXCODE,\n"
        " R_TAXUH INTEGER = :R_TAXUH, R_TAXDC INTEGER = :R_TAXDC, R_NUK NUMERIC(16,4) = :R_NUK,\n"
        " R_ZEI NUMERIC(16,4) = :R_ZEI, R_RIT NUMERIC(16,4) = :R_RIT, R_SIKIN INTEGER = :R_SIKIN,\n"
        " ZEIGAKU NUMERIC(16,4) = :ZEIGAKU, ZEIRITUNO INTEGER = :ZEIRITUNO, AUTCALCU INTEGER = :AUTCALCU,\n"
        " TAXCALCU INTEGER = :TAXCALCU, TEKCODE INTEGER = :TEKCODE, TORCODE INTEGER = :TORCODE,\n"
        " TORTEXT VARCHAR(20) CHARACTER SET SJIS_0208 = :TORTEXT, FUSEN1 INTEGER = :FUSEN1, FUSEN2 INTEGER = :FUSEN2,\n"
        " FUSEN3 INTEGER = :FUSEN3, FUSEN4 INTEGER = :FUSEN4, FUSEN5 INTEGER = :FUSEN5, CTIME TIMESTAMP = :CTIME,\n"
        " COMMENT_ VARCHAR(50) CHARACTER SET SJIS_0208 = :COMMENT_, AO_COMMENT VARCHAR(50) CHARACTER SET SJIS_0208 = :AO_COMMENT,\n"
        " LINKKEY VARCHAR(20) CHARACTER SET SJIS_0208 = :LINKKEY, LINKKUB INTEGER = :LINKKUB, LINKREC INTEGER = :LINKREC,\n"
        " LOCALFLG INTEGER = :LOCALFLG, RESERVE1 INTEGER = :RESERVE1, RESERVE2 INTEGER = :RESERVE2, OPNCODE INTEGER = :OPNCODE)\n"
        "AS\n"
        "DECLARE I INTEGER = 0;\n"
        "DECLARE D INTEGER;\n"
        "DECLARE NEWREC INTEGER;\n"
        "DECLARE NEWSWKREC INTEGER;\n"
        "DECLARE NEWSDAYNUM INTEGER;\n"
        "DECLARE NEWSITREC INTEGER;\n"
        "BEGIN\n"
        "  WHILE (I < N) DO\n"
        "  BEGIN\n"
        "    D = MOD(I, DAYS);\n"
        "    EXECUTE PROCEDURE SP_SIWAKE_INS(DATEADD(D DAY TO KAISI), CAST(SUBSTRING(PERIODS FROM 2 * D + 1 FOR 2) AS INTEGER),\n"
        "      KESSAN, SDAYNUM, MDAYNUM, DNUM, SNUM, SCODE, L_KGROUP, L_KCODE, L_HCODE, L_BCODE, L_KNAME, L_HNAME, L_BNAME,\n"
        "      L_TAXCODE, L_TAXUH, L_TAXDC, L_NUK, L_ZEI, L_RIT, L_SIKIN, R_KGROUP, R_KCODE, R_HCODE, R_BCODE, R_KNAME,\n"
        "      R_HNAME, R_BNAME, R_TAXCODE, R_TAXUH, R_TAXDC, R_NUK, R_ZEI, R_RIT, R_SIKIN, 1000 + MOD(I, 5000), ZEIGAKU,\n"
        "      ZEIRITUNO, AUTCALCU, TAXCALCU, CAST(SUBSTRING(RATES FROM 2 * D + 1 FOR 2) AS INTEGER), TEKCODE,\n"
        "      '出納帳 ' || (I + 1), TORCODE, TORTEXT, FUSEN1, FUSEN2, FUSEN3, FUSEN4, FUSEN5, CTIME, COMMENT_, AO_COMMENT,\n"
        "      LINKKEY, LINKKUB, LINKREC, LOCALFLG, RESERVE1, RESERVE2, OPNCODE)\n"
        "      RETURNING_VALUES NEWREC, NEWSWKREC, NEWSDAYNUM, NEWSITREC;\n"
        "    I = I + 1;\n"
        "  END\n"
        "END";
    db::Statement q(tr, sql);
    q.setInt("N", static_cast<std::int32_t>(entries)).setInt("DAYS", in.days).setDate("KAISI", AccInf.KAISI.dateOnly());
    q.setString("PERIODS", twoDigits(in.period)).setString("RATES", twoDigits(in.rate));
    q.setInt("KESSAN", e.KESSAN).setInt("SDAYNUM", e.SDAYNUM).setInt("MDAYNUM", e.MDAYNUM).setInt("DNUM", e.DNUM);
    q.setInt("SNUM", e.SNUM).setString("SCODE", e.SCODE);
    auto side = [&](const std::string& p, const TSwkBalance& b) {
        q.setString(p + "KGROUP", b.KGROUP).setString(p + "KCODE", b.KCODE).setString(p + "HCODE", b.HCODE);
        q.setString(p + "BCODE", b.BCODE).setString(p + "KNAME", b.KNAME).setString(p + "HNAME", b.HNAME);
        q.setString(p + "BNAME", b.BNAME).setInt(p + "TAXCODE", b.TAXCODE).setInt(p + "TAXUH", b.TAXUH);
        q.setInt(p + "TAXDC", b.TAXDC).setCurrency(p + "NUK", b.NUK).setCurrency(p + "ZEI", b.ZEI);
        q.setCurrency(p + "RIT", b.RIT).setInt(p + "SIKIN", b.SIKIN);
    };
    side("L_", e.L);
    side("R_", e.R);
    q.setCurrency("ZEIGAKU", e.ZEIGAKU).setInt("ZEIRITUNO", e.ZEIRITUNO).setInt("AUTCALCU", e.AUTCALCU);
    q.setInt("TAXCALCU", e.TAXCALCU).setInt("TEKCODE", e.TEKCODE).setInt("TORCODE", e.TORCODE);
    q.setString("TORTEXT", e.TORTEXT).setInt("FUSEN1", e.FUSEN1).setInt("FUSEN2", e.FUSEN2).setInt("FUSEN3", e.FUSEN3);
    q.setInt("FUSEN4", e.FUSEN4).setInt("FUSEN5", e.FUSEN5);
    if (e.CTIME.isNull())
        q.setNull("CTIME");
    else
        q.setDate("CTIME", e.CTIME);
    q.setString("COMMENT_", e.COMMENT).setString("AO_COMMENT", e.AO_COMMENT).setString("LINKKEY", e.LINKKEY);
    q.setInt("LINKKUB", e.LINKKUB).setInt("LINKREC", e.LINKREC).setInt("LOCALFLG", e.LOCALFLG);
    q.setInt("RESERVE1", e.RESERVE1).setInt("RESERVE2", e.RESERVE2).setInt("OPNCODE", SystemDef.OpKey);
    bench::InProcess clock;
    tr.start();
    q.execute();
    tr.commit();
    return clock.stop();
}

// The journal and the period totals of a database, as text to compare: what the floor wrote must
// be what the writer wrote.
std::string journalFigures(const fs::path& file) {
    db::Attachment att = attach(file);
    db::Transaction tr(att);
    tr.start();
    std::string out;
    for (const char* sql :
         {"SELECT MNUM,TAISHAKU,KCODE,HCODE,BCODE,R_KCODE,TAXCODE,OLDRATE,COUNT(*),SUM(KINGAKU),SUM(NUK),SUM(ZEI),"
          "SUM(CHAR_LENGTH(TEKTEXT)) FROM SIWAKE WHERE DELFLG=0 GROUP BY 1,2,3,4,5,6,7,8",
          "SELECT SCODE,KCODE,HCODE,BCODE,MNUM,SUM(KAR_NUK),SUM(KAR_TAX),SUM(KAS_NUK),SUM(KAS_TAX) FROM KAMOKU_MS "
          "GROUP BY 1,2,3,4,5",
          "SELECT SCODE,SIWAKECOUNT FROM SISETUMST ORDER BY SCODE"}) {
        db::Statement q(tr, sql);
        q.execute();
        while (q.fetch()) {
            for (std::size_t c = 0; c < q.columnCount(); ++c) out += q.field(c).asString() + "|";
            out += "\n";
        }
    }
    tr.commit();
    return out;
}

void printPerEntry(const char* what, const bench::Summary& s, long entries) {
    std::printf("  %-34s %8.3f ms per entry (processor), %8.3f ms (wall)\n", what, s.cpu * 1000.0 / static_cast<double>(entries),
                s.wall * 1000.0 / static_cast<double>(entries));
}

// The installation a demo build made at dir, as createInstallation named its folders.
demo::Installation installationAt(const fs::path& dir) {
    demo::Installation m;
    m.dir = dir;
    m.programDir = dir / "program";
    m.commonDir = dir / "common";
    m.dataRoot = m.commonDir / demo::HomeDirName;
    m.sysDir = m.dataRoot / "data";
    m.settingsFile = m.dataRoot / (std::string(demo::AppShortName) + ".ini");
    return m;
}

std::int64_t cashEntries(const fs::path& file, const char* where = "") {
    db::Attachment att = attach(file);
    db::Transaction tr(att);
    tr.start();
    const std::int64_t n = count(tr, std::string("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0") + where);
    tr.commit();
    return n;
}

// One side in its own process: the installation, the system database and the company opened
// (the company settings the writer checks entries against), then the side's work timed.
//   writer FILE   the entries written into FILE (the received cash book)
//   floor FILE    the same entries by the engine's floor into FILE
//   import FILE   the cash book FILE imported into the company
int sideMain(const std::string& side, const fs::path& demoDir, const fs::path& folder, const fs::path& file, long entries) {
    pointAt(installationAt(demoDir));
    TDM dm;
    DM = &dm;
    struct Release {
        TDM& dm;
        ~Release() {
            dm.IBDatabaseDAT.disconnect();
            dm.IBDatabaseDEF.disconnect();
            DM = nullptr;
        }
    } release{dm};
    if (!dm.fnAccDefConnected("", true)) return std::cerr << "the system database does not connect\n", 1;
    if (!openCompany(folder)) return std::cerr << "the company does not connect\n", 1;
    std::string why;
    Written written;
    Run work;
    if (side == "writer" || side == "floor") {
        dm.IBDatabaseDAT.disconnect();
        if (side == "writer") {
            work = writeCashBook(file, entries, written, why);
        } else {
            writeCashBook(file, entries, written, why, false);
            if (why.empty()) {
                try {
                    work = engineFloor(file, entries, written);
                } catch (const std::exception& e) {
                    why = std::string("the engine's floor: ") + e.what();
                }
            }
        }
    } else if (side == "import") {
        TCashBookImport imp;
        imp.Source = 0;
        imp.ImportKind = 1;
        imp.SetReceiveDatabase(file.string());
        bench::InProcess clock;
        const std::int32_t result = imp.Run();
        work = clock.stop();
        if (result != 1) {
            why = "the import failed:";
            for (const auto& e : imp.Log) why += "\n  " + std::to_string(e.Code) + " " + e.Text;
        }
    } else {
        why = "no such side: " + side;
    }
    if (!why.empty()) return std::cerr << why << "\n", 1;
    bench::reportWork(work);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--side") == 0)
        return sideMain(argv[2], argv[3], argv[4], argv[5], std::atol(argv[6]));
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
    const fs::path floorFile = work / "floor" / "vqacc.fdb", written = work / "written.fdb";
    fs::create_directories(received.parent_path());
    fs::create_directories(floorFile.parent_path());

    {
        TDM dm;
        DM = &dm;
        bool reset = dm.fnAccDefConnected("", true) && openCompany(folder);
        if (reset) {
            TCashBookSender s;
            s.SendMode = 0;
            s.Execute();
            reset = s.GetResultCode() == 1;
        }
        // The sides open the databases in processes of their own: this one holds none of them.
        dm.IBDatabaseDAT.disconnect();
        dm.IBDatabaseDEF.disconnect();
        DM = nullptr;
        if (!reset) return fail("the company could not be handed to the cash book (the sender's reset)");
    }
    fs::copy_file(company, pristine, fs::copy_options::overwrite_existing);

    const std::string self = fs::canonical("/proc/self/exe").string();
    auto side = [&](const char* name, const fs::path& file) {
        return bench::runSide({self, "--side", name, inst.dir.string(), folder.string(), file.string(), std::to_string(entries)},
                              (work / (std::string(name) + ".txt")).string());
    };
    std::vector<Run> floors, writers, imports;
    std::int64_t journal = 0;
    for (long r = 0; r < rounds; ++r) {
        fs::copy_file(pristine, company, fs::copy_options::overwrite_existing);
        fs::copy_file(pristine, received, fs::copy_options::overwrite_existing);
        fs::copy_file(pristine, floorFile, fs::copy_options::overwrite_existing);
        const std::int64_t before = cashEntries(company);
        journal = before;
        std::string failure;
        // The import takes what the writer wrote: the two are one turn.
        bench::inTurn(r, {[&] {
                              floors.push_back(side("floor", floorFile));
                              if (floors.back().status != 0) failure = "the engine's floor failed (see floor.txt)";
                          },
                          [&] {
                              writers.push_back(side("writer", received));
                              if (writers.back().status != 0) {
                                  failure = "the writer failed (see writer.txt)";
                                  return;
                              }
                              // The cash book as written, for the check against the floor's: the
                              // import may mark what it took.
                              fs::copy_file(received, written, fs::copy_options::overwrite_existing);
                              imports.push_back(side("import", received));
                              if (imports.back().status != 0) failure = "the import failed (see import.txt)";
                          }});
        if (!failure.empty()) return fail(failure);
        if (journalFigures(floorFile) != journalFigures(written))
            return fail("the engine's floor did not write the journal and the totals the writer wrote");
        const std::int64_t after = cashEntries(company), local = cashEntries(company, " AND LOCALFLG=10");
        if (after - before != entries || local != entries)
            return fail("the company gained " + std::to_string(after - before) + " entries (" + std::to_string(local) +
                        " from the cash book), not " + std::to_string(entries));
    }

    const bench::Summary f = bench::summarize(floors), w = bench::summarize(writers), i = bench::summarize(imports);
    std::printf("cash-book import of %ld new entries into a company journal of %lld entries\n", entries,
                static_cast<long long>(journal));
    std::printf("checked: the floor wrote the writer's journal and totals; the import succeeded and the company\n"
                "gained exactly the cash book's entries\n");
    bench::printTableHeader(static_cast<int>(rounds));
    bench::printRow("engine floor (EXECUTE BLOCK)", f);
    bench::printRow("journal writer (TestSiwake, Put)", w);
    bench::printRow("cash-book import (the whole run)", i);
    printPerEntry("engine floor", f, entries);
    printPerEntry("journal writer", w, entries);
    printPerEntry("cash-book import", i, entries);
    std::printf("  peak memory (each side's own child): floor %.1f MiB, writer %.1f MiB, import %.1f MiB\n", f.peakMiB,
                w.peakMiB, i.peakMiB);
    const bool writerMet = bench::printVerdict("writer / floor", writers, floors, 2.0);
    const bool importMet = bench::printVerdict("import / floor", imports, floors, 3.0);
    std::printf("  %-26s processor %s  wall %s\n", "import / writer",
                bench::pairedText(bench::pairedRatio(imports, writers, &Run::cpu)).c_str(),
                bench::pairedText(bench::pairedRatio(imports, writers, &Run::wall)).c_str());
    bench::printVerdictNote(floors.size());
    std::printf("load average: %s at start, %s at end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    std::error_code ec;
    fs::remove_all(work, ec);
    return writerMet && importMet ? 0 : 3;
}
