#pragma once
// TDbUpdateBox ("データベースの更新"): lists the update steps newer than the database, asks for the
// agreement (company database), and runs them through TDbUpdateRunner, showing each step's
// outcome. The data-selection screen only uses PrepareUpdate and UpdateNeeded.
#include "controls/TBSDI.h"
#include "dbupdate/updaterunner.h"

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace controls {
class TxAnimeProgressDialog;
}

class TDbUpdateBox : public controls::TBSDI, private IDbUpdateView {
    Q_OBJECT

public:
    explicit TDbUpdateBox(QWidget* parent = nullptr);
    ~TDbUpdateBox() override;

    void PrepareUpdate(int kind, const std::string& versionText);
    bool UpdateNeeded() const { return Runner.UpdateNeeded(); }

    TDbUpdateRunner Runner;

    QLabel* ImageRed;
    QLabel* ImageGrn;
    QLabel* lblTitle1;
    QTreeWidget* ListView1;
    QTextEdit* RichEdit1;
    QCheckBox* cboxAgree;
    QLabel* lblTitle2;
    QLabel* lblTitle3;
    QFrame* pnlProgress;
    QProgressBar* ProgressBar1;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    controls::TxAnimeProgressDialog* xAnimeProgressDialog1;

    void cboxAgreeClick();
    void ListView1SelectItem();
    void btnOkClick();
    void btnCancelClick();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void ShowPendingSteps() override;
    void ShowProgressPanel(int steps) override;
    void HideProgressPanel() override;
    void SetRowStatus(int row, const std::string& status, int image) override;
    void StepProgress() override;
    void ShowBusy(const std::string& caption, const std::string& info) override;
    void CloseBusy() override;
    int s(int v) const;
};
