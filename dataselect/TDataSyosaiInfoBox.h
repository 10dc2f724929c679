#pragma once
// TDataSyosaiInfoBox ("データの詳細情報"): the management and basic information of one data set,
// with the data-list name to change, the update and journal-input prohibitions, and the recovery
// of a data set left "in use". The caller writes the inputs, calls Prepare(1), exec()s it and
// reads the outputs on 1 (OK). Created once by its caller and reused.
//
// The rebuild (F7: backup and restore over the same file) runs on the backup-and-restore thread
// of the core services; the key shows its caption when a rebuild is offered, and its action
// comes with that thread.
#include "dataselect/datainfo.h"
#include "dataselect/datalistrec.h"
#include "dataselect/formbase.h"

#include <QString>
#include <array>

class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace controls {
class TxCheckBox;
class TxEdit;
class TxPlButton;
}  // namespace controls

class TDataSyosaiInfoBox : public FormBase {
    Q_OBJECT

public:
    explicit TDataSyosaiInfoBox(QWidget* parent = nullptr);

    // Inputs.
    int SharedListMode = 0;  // 0 the local data list, 1 a shared drive's list
    TDataListRec Row;
    QString DataFolder;
    int UpdateLock = 0;
    int ReadOnly = 0;
    QString ListName;
    int NameEditable = 0;
    // Outputs (ListName, UpdateLock and ReadOnly are written back on OK).
    int RecoverStatus = 0;
    int Rebuilt = 0;

    void Prepare(int flag);

    // State after Prepare.
    dataselect::TDataInfomationRec Info;
    bool RecoveryOffered = false;
    bool RebuildOffered = false;
    bool ListNameEditable = false;

    QPlainTextEdit* txtDataPath;
    QLabel* lblStatus;
    controls::TxCheckBox* cboxStatusClear;
    controls::TxCheckBox* cboxDataUpdateLock;
    controls::TxCheckBox* cboxDataReadOnly;
    QLabel* lblDataSeigenMessage;
    QLabel* lblCode;
    QLabel* lblDataKbn;
    QLabel* lblShougou;
    QLabel* lblKana;
    controls::TxEdit* txtListName;
    QLabel* lblNendo;
    QLabel* lblKikan;
    QLabel* lblTanto;
    QLabel* lblBumon;
    QLabel* lblSiten;
    QLabel* lblSiwake;
    controls::TxPlButton* btnOK;
    controls::TxPlButton* btnCancel;
    std::array<controls::TxPlButton*, 7> FKeys{};  // F1 .. F7
    QPlainTextEdit* HintArea;

    // The data-kind name of a pair; "設定なし" for a pair not in the table.
    static QString DataKindName(int dataType, int codeType);

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void btnOKClick();
    void setFKeys();
};
