// The data-list print: its pages as print records, the options dialog and its stored style,
// and the demo installation's list previewed and printed to PDF.
#include "dataselect/DataListAccess.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/TDataSentakuPrintDlg.h"
#include "dataselect/datalistprint.h"
#include "print/TKalto512.h"
#include "print/TImageDispForm.h"
#include "print/imageout.h"
#include "print/k512def.h"
#include "print/printdatafile.h"
#include "print/printdevice.h"
#include "print/printengine.h"
#include "print/printentries.h"
#include "print/printjob.h"
#include "tests/controls/support.h"
#include "tests/dataselect/dstest.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QProcess>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::scalar;

namespace {

// Counts the pages with the pdfinfo tool, which must be installed. If it cannot run, takes over 20
// seconds or prints no page line, the result is -1, so the comparison with the expected count
// fails instead of the test hanging.
int pdfPages(const fs::path& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())});
    if (!p.waitForFinished(20000)) return -1;
    // The six characters of "Pages:" are cut off and the padding trimmed, so "Pages:   2" gives 2.
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (l.startsWith(QStringLiteral("Pages:"))) return l.mid(6).trimmed().toInt();
    return -1;
}

// Apart from the dialog and demo tests, no database is set up here. A test fills Rows and DispRows
// of a TPrDataList by hand, has the data file written and checks its text records, which have the
// form TEXT;x;y;text, so a check on a position is also a check on the layout.
class DataListPrint : public dstest::DataSelectTest {
protected:
    void SetUp() override {
        dstest::DataSelectTest::SetUp();
        // The print data files go to this test's own temporary folder, where their names and their
        // removal can be checked.
        SystemDef.TempDir = tmp.path().string();
        SystemDef.DataRootDir = "/data/root";
    }
    // The rows do have names; a test that wants a really free row clears ENTTEXT itself. The paths
    // are in capitals against the lower-case DataRootDir, so that shortening them to ~ is tested
    // regardless of case.
    static TDataSentakuRecArray freeRows(int n) {
        TDataSentakuRecArray rows;
        for (int i = 1; i <= n; ++i) {
            TDataSentakuRec r;
            r.REC = i;
            r.ENTTEXT = r.DISPNAME = "会社" + std::to_string(i);
            r.NENDO = 3;
            r.KIKAN = "R06/04/01 ～ R07/03/31";
            r.PASNAME = "/DATA/ROOT/" + std::to_string(i);
            rows.push_back(r);
        }
        return rows;
    }
    // The records of the data file by page.
    static std::vector<std::vector<std::string>> pages(const std::string& file) {
        // Begins with one page and opens another at each page end. A page-end line after the last
        // page would thus show up as an extra, empty page in the counts.
        std::vector<std::vector<std::string>> out(1);
        for (const std::string& l : ReadPrintFileLines(file)) {
            // Lines starting with an asterisk belong to no page and are left out.
            if (!l.empty() && l[0] == '*') continue;
            if (IsPageEndLine(l)) out.emplace_back();
            else out.back().push_back(l);
        }
        return out;
    }
    static int bodyRows(const std::vector<std::string>& page) {
        int n = 0;
        for (const auto& l : page)
            if (l.rfind("TEXT;170;", 0) == 0) ++n;
        return n;
    }
    testsupport::TempDir tmp{"rendo-datalistprint"};
};

