// rendo-bench-print: a 100-page data list printed to PDF through the print engine (the data
// file written, read back and drawn page by page by the renderer), against the same texts and
// rules drawn straight with QPainter on a QPdfWriter, in one run. Goal: at most 1.5 times.
// Each side runs in a child process of its own, in turn round by round; the child prints once
// untimed (fonts, the engine's start: what every round after the first found warm when both
// sides shared one process) and then once timed, processor time (all threads) and wall time, the
// engine's timer covering the data file's writing too; its peak memory is its own. The verdict is
// the median of the per-round ratios. After the rounds the two PDFs are compared: the same number
// of pages (pdfinfo) and the same words on every page (pdftotext; the order within a page may
// differ with the layout).
#include "../benchcommon.h"
#include "core/accrecord.h"
#include "dataselect/datalistprint.h"
#include "print/TKalto512.h"
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/printdevice.h"
#include "print/printjob.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

const char* kUsage =
    "usage: rendo-bench-print [--rounds N]\n"
    "  A 100-page data list printed to PDF through the print engine, against the same page\n"
    "  content drawn straight with QPainter on a QPdfWriter.\n"
    "  --rounds N      rounds, at least 3 (default 3); the median of the per-round ratios is\n"
    "                  printed with their range\n";

constexpr int kRowsPerPage = 55;
constexpr int kPages = 100;

TDataSentakuRecArray makeRows() {
    TDataSentakuRecArray rows;
    for (int i = 1; i <= kRowsPerPage * kPages; ++i) {
        TDataSentakuRec r;
        r.REC = i;
        r.DATACODE = "C" + std::to_string(i);
        r.ENTTEXT = r.DISPNAME = "株式会社サンプル商事 " + std::to_string(i);
        r.NENDO = 10 + i % 20;
        r.KIKAN = "R06/04/01 ～ R07/03/31";
        r.PASNAME = "/var/lib/rendo/data/" + std::to_string(i);
        rows.push_back(r);
    }
    return rows;
}

// A command's standard output ("" when it fails).
std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

int pageCount(const std::string& pdf) {
    const std::string info = output("pdfinfo '" + pdf + "'");
    const auto p = info.find("\nPages:");
    return p == std::string::npos ? -1 : std::atoi(info.c_str() + p + 7);
}

// The words of each page, sorted (pdftotext ends a page with a form feed).
std::vector<std::vector<std::string>> pageWords(const std::string& pdf) {
    std::vector<std::vector<std::string>> pages(1);
    std::istringstream in(output("pdftotext -enc UTF-8 '" + pdf + "' -"));
    for (std::string w; in >> w;) {
        for (std::size_t f; (f = w.find('\f')) != std::string::npos;) {
            if (f > 0) pages.back().push_back(w.substr(0, f));
            pages.emplace_back();
            w.erase(0, f + 1);
        }
        if (!w.empty()) pages.back().push_back(w);
    }
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    for (auto& p : pages) std::sort(p.begin(), p.end());
    return pages;
}

// The same page content drawn straight: title, page number, headings, rules and five columns.
void drawStraight(const TDataSentakuRecArray& rows, const std::string& file) {
    QPdfWriter w(QString::fromStdString(file));
    w.setResolution(600);
    w.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&w);
    const double s = 600 / 254.0;
    auto font = [&](int pt) {
        QFont f(QStringLiteral("Noto Serif CJK JP"));
        f.setPixelSize(static_cast<int>(std::lround(pt * 600 / 72.0)));
        p.setFont(f);
    };
    auto text = [&](int x, int y, const QString& t) {
        p.drawText(QPoint(static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s)) + p.fontMetrics().ascent()), t);
    };
    auto line = [&](int y, int width, Qt::PenStyle st) {
        p.setPen(QPen(Qt::black, width, st));
        p.drawLine(QPoint(static_cast<int>(150 * s), static_cast<int>(y * s)), QPoint(static_cast<int>(2000 * s), static_cast<int>(y * s)));
    };
    std::size_t i = 0;
    for (int page = 1; page <= kPages; ++page) {
        if (page > 1) w.newPage();
        font(16);
        text(1000, 150, QStringLiteral("データリスト"));
        font(9);
        text(1800, 250, QStringLiteral("PAGE %1").arg(page, 4));
        line(300, 9, Qt::SolidLine);
        for (auto [x, t] : {std::pair{180, "No"}, {250, "データリスト名"}, {1050, "会計年度"}, {1350, "会計期間"}, {1600, "データフォルダ"}})
            text(x, 325, QString::fromUtf8(t));
        line(390, 9, Qt::SolidLine);
        line(2820, 9, Qt::SolidLine);
        for (int l = 1; l <= kRowsPerPage && i < rows.size(); ++l, ++i) {
            const auto& r = rows[i];
            int y = 361 + 44 * l;
            text(170, y, QString::asprintf("%3d", r.REC));
            text(250, y, QString::fromStdString(r.DISPNAME));
            text(1050, y, QStringLiteral("%1 期").arg(r.NENDO));
            text(1350, y, QString::fromStdString(r.KIKAN));
            text(1600, y, QString::fromStdString(r.PASNAME));
            if (l < kRowsPerPage) line(y + 34, 0, Qt::DotLine);
        }
    }
}

