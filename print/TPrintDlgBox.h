#pragma once
// TPrintDlgBox: the print options dialog of the framework: monochrome or colour, the first page
// number, margins for double-sided printing, and print, preview or copy. The caller owns the
// TDefaultPrintRec it hands in; with UseStyleColor the colours and options are kept per report
// style for the operator (STYLECOLOR).
#include "controls/TBSDI.h"
#include "print/printoptions.h"

#include <QColor>
#include <QString>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TPrintDlgBox : public controls::TBSDI {
    Q_OBJECT

public:
    explicit TPrintDlgBox(QWidget* owner = nullptr);
    ~TPrintDlgBox() override;

    TDefaultPrintRec* PrintRec = nullptr;
    QString CaptionText;
    QString MessageText;
    QColor MessageColor;
    QString HintText;  // shown in the hint memo until a control's hint replaces it
    bool ShowColor = false;
    bool ShowStartPage = false;
    bool ShowBoth = false;
    bool ShowPreview = false;
    bool ShowCopy = false;
    bool UseStyleColor = false;
    int PrepareMode = 0;
    int ResultCode = 0;  // 0 cancelled, 1 print, 2 preview, 3 copy
    std::string StylePrefix = "020-";
    std::string StyleKey;
    std::vector<std::string> OptionList;

    QLabel* lblMain;
    QLabel* lblColor;
    QGroupBox* grpColor;
    QRadioButton* btnMono;
    QRadioButton* btnColor;
    QPushButton* btnColorSelect;
    QLabel* lblStartPage;
    QLineEdit* txtStartPage;
    QCheckBox* chkBoth;
    QPushButton* btnPreview;
    QPushButton* btnCopy;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    static void InitPrintRec(TDefaultPrintRec& rec) { ::InitPrintRec(rec); }

    // Slot order of the family: Prepare, ApplySettings, SetHints, SaveRestoreOptions.
    virtual void Prepare(int mode);
    virtual void ApplySettings();
    virtual void SetHints();
    virtual void SaveRestoreOptions(const std::string& action);

    // OK, Preview and Copy (result 1, 2, 3).
    virtual void btnOKClick(int result);
    void btnCancelClick();
    void btnColorSelectClick();
    void GetStyleColorRec();
    void PutStyleColorRec();
    void SetStyleName(const std::string& style);

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_saved = false;
};
