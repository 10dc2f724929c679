/*
 * Lays out the data list as pages of text and lines in a print-data file and passes it to the
 * print engine for printing or preview. Print runs WriteDataFile, which walks DispRows as indexes
 * into Rows and writes each parent followed by its children. The caller fills Rows, DispRows,
 * PrintRec, Orientation and SharedList first, since they decide the content and the layout.
 */
#include "dataselect/datalistprint.h"

#include "core/accrecord.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "print/TKalto512.h"

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string fmt(const char* f, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Every occurrence of the data folder, compared without case, becomes "~".
std::string shortenFolder(const std::string& path, const std::string& folder) {
    // An empty folder would match at every position without moving i forward, and the loop would
    // never end.
    if (folder.empty()) return path;
    // One index serves both path and its upper-case copy, so they must have equal length. With the
    // folder "/acc/data", "/ACC/Data/0001" becomes "~/0001".
    std::string lp = text::asciiUpper(path), lf = text::asciiUpper(folder), out;
    std::size_t i = 0;
    while (i < path.size()) {
        if (lp.compare(i, lf.size(), lf) == 0) {
            out += "~";
            i += lf.size();
        } else {
            out += path[i++];
        }
    }
    return out;
}

const char* fontOf(int n) {
    switch (n) {
        case 1: return "ＭＳ ゴシック";
        case 2: return "ＭＳ Ｐ明朝";
        case 3: return "ＭＳ Ｐゴシック";
        default: return "ＭＳ 明朝";
    }
}

}  // namespace

// QCoreApplication::instance() is null until the application object exists, so construct this
// object after it.
TPrDataList::TPrDataList() : Kalto(std::make_unique<TKalto512>(QCoreApplication::instance())) {}
TPrDataList::~TPrDataList() = default;