// One side in its own process: the list printed once to warm the process, then once timed.
int sideMain(const std::string& side, const std::string& pdf, const std::filesystem::path& temp, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    std::filesystem::create_directories(temp);
    SystemDef.TempDir = temp.string();
    InitK512Def();
    ImageOutStart();
    const TDataSentakuRecArray rows = makeRows();
    auto print = [&](const std::string& file) {
        std::filesystem::remove(file);
        if (side == "straight") {
            drawStraight(rows, file);
            return true;
        }
        TPrDataList list;
        list.Rows = rows;
        for (std::size_t k = 0; k < rows.size(); ++k) list.DispRows.push_back(static_cast<std::int32_t>(k));
        list.WriteDataFile();
        TK512DEF block;
        list.Kalto->FillBlock(block);
        block.PrnDlg = false;
        SetPdfOutputFile(file);
        if (PrintJobRun(block) && LastJobSheets == kPages) return true;
        std::fprintf(stderr, "rendo-bench-print: the print job failed (%d sheets)\n", LastJobSheets);
        return false;
    };
    if (!print(pdf + ".warm")) return 1;
    std::filesystem::remove(pdf + ".warm");
    bench::InProcess t;
    if (!print(pdf)) return 1;
    bench::reportWork(t.stop());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--side") == 0) return sideMain(argv[2], argv[3], argv[4], argv);
    std::string roundsText = "3";
    std::vector<std::string> operands;
    if (int rc = bench::parseCommandLine(argc, argv, kUsage, {{"--rounds", &roundsText}}, operands, 0); rc >= 0) return rc;
    long rounds = 0;
    if (!bench::wholeNumber("--rounds", roundsText, 3, rounds)) return 64;
    const std::string loadAtStart = bench::loadAverage();
    testsupport::TempDir dir("rendo-bench-print");
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string straightPdf = (dir.path() / "straight.pdf").string(), enginePdf = (dir.path() / "engine.pdf").string();

    std::vector<bench::Run> straight, engine;
    for (long r = 0; r < rounds; ++r) {
        bool failed = false;
        auto side = [&](const char* name, const std::string& pdf, std::vector<bench::Run>* runs) {
            return [&self, &dir, &failed, pdf, runs, name] {
                runs->push_back(bench::runSide({self, "--side", name, pdf, (dir.path() / name).string()}));
                failed = failed || runs->back().status != 0;
            };
        };
        bench::inTurn(r, {side("straight", straightPdf, &straight), side("engine", enginePdf, &engine)});
        if (failed) {
            std::fprintf(stderr, "rendo-bench-print: a side failed in round %ld (straight %d, engine %d)\n", r + 1,
                         straight.back().status, engine.back().status);
            return 1;
        }
    }
    // The two PDFs of the last round, compared (not timed).
    const int pagesStraight = pageCount(straightPdf), pagesEngine = pageCount(enginePdf);
    if (pagesStraight != kPages || pagesEngine != kPages) {
        std::fprintf(stderr, "rendo-bench-print: pages %d (straight) and %d (engine), not %d (is poppler-utils installed?)\n",
                     pagesStraight, pagesEngine, kPages);
        return 1;
    }
    const auto wordsStraight = pageWords(straightPdf), wordsEngine = pageWords(enginePdf);
    if (wordsStraight.size() != wordsEngine.size()) {
        std::fprintf(stderr, "rendo-bench-print: text on %zu pages (straight) and %zu (engine)\n", wordsStraight.size(),
                     wordsEngine.size());
        return 1;
    }
    for (std::size_t p = 0; p < wordsStraight.size(); ++p)
        if (wordsStraight[p] != wordsEngine[p]) {
            std::fprintf(stderr, "rendo-bench-print: page %zu holds other words in the two PDFs\n", p + 1);
            return 1;
        }

    std::size_t words = 0;
    for (const auto& p : wordsEngine) words += p.size();
    if (words < static_cast<std::size_t>(kRowsPerPage * kPages)) {
        std::fprintf(stderr, "rendo-bench-print: only %zu words in the PDFs (is poppler-utils installed?)\n", words);
        return 1;
    }
    const bench::Summary s = bench::summarize(straight), e = bench::summarize(engine);
    std::printf("data list of %d rows on %d pages; checked: both PDFs %d pages, the same %zu words page by page\n",
                kRowsPerPage * kPages, kPages, kPages, words);
    bench::printTableHeader(static_cast<int>(rounds));
    bench::printRow("straight QPainter on QPdfWriter", s);
    bench::printRow("print engine (file, read, PDF)", e);
    bench::printVerdict("engine / straight", engine, straight, 1.5);
    bench::printVerdictNote(straight.size());
    std::printf("  (peak: each side's own, in its child process)\n");
    std::printf("load average: %s at start, %s at end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    return 0;
}
