#pragma once
// TFileOperationBoxEx1: TFileOperationBox with a choice between the chosen location (1) and the
// program's standard location (2), as the restore of a data set asks it.
#include "dataselect/TFileOperationBox.h"

class QRadioButton;

class TFileOperationBoxEx1 : public TFileOperationBox {
    Q_OBJECT

public:
    explicit TFileOperationBoxEx1(QWidget* parent = nullptr);

    int Choice = 1;  // 1 the chosen location, 2 the standard location

    void Prepare(int flag) override;
    void ApplySettings() override;
    void SetHints() override;
    bool btnOKClick() override;

    void SetSelect1Caption(const QString& text);
    void SetSelect2Caption(const QString& text);
    void SetSelection(int choice);
    void ApplyEnabling();

    QRadioButton* btnSelect1;
    QRadioButton* btnSelect2;
};
