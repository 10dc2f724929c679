#pragma once
// TPrDataList: prints or previews the data list (or the shared-data list) in the order and
// selection the screen shows, as records of a print-data file handed to the print engine.
#include "dataselect/datalistrec.h"
#include "print/printoptions.h"

#include <memory>
#include <string>

class QWidget;
class TKalto512;

class TPrDataList {
public:
    TPrDataList();
    ~TPrDataList();

    std::unique_ptr<TKalto512> Kalto;
    int SharedList = 0;  // 1: the shared-data list
    TDefaultPrintRec PrintRec;
    TDataSentakuRecArray Rows;
    TDataSentakuRecDispArray DispRows;
    int Orientation = 0;  // 0 portrait, 1 landscape

    // Writes the pages into the print-data file and prints (true) or previews (false).
    void Print(bool toPrinter, int unused = 0);
    // Only writes the print-data file (the first steps of Print).
    void WriteDataFile();

    // Lines per page of the orientation.
    static int LinesPerPage(int orientation) { return orientation == 1 ? 35 : 55; }
};

// F8 of the data-selection screens (built with the dialog, TDataSentakuPrintDlg.cpp): the options dialog, then the print or preview of the shown
// rows (shared: the shared-data list's captions). The dialog's result code (0 cancelled).
int PrintDataSentakuList(QWidget* owner, const TDataSentakuRecArray& rows, const TDataSentakuRecDispArray& shown,
                         bool shared);
