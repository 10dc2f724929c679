#pragma once
// TDataSyosaiInfoBox ("データの詳細情報"): the management and basic information of one data set,
// with the data-list name to change, the update and journal-input prohibitions, and the recovery
// of a data set left "in use", and the rebuild of its database (F7: a backup restored over the
// same file). The caller writes the inputs, calls Prepare(1), exec()s it and reads the outputs
// on 1 (OK); Rebuilt is read whatever the result. Created once by its caller and reused.
#include "dataselect/datainfo.h"
#include "dataselect/datalistrec.h"
#include "dataselect/formbase.h"

#include <QString>
#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace controls {
class TxCheckBox;
class TxEdit;
class TxPlButton;
class TxAnimeProgressDialog;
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
    // The handler of the function-key buttons F1 to F7 (their clicks and key-ups): only F7 acts,
    // and only while its caption is more than "F7:", with the rebuild. In the server modes a
    // data set attached by anyone is refused; after a yes to the question the database is
    // rebuilt with the progress window up and the data-list row locked, and a success sets the
    // folder's status 1, tells so, prepares the dialog again and sets Rebuilt.
    void F1Click(controls::TxPlButton* sender);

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
    controls::TxAnimeProgressDialog* xAnimeProgressDialog1;

    // The data-kind name of a pair; "設定なし" for a pair not in the table.
    static QString DataKindName(int dataType, int codeType);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnOKClick();
    // F1 to F7 run the key handler, F8 is consumed; true when the key was one of them.
    bool functionKey(QKeyEvent* event);
    void setFKeys();
    bool rebuildDatabase();
    void setRowLock(std::int32_t opCode);

    bool m_nameComposing = false;  // the list-name field holds text of the input method not yet committed
};
