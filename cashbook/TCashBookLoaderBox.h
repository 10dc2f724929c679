#pragma once
// The cash-book loader screen ("現金出納帳の取り込み"): runs a TCashBookImport in one of its three
// modes, shows its result log and exports it. The dialog mode (Source 0) starts the run 1500 ms
// after it is shown; the automatic modes run at once without a window and show it only when the
// run failed.
#include "cashbook/cashbookimport.h"

#include <QDialog>

class QLabel;
class QFrame;
class QProgressBar;
class QTextEdit;
class QTimer;
class QTreeWidget;
namespace controls {
class ProgressSpinner;
class TxPlButton;
}  // namespace controls

class TCashBookLoaderBox : public QDialog {
    Q_OBJECT
public:
    explicit TCashBookLoaderBox(QWidget* parent = nullptr);
    ~TCashBookLoaderBox() override;

    // Modal results.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    TCashBookImport& Import() { return m_import; }
    void setSource(std::uint8_t v) { m_import.Source = v; }
    void setImportKind(std::uint8_t v) { m_import.ImportKind = v; }
    std::uint8_t AutoStart = 0;
    std::uint8_t ShownAfterFailure = 0;

    void SetReceiveDatabase(const std::string& path) { m_import.SetReceiveDatabase(path); }
    void RunAutomatic();
    std::int32_t GetResultCode() { return m_import.GetResultCode(); }
    void SetAutoStart(std::uint8_t flag);
    void PrepareView();
    void ShowResultTitles();

    void btnOkClick();
    void btnCancelClick();
    void btnOutputClick();
    void ListView1SelectItem();

    QLabel *Image1, *lblTitle1, *lblTitle2, *lblTitle3;
    QTreeWidget* ListView1;
    QTextEdit* RichEdit1;
    QFrame* pnlProgress;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    controls::ProgressSpinner* Animate1;
    controls::TxPlButton *btnOk, *btnCancel, *btnOutput;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void addLine(const TMorvaneSyoriInfo& e);
    bool running() const { return m_running; }

    TCashBookImport m_import;
    bool m_running = false;
};
