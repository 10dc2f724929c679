#pragma once
// TNowPrintingdlg: the small modal "印刷" dialog of a running print job. Its timer fires once,
// 500 ms after it is shown, and runs the job's page loop inside that event; Cancel asks whether
// to stop and sets PrintCancel, which the loop reads after each data page.
#include "print/printjob.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

class TNowPrintingdlg : public QDialog, public PrintingProgress {
    Q_OBJECT

public:
    explicit TNowPrintingdlg(QWidget* parent = nullptr);

    QLabel* PrintMessage = nullptr;
    QLabel* PageMessage = nullptr;
    QPushButton* CancelButton = nullptr;
    QTimer* Timer = nullptr;
    // The page loop; PrintStart runs it once and closes the dialog.
    std::function<void(PrintingProgress&)> OnTimer;

    void PrintStart();
    void CancelButtonClick();
    void showPage(int printerPageNo) override;
};

// The job's dialogs on screen: the platform's print dialog and the printing dialog.
class WidgetPrintJobUi : public PrintJobUi {
public:
    bool runPrintDialog(QPrinter& printer, PrintDialogRange& range) override;
    void runPrintingDialog(const std::function<void(PrintingProgress&)>& pageLoop) override;
};
