// The whole linkage export (trial-balance load, range totals, XML file) on a company database,
// measured side by side with a plain select of SP_SISANHYO on the same attachment in the same
// run. Prints both times, their ratio and the peak resident memory of the process.
//
//   rendo-bench [--tax 0|1] [--rounds N] COMPANY_DATABASE
//
// COMPANY_DATABASE is the company database file of a data set, opened with the embedded engine
// as the default user. The large demo company:
//
//   build/bin/rendo-demo --large DIR
//   build/bin/rendo-bench DIR/common/Zelmar/Zaimu/data/0004/vqacc.fdb
#include "core/accrecord.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/balancefront.h"
#include "linkage/comdataexport.h"
#include "linkage/generalbalanceengine.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakResidentKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The plain select: every row of the standard trial balance fetched (and nothing read from it,
// so that the comparison is with the procedure alone).
std::size_t selectAll(db::Transaction& tr, int tax) {
    tr.start();
    db::Statement q(tr, "SELECT * From SP_SISANHYO( :TAX, '' ,'' ) ");
    q.setInt("TAX", tax);
    q.execute();
    std::size_t rows = 0;
    while (q.fetch()) ++rows;
    tr.commit();
    return rows;
}

// The company settings the engine reads, from ACCDEF1 (the program loads them into AccInf when
// it connects the data set).
void loadCompanySettings(db::Attachment& a) {
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, "SELECT DATATYPE, CODETYPE, KAISINO, GENKA_USE, SHOUGOU, KISHU, KIMATU FROM ACCDEF1 WHERE REC=1");
    q.execute();
    if (q.fetch()) {
        AccInf.DATATYPE = q.field("DATATYPE").asInt();
        AccInf.CODETYPE = q.field("CODETYPE").asInt();
        AccInf.KAISINO = q.field("KAISINO").asInt();
        AccInf.GENKA_USE = q.field("GENKA_USE").asInt();
        AccInf.SHOUGOU = q.field("SHOUGOU").asString();
        AccInf.KISHU = q.field("KISHU").asDate();
        AccInf.KIMATU = q.field("KIMATU").asDate();
        AccInf.IryouHoujin = AccInf.DATATYPE == 3 && AccInf.CODETYPE == 1;
    }
    tr.commit();
}

}  // namespace

int main(int argc, char** argv) {
    int tax = 0;
    int rounds = 3;
    std::string database;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--tax") && i + 1 < argc) tax = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else database = argv[i];
    }
    if (database.empty()) {
        std::fprintf(stderr, "usage: rendo-bench [--tax 0|1] [--rounds N] COMPANY_DATABASE\n");
        return 2;
    }
    try {
        const testsupport::DbUser& user = testsupport::defaultDbUser();
        db::Attachment attachment(database, db::AttachmentOptions().setUser(user.user).setPassword(user.password));
        loadCompanySettings(attachment);
        if (AccInf.IryouHoujin) {
            std::fprintf(stderr, "rendo-bench: the medical layout is served by another engine\n");
            return 2;
        }
        db::Transaction snapshot(attachment, db::TransactionKind::Snapshot);
        db::Transaction normal(attachment);
        linkage::GeneralBalanceEngine engine(snapshot, normal);
        linkage::setGeneralBalanceEngine(&engine);
        testsupport::TempDir dir("rendo-bench");
        linkage::ExportEnvironment env;
        env.commonDataDir = dir.path();
        env.homeDir = "bench";
        env.registryFile = dir.file("registry.ini");

        std::vector<double> selectTimes, exportTimes;
        std::size_t rows = 0;
        std::uintmax_t fileSize = 0;
        for (int r = 0; r < rounds; ++r) {
            db::Transaction tr(attachment, db::TransactionKind::Snapshot);
            auto t0 = Clock::now();
            rows = selectAll(tr, tax);
            selectTimes.push_back(seconds(Clock::now() - t0));

            linkage::TUtiwakesyoDataExport e(dir.file("zarufen-rendo"), 0, "", env);
            e.companyName = AccInf.SHOUGOU;
            e.fiscalStart = AccInf.KISHU;
            e.fiscalEnd = AccInf.KIMATU;
            e.startPeriod = 0;
            e.endPeriod = 15;
            e.lastPeriod = 15;
            e.taxExcluded = tax;
            e.dataKind = AccInf.DATATYPE;
            auto t1 = Clock::now();
            linkage::WriteLinkageDocument(e, dir.file("out.xml"));
            exportTimes.push_back(seconds(Clock::now() - t1));
            fileSize = std::filesystem::file_size(dir.file("out.xml"));
        }
        linkage::setGeneralBalanceEngine(nullptr);

        const double select = median(selectTimes);
        const double whole = median(exportTimes);
        std::printf("rows of SP_SISANHYO      %zu\n", rows);
        std::printf("plain select             %.3f s (median of %d)\n", select, rounds);
        std::printf("whole export             %.3f s (median of %d)\n", whole, rounds);
        std::printf("ratio export / select    %.3f (target at most 1.25)\n", select > 0 ? whole / select : 0.0);
        std::printf("file size                %ju bytes\n", fileSize);
        std::printf("peak resident memory     %.1f MiB (target under 256 MiB)\n", peakResidentKiB() / 1024.0);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rendo-bench: %s\n", e.what());
        return 1;
    }
}