TEST_F(DataListPrint, FiftySixRowsGiveTwoPortraitPages) {
    TPrDataList list;
    // A portrait page takes 55 rows, so 56 is the smallest number that needs a second page.
    list.Rows = freeRows(56);
    // DispRows holds indexes into Rows and decides what is printed; rows that are not in it do not
    // appear.
    for (int i = 0; i < 56; ++i) list.DispRows.push_back(i);
    list.Rows[1].ENTTEXT.clear();  // a free row prints number, name and folder only
    list.WriteDataFile();
    auto p = pages(list.Kalto->DataFile());
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(bodyRows(p[0]), 55);
    EXPECT_EQ(bodyRows(p[1]), 1);
    auto has = [&](const std::string& piece) {
        for (const auto& l : p[0])
            if (l.find(piece) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("TEXT;1000;150;データリスト;"));
    EXPECT_TRUE(has("TEXT;2000;250;PAGE    1;"));
    EXPECT_TRUE(has("TEXT;1600;405;~/1;")) << "the data root, in any case, becomes ~";
    EXPECT_TRUE(has("TEXT;1050;405;3 期;"));
    // The first row stands at 405 and the next one 44 lower, at 449. That is the row whose name
    // was cleared: its year stays blank although NENDO is 3.
    EXPECT_TRUE(has("TEXT;1050;449;;")) << "no year for a free row";
}

TEST_F(DataListPrint, TwoPrintsAtOnceWriteFilesOfTheirOwn) {
    TPrDataList first, second;
    first.Rows = freeRows(1);
    first.DispRows = {0};
    second.Rows = freeRows(2);
    second.Rows[0].DISPNAME = "乙社";
    second.DispRows = {0};
    first.WriteDataFile();
    second.WriteDataFile();
    // Compared only after both files are written, so the second write has had its chance to
    // replace the first file.
    const fs::path a = first.Kalto->DataFile(), b = second.Kalto->DataFile();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), tmp.path());
    EXPECT_EQ(b.parent_path(), tmp.path());
    EXPECT_FALSE(fs::exists(tmp.path() / "データリスト.TMP"));
    auto holds = [](const fs::path& file, const std::string& name) {
        for (const auto& l : ReadPrintFileLines(file))
            if (l.rfind("TEXT;250;405;" + name + ";", 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(holds(a, "会社1")) << "the second print left the first one's file as it was";
    EXPECT_TRUE(holds(b, "乙社"));
    // a print removes its file when the preview has ended
    int previews = 0;
    // Takes the place of the preview window and returns at once. The data file must still exist at
    // this moment, because the preview reads from it, and may go only after the call has ended.
    SetPreviewEntry([&](TK512DEF& block) {
        ++previews;
        EXPECT_TRUE(fs::exists(block.DataFile));
        return 0;
    });
    first.Print(false);
    // The entry is shared by the whole program, and this lambda refers to local variables, so it
    // must be taken out before the test ends.
    SetPreviewEntry(nullptr);
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(fs::exists(first.Kalto->DataFile()));
}

TEST_F(DataListPrint, RowsWithoutDatesPrintABlankPeriod) {
    const Date start = *Date::fromYmd(2024, 4, 1), end = *Date::fromYmd(2025, 3, 31);
    struct Case {
        Date kishu, kimatu;
        std::string period;
    };
    // The separator appears as soon as one of the dates is set, with the missing side left blank.
    // Only when both are missing does it vanish too.
    const Case cases[] = {
        {Date{}, Date{}, ""},
        {start, end, "2024/04/01 ～ 2025/03/31"},
        {start, Date{}, "2024/04/01 ～ "},
        {Date{}, end, " ～ 2025/03/31"},
    };
    for (const Case& c : cases) {
        TDataListRow row;
        row.REC = 1;
        row.ENTTEXT = "甲社";
        row.NENDO = 1;
        row.KISHU = c.kishu;
        row.KIMATU = c.kimatu;
        TDataSentakuRec rec;
        // toRec gives the base part only; the assignment through the base reference fills that
        // part and leaves the list-only fields of rec at their defaults.
        static_cast<TDataListRec&>(rec) = TDataSentakuListAccess::toRec(row);
        TPrDataList list;
        list.Rows = {rec};
        list.DispRows = {0};
        list.WriteDataFile();
        auto p = pages(list.Kalto->DataFile());
        bool found = false;
        for (const auto& l : p[0])
            if (l.rfind("TEXT;1350;405;", 0) == 0) {
                // Without this flag a period field missing from the page would pass unnoticed, as
                // the comparison would never run.
                found = true;
                // The prefix TEXT;1350;405; is 14 characters long, so the text starts at 14 and
                // ends before the next semicolon.
                EXPECT_EQ(l.substr(14, l.find(';', 14) - 14), c.period) << l;
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(DataListPrint, ChildrenTakeLinesOfTheirOwnAndLandscapeShowsCodes) {
    TPrDataList list;
    list.Rows = freeRows(1);
    list.Rows[0].DATACODE = "K1";
    for (int c = 0; c < 3; ++c) {
        TDataListRec child = list.Rows[0];
        child.DISPNAME = "子" + std::to_string(c);
        child.DATACODE = "KC" + std::to_string(c);
        // CHILDCNT is not set here: the printed lines come from CHILDLIST itself.
        list.Rows[0].CHILDLIST.push_back(child);
    }
    list.DispRows = {0};
    list.Orientation = 1;
    list.WriteDataFile();
    auto p = pages(list.Kalto->DataFile());
    ASSERT_EQ(p.size(), 1u);
    int names = 0;
    bool code = false;
    for (const auto& l : p[0]) {
        // Names stand at 450 in landscape. The text at height 325 is the column heading and is not
        // counted, which leaves the parent and its three children.
        if (l.rfind("TEXT;450;", 0) == 0 && l.rfind("TEXT;450;325", 0) != 0) ++names;
        // The third child is three lines below the parent: 405 + 3 × 44 = 537.
        if (l.rfind("TEXT;250;537;KC2;", 0) == 0) code = true;
    }
    EXPECT_EQ(names, 4);
    EXPECT_TRUE(code);
}

TEST_F(DataListPrint, OptionsDialogKeepsTheOrientationInTheOperatorsStyle) {
    // The dialog keeps its style in the STYLECOLOR table, so this test needs the system database.
    systemDb();
    TDefaultPrintRec rec;
    {
        TDataSentakuPrintDlg dlg;
        TPrintDlgBox::InitPrintRec(rec);
        rec.StyleName = "DataSentakuList";
        dlg.PrintRec = &rec;
        dlg.ShowPreview = true;
        // StyleName and PrintRec must be set by now, because Prepare looks up the stored style
        // through them.
        dlg.Prepare(1);
        EXPECT_TRUE(dlg.btnYousiTate->isChecked()) << "a fresh record opens with portrait";
        EXPECT_FALSE(dlg.ShowColor || dlg.ShowStartPage || dlg.ShowBoth);
        dlg.btnYousiYoko->setChecked(true);
        // The picture is taken only when the variable is set and has no influence on the checks.
        if (qEnvironmentVariableIsSet("RENDO_SNAPSHOT_DIR"))
            dlg.grab().save(QDir(qEnvironmentVariable("RENDO_SNAPSHOT_DIR")).filePath(QStringLiteral("datalist-options.png")));
        // The handler is called directly; its argument comes back as ResultCode, and the
        // orientation is written both to the record and to the database.
        dlg.btnOKClick(2);
        EXPECT_EQ(dlg.ResultCode, 2);
        EXPECT_EQ(dlg.Orientation, 1);
        EXPECT_EQ(rec.OptionText, "P010=1\r\n");
    }
    // Both columns are joined with a slash so that one query checks them together. The style is
    // stored under its name in capitals with a prefix, and separately for each operator.
    EXPECT_EQ(scalar(DM->IBDatabaseDEF,
                     "SELECT SSTR || '/' || LINECOLOR1 FROM STYLECOLOR WHERE STYLENAME='020-DATASENTAKULIST' AND OPCODE=100000010"),
              "P010=1\r\n/-1");
    // a new record opens with the stored landscape
    TDefaultPrintRec again;
    // The record and the dialog are both new, so the landscape setting can only have come from the
    // database.
    TDataSentakuPrintDlg dlg;
    TPrintDlgBox::InitPrintRec(again);
    again.StyleName = "DataSentakuList";
    dlg.PrintRec = &again;
    dlg.Prepare(1);
    EXPECT_TRUE(dlg.btnYousiYoko->isChecked());
}

TEST_F(DataListPrint, DemoListPreviewsAndPrintsToPdfOnTwoPages) {
    demoInstall();
    {
        db::Attachment sys = attachDemoSystem();
        // Adds 53 rows, 4 to 56, to the three of the demo list. The resulting 56 are one more than
        // a portrait page holds.
        for (int rec = 4; rec <= 56; ++rec)
            exec(sys, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, CODETYPE, NENDO, VER_MAJOR) "
                      "VALUES (" + std::to_string(rec) + ", 10000, '追加" + std::to_string(rec) + "', '追加', '" +
                          SystemDef.DataRootDir + "/x" + std::to_string(rec) + "', 1, 1, 1, 12)");
    }
    SystemDef.OpKey = 100000010;
    SystemDef.OpCode = 10;
    ASSERT_TRUE(DM->fnAccDefConnected("", true));
    TDataSentakuListCtl ctl;
    ctl.Execute(0, 0, "", false);
    const TDataSentakuRecArray& rows = ctl.ParentRows();
    ASSERT_EQ(rows.size(), 56u);
    TDataSentakuRecDispArray shown;
    for (std::size_t i = 0; i < rows.size(); ++i) shown.push_back(static_cast<int>(i));
    InstallPrintEngine();
    const fs::path pdf = tmp.path() / "list.pdf";
    SetPdfOutputFile(pdf.string());
    SetPrintJobUi(nullptr);

    // preview: two pages, then closed
    int previewPages = 0;
    // Has to be registered before Print(false), which does not return while the preview is open.
    // The callback looks at the window and then closes it.
    controls_test::whenModal([&](QDialog* d) {
        d->show();
        // Copied while the preview is open, since the check comes only after it has closed.
        previewPages = PreviewPageCount;
        auto* f = qobject_cast<TImageDispForm*>(d);
        ASSERT_NE(f, nullptr);
        f->DispNext();
        EXPECT_EQ(f->WherePage->text(), "2/2");
        const QString dir = qEnvironmentVariable("RENDO_SNAPSHOT_DIR");
        if (!dir.isEmpty()) {
            // a look at the sheet as a clerk sees it (the display's own window when one is up)
            QTest::qWait(1500);
            f->grab().save(QDir(dir).filePath(QStringLiteral("datalist-preview.png")));
        }
        // Ends the modal loop; without this click Print(false) would wait forever.
        f->CloseButton->click();
    });
    {
        TPrDataList list;
        list.Rows = rows;
        list.DispRows = shown;
        list.Print(false);
    }
    EXPECT_EQ(previewPages, 2);
    {
        TPrDataList list;
        list.Rows = rows;
        list.DispRows = shown;
        // Nobody is there to answer a printer dialog, so it is switched off and Print(true) runs
        // straight through to the PDF file.
        list.Kalto->setPrnDlg(false);
        list.Print(true);
    }
    EXPECT_EQ(pdfPages(pdf), 2);
    // The output file and the entries are global, so they are reset to keep later tests from
    // printing through this test's settings.
    SetPdfOutputFile("");
    SetPreviewEntry(nullptr);
    SetPrintJobEntry(nullptr);
}

}  // namespace
