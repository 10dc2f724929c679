#pragma once
// TDataSentakuPrintDlg: the print options of the data list: the paper orientation (portrait or
// landscape; only landscape prints the data codes) and print or preview. The colour, first-page
// and double-sided options of the base dialog are never shown.
#include "print/TPrintDlgBox.h"

class QRadioButton;

class TDataSentakuPrintDlg : public TPrintDlgBox {
    Q_OBJECT

public:
    explicit TDataSentakuPrintDlg(QWidget* owner = nullptr);

    int Orientation = 0;  // 0 portrait, 1 landscape; read by the caller after OK
    QGroupBox* grpYousi;
    QRadioButton* btnYousiTate;
    QRadioButton* btnYousiYoko;

    void Prepare(int mode) override;
    void ApplySettings() override;
    void SetHints() override;
    void SaveRestoreOptions(const std::string& action) override;
    void btnOKClick(int result) override;
};