void TPrDataList::WriteDataFile() {
    TKalto512& k = *Kalto;
    const int bodySize = 9;
    int pageNo = 1;
    int line = 0;
    const bool land = Orientation == 1;
    const int lines = LinesPerPage(Orientation);
    const int pageWidth = land ? 2820 : 2000;
    const int bottom = land ? 1945 : 2820;
    const std::string font = fontOf(PrintRec.FontNo);

    k.setTitle("印刷プレビュー");
    std::string temp = SystemDef.TempDir;
    std::error_code ec;
    // With an error code, is_directory reports a failure as false instead of throwing, so an
    // unusable TempDir leads to the system's temporary folder.
    if (temp.empty() || !fs::is_directory(temp, ec)) temp = platform::tempDir().string();
    // a name of its own in the temporary folder, so that two prints never share a file
    k.setDataFile((fs::path(temp) / "データリスト.TMP").string());
    k.setFormFile("");
    k.setPaperSize(9);
    k.setOrientation(Orientation);
    k.setTopMargin(0);
    k.setLeftMargin(0);
    k.setZoom(10);
    k.setUserColor1(0);
    k.setUserColor2(0);
    k.setNetColor1(SystemDef.NetColor1);
    k.setNetColor2(SystemDef.NetColor2);
    SetPrintColorMode(PrintRec.ColorMode, k);
    k.setPrintFom(false);
    k.setModeSw(false);
    k.setPermit(true);
    k.OpenDataFile(true);
    // Read after SetPrintColorMode, so that the lines use the colour in force once the mode is
    // set.
    const std::string rule = std::to_string(k.UserColor1());
    // title 16, heading 9, body 10 are the record's layout values (LayoutValue2, TitleSize, TextSize)
    const int tSize = PrintRec.LayoutValue2, hSize = PrintRec.TitleSize;
    auto text = [&](int x, int y, const std::string& s, const char* align, int size) {
        k.WriteText(x, y, s, font, size, "", "黒", "OFF", align, 0);
    };
    bool pageOpen = false;
    // Call before each row. A line of 0 (nothing written yet) or a full page starts a new page
    // with its headings and sets line to 1; otherwise line moves on by one. In portrait, rows 1 to
    // 55 fill the first page and row 56 opens the second. An empty list writes no page at all.
    auto step = [&] {
        if (line >= 1 && line <= lines - 1) {
            ++line;
            return;
        }
        if (pageOpen) k.EndPage();
        pageOpen = true;
        text(pageWidth / 2, 150, SharedList ? "共有データリスト" : "データリスト", "CENTER", tSize);
        text(pageWidth, 250, fmt("PAGE %4d", pageNo), "RIGHT", hSize);
        k.WriteLine(150, 300, pageWidth, 300, 4, 0, rule, false);
        text(180, 325, "No", "LEFT", hSize);
        if (land) text(250, 325, "コード", "LEFT", hSize);
        text(land ? 450 : 250, 325, "データリスト名", "LEFT", hSize);
        text(land ? 1250 : 1050, 325, "会計年度", "CENTER", hSize);
        text(land ? 1550 : 1350, 325, "会計期間", "CENTER", hSize);
        text(land ? 1800 : 1600, 325, "データフォルダ", "LEFT", hSize);
        k.WriteLine(150, 390, pageWidth, 390, 4, 0, rule, false);
        k.WriteLine(150, bottom, pageWidth, bottom, 4, 0, rule, false);
        line = 1;
        ++pageNo;
    };
    auto row = [&](const TDataListRec& r, const std::string& number) {
        int y = 361 + 44 * line;
        if (!number.empty()) text(170, y, number, "LEFT", bodySize);
        if (land) text(250, y, r.DATACODE, "LEFT", bodySize);
        text(land ? 450 : 250, y, r.DISPNAME, "LEFT", bodySize);
        const int yx = land ? 1250 : 1050, kx = land ? 1550 : 1350;
        if (r.ENTTEXT.empty()) {
            text(yx, y, "", "LEFT", bodySize);
            text(kx, y, "", "LEFT", bodySize);
        } else if (r.NENDO < 1) {
            text(yx, y, "", "CENTER", bodySize);
            text(kx, y, "", "CENTER", bodySize);
        } else {
            text(yx, y, fmt("%d 期", r.NENDO), "CENTER", bodySize);
            text(kx, y, r.KIKAN, "CENTER", bodySize);
        }
        text(land ? 1800 : 1600, y, shortenFolder(r.PASNAME, SystemDef.DataRootDir), "LEFT", bodySize);
        // The last line of a page gets no thin rule, because the bottom rule follows directly
        // below it.
        if (line < lines) k.WriteLine(150, y + 34, pageWidth, y + 34, 0, 2, rule, false);
    };
    try {
        int position = 0;
        for (std::int32_t idx : DispRows) {
            // An index outside Rows is skipped before position is raised, so the shared list's
            // numbering has no gaps.
            if (idx < 0 || static_cast<std::size_t>(idx) >= Rows.size()) continue;
            const TDataSentakuRec& r = Rows[static_cast<std::size_t>(idx)];
            ++position;
            step();
            row(r, fmt("%3d", SharedList ? position : r.REC));
            for (const TDataListRec& c : r.CHILDLIST) {
                step();
                row(c, "");
            }
        }
    } catch (...) {
        // The file is closed before the error goes on, so that it is no longer open when the guard
        // in Print removes it.
        k.CloseDataFile();
        throw;
    }
    k.CloseDataFile();
}

void TPrDataList::Print(bool toPrinter, int) {
    // the file is this print's own: it goes when the print or the preview has ended, or failed
    struct Remove {
        const TKalto512& kalto;
        ~Remove() {
            const fs::path file(kalto.DataFile());
            std::error_code ec;
            // Deletes only a file whose name begins with "~"; one under another name stays. The
            // error code keeps a failed removal from throwing in the destructor.
            if (file.filename().string().rfind('~', 0) == 0) fs::remove(file, ec);
        }
    } remove{*Kalto};
    // The guard is declared above this call, so it also runs when writing fails.
    WriteDataFile();
    if (toPrinter) Kalto->Print();
    else Kalto->Preview();
}
