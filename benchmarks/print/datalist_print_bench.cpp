// rendo-bench-print: a 100-page data list printed to PDF through the print engine (the data
// file written, read back and drawn page by page by the renderer), against the same texts and
// rules drawn straight with QPainter on a QPdfWriter, in one run. Goal: at most 1.5 times.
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

namespace {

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

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testsupport::TempDir dir("rendo-bench-print");
    SystemDef.TempDir = dir.path().string();
    InitK512Def();
    ImageOutStart();
    const TDataSentakuRecArray rows = makeRows();

    auto t0 = std::chrono::steady_clock::now();
    drawStraight(rows, (dir.path() / "straight.pdf").string());
    auto t1 = std::chrono::steady_clock::now();

    TPrDataList list;
    list.Rows = rows;
    for (std::size_t k = 0; k < rows.size(); ++k) list.DispRows.push_back(static_cast<std::int32_t>(k));
    list.WriteDataFile();
    TK512DEF block;
    list.Kalto->FillBlock(block);
    block.PrnDlg = false;
    SetPdfOutputFile((dir.path() / "engine.pdf").string());
    auto t2 = std::chrono::steady_clock::now();
    bool ok = PrintJobRun(block);
    auto t3 = std::chrono::steady_clock::now();

    const double straight = seconds(t1 - t0), engine = seconds(t3 - t2);
    std::printf("straight QPainter on QPdfWriter: %.3f s\n", straight);
    std::printf("print engine (file read, rendered, PDF): %.3f s, %d sheets\n", engine, LastJobSheets);
    std::printf("ratio %.2f (goal <= 1.50)\n", engine / straight);
    return ok && LastJobSheets == kPages ? 0 : 1;
}
