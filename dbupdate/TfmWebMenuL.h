#pragma once
// TfmWebMenuL ("ログインユーザー"): the other operators signed on to the system, shown when a
// version-up cannot run while they use the accounting program. A process form registered under
// "WebMenuL" (RegisterWebMenuLForm); its result is 1 when someone else is signed on, else 0.
#include "controls/TBSDI.h"
#include "core/syoriform.h"
#include "dbupdate/logonoperators.h"

#include <string>
#include <vector>

class QTableWidget;

namespace controls {
class TxPlButton;
}

class TfmWebMenuL : public controls::TBSDI, public ISyoriForm {
    Q_OBJECT

public:
    explicit TfmWebMenuL(QWidget* parent = nullptr);
    ~TfmWebMenuL() override;

    int Execute(bool modal) override;
    void SetParams(const std::vector<std::string>& params) override;
    void Prepare(int flag);

    std::vector<std::string> Params;
    std::int32_t SyoriType = -1;
    std::uint8_t PrepareValue = 0;
    std::vector<TLogonOperatorRec> Operators;
    int Count() const { return static_cast<int>(Operators.size()); }

    QTableWidget* PerfectGrid1;
    controls::TxPlButton* F12;
    controls::TxPlButton* ESC;
    controls::TxPlButton* F1;

    void ESCClick() {}
    void F1Click(QObject* sender);
    void F12Click() {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int m_modalResult = 0;
};

void RegisterWebMenuLForm();
